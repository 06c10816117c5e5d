#pragma once

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class Slider;
}

namespace builder {

// The options dialog of a build: a new size for the photos, and a resolution shown by a slider
// and an edit box that follow each other. Created once at start-up and kept for the whole run,
// so the last choice stays for the next build, after OK and after Cancel alike.
class TfrmResize : public QDialog {
    Q_OBJECT

public:
    // Modal results of ShowModal().
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // `mainForm`: the window the dialog is centred over each time it is shown.
    explicit TfrmResize(QWidget* mainForm = nullptr);

    // Shows the dialog modally; mrOk after OK, mrCancel after Cancel, Esc or the close box.
    int ShowModal();

    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QLabel* Label1;
    QComboBox* cboImageSize;
    QLabel* Label2;
    platform::Slider* sldDPI;
    QLineEdit* txtDPI;

    void sldDPIChange();
    void txtDPIChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> mainForm_;
};

}  // namespace builder
