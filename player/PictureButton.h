#pragma once

#include <QLabel>

namespace player {

// A picture that acts on a mouse click only: pressed and released over it with the left button.
// It takes no keyboard focus.
class PictureButton : public QLabel {
    Q_OBJECT

public:
    explicit PictureButton(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace player
