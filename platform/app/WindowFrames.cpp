/*
 * Gives windows their frame behaviour under different window managers. Dialog frames are a
 * property flag, read by hasDialogFrame and acted on by applyDialogFrame. setFixedFrame picks
 * either a FillingFrame filter, which holds a maximised window at the screen's free area, or a
 * MotifFixedFrame filter, which rewrites Motif hints on each show. Both filters are children of
 * their window. followModalMinimise stores a guarded pointer to a minimised modal on its owner and
 * reads it back when the owner is restored.
 */
#include "WindowFrames.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "WindowManager.h"

namespace platform {

namespace {

// Dynamic property names; kMinimisedModal holds a QPointer, so a modal destroyed while minimised
// reads back as null.
const char* const kDialogFrame = "twDialogFrame";
const char* const kMinimisedModal = "twMinimisedModal";

// Keeps a window filling the screen's free area at a fixed size, frame included.
class FillingFrame final : public QObject {
public:
    explicit FillingFrame(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            switch (event->type()) {
                case QEvent::Show:
                    // Each show may be framed anew, so the next paint refits once more.
                    framed_ = false;
                    fit();
                    break;
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::WindowActivate:
                    fit();
                    break;
                case QEvent::Paint:
                    // The frame's size is known once the window manager has framed the window,
                    // which moves it without telling: the first paint fits it again.
                    if (!framed_) {
                        framed_ = true;
                        fit();
                    }
                    break;
                default:
                    break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        const QScreen* screen = window_.screen();
        // setFixedSize and move can send Resize and Move events back into this filter; fitting_
        // keeps that from recursing.
        if (!screen || fitting_) return;
        fitting_ = true;
        const QRect available = screen->availableGeometry();
        // The frame as the platform reports it; a frame not yet known counts as none.
        const QWindow* handle = window_.windowHandle();
        QMargins margins = handle ? handle->frameMargins() : QMargins();
        // Negative margins, or a frame taking half the free width or height or more, count as
        // none.
        if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 ||
            margins.bottom() < 0 || margins.left() + margins.right() >= available.width() / 2 ||
            margins.top() + margins.bottom() >= available.height() / 2)
            margins = QMargins();
        const QRect fill = fillingClient(available, margins);
        // Size and position are touched only when they differ, so a fitted window gets no further
        // Resize or Move from here.
        if (window_.minimumSize() != fill.size() || window_.maximumSize() != fill.size())
            window_.setFixedSize(fill.size());
        if (window_.pos() != available.topLeft()) window_.move(available.topLeft());
        fitting_ = false;
    }

    QWidget& window_;
    bool fitting_ = false;
    bool framed_ = false;
};

// Writes a fixed frame's Motif hints each time the window is shown.
class MotifFixedFrame final : public QObject {
public:
    explicit MotifFixedFrame(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            using namespace wm::motif;
            wm::setMotifHints(
                window_, kMove | kMinimize | kMaximize | kClose,
                kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize | kDecorMaximize);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
};

QWidget* ownerOf(const QWidget& window) {
    QWidget* parent = window.parentWidget();
    return parent ? parent->window() : nullptr;
}

}  // namespace

void markDialogFrame(QWidget& dialog) { dialog.setProperty(kDialogFrame, true); }

bool hasDialogFrame(const QWidget& window) {
    return window.property(kDialogFrame).toBool() || qobject_cast<const QMessageBox*>(&window) ||
           qobject_cast<const QFileDialog*>(&window);
}

void applyDialogFrame(QWidget& dialog) {
    // A child widget, or a window without a native handle yet, has no window-manager frame to
    // type.
    if (!dialog.isWindow() || !dialog.internalWinId()) return;
    // Such a window manager takes the first type it knows; its toolbar windows keep the title
    // and close box and lose minimise and maximise. The dialog type follows for the others.
    if (wm::minimisesEveryDialog(wm::name())) wm::setWindowTypes(dialog, {"TOOLBAR", "DIALOG"});
}

void setFixedFrame(QWidget& window) {
    const bool maximised = window.windowState() & Qt::WindowMaximized;
    // Here a maximised window is un-maximised and held at the free area's size by FillingFrame,
    // and a restored one is fixed at its current size.
    if (wm::maximisesOnlyResizable(wm::name())) {
        if (maximised) {
            window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
            new FillingFrame(window);
        } else {
            window.setFixedSize(window.size());
        }
        return;
    }
    // Elsewhere the hints allow move, minimise, maximise and close but not resize, and decorate
    // with border, title, menu and both boxes.
    new MotifFixedFrame(window);
}

QRect fillingClient(const QRect& available, const QMargins& frame) {
    const QRect client = available.marginsRemoved(frame);
    // A frame as large as the free area would leave no client: a 100-pixel-wide area with 60-pixel
    // side margins gives width -20, raised to 1.
    return QRect(client.topLeft(), client.size().expandedTo(QSize(1, 1)));
}

void followModalMinimise(QWidget& window, Qt::WindowStates oldState) {
    if (!window.isWindow()) return;
    const bool minimised = window.windowState() & Qt::WindowMinimized;
    const bool wasMinimised = oldState & Qt::WindowMinimized;
    // Reacts only to the change into minimised, and only for modal windows.
    if (minimised && !wasMinimised && window.isModal()) {
        QWidget* owner = ownerOf(window);
        // A modal without a parent takes the active window along instead; a window never records
        // itself.
        if (!owner) owner = QApplication::activeWindow();
        if (!owner || owner == &window) return;
        owner->setProperty(kMinimisedModal, QVariant::fromValue(QPointer<QWidget>(&window)));
        if (!owner->isMinimized()) owner->showMinimized();
        return;
    }
    // This branch runs on the owner: restoring it brings back the recorded modal if it still
    // exists, is shown and is still minimised; the record is cleared either way.
    if (!minimised && wasMinimised) {
        const QPointer<QWidget> modal = window.property(kMinimisedModal).value<QPointer<QWidget>>();
        window.setProperty(kMinimisedModal, QVariant());
        if (!modal || !modal->isVisible() || !modal->isMinimized()) return;
        modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace platform
