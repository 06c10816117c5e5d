#pragma once

#include <QAbstractSlider>
#include <QTimer>

class QStyleOptionSlider;

namespace platform {

// A horizontal slider. Its value stays within the range (an assignment is clamped) and every
// change emits valueChanged(), whatever caused it; assigning the current value emits nothing.
// Left/Right step by singleStep, Home/End go to the ends, dragging the thumb follows the
// pointer, and a press on the track beside the thumb steps one singleStep toward the pointer,
// repeated while the button is held, until the thumb reaches the pointer.
class Slider : public QAbstractSlider {
    Q_OBJECT

public:
    explicit Slider(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Delays of the stepping while the track is held.
    static constexpr int kFirstRepeatMs = 300;
    static constexpr int kRepeatMs = 40;

    // Geometry of the thumb, for painting and for tests that click beside it.
    QRect thumbRect() const;
    // The value the thumb shows at a horizontal position in widget coordinates.
    int valueAt(int x) const;

    // The stepping while the track is held: whether it runs, the delay to its next step, and
    // the step itself (what each timer tick does), so tests can drive it tick by tick.
    bool isRepeating() const { return repeat_.isActive(); }
    int repeatDelay() const { return repeat_.interval(); }
    void repeatStep();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void stepTowardPointer();
    void initStyleOption(QStyleOptionSlider* option) const;

    QTimer repeat_;
    int pointerX_ = 0;
    int dragOffset_ = 0;
    bool dragging_ = false;
};

}  // namespace platform
