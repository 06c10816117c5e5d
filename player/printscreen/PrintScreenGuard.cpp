/*
 * Sees every key press of the application through an event filter on the application object, and
 * on each idle call combines that press flag with the X server's key map to decide whether the
 * clipboard is emptied. printScreenPressed resets the flag, so one press leads to one clearing.
 * clearClipboard throws through cannotOpen when the clipboard stays filled.
 */
#include "player/printscreen/PrintScreenGuard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <stdexcept>

#include "player/printscreen/X11KeyState.h"

namespace player {

namespace {

[[noreturn]] void cannotOpen(const char* reason) {
    throw std::runtime_error(std::string("Cannot open clipboard: ") + reason);
}

}  // namespace

PrintScreenGuard::PrintScreenGuard(QObject* parent)
    : QObject(parent), keyState_(X11KeyState::create()) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

PrintScreenGuard::~PrintScreenGuard() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool PrintScreenGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Print || key == Qt::Key_SysReq) pressSeen_ = true;
    }
    return QObject::eventFilter(watched, event);  // the key goes on
}

bool PrintScreenGuard::printScreenPressed() {
    const bool seen = pressSeen_;
    // Cleared before the key map is asked, so a press counts once even when the key is also down.
    pressSeen_ = false;
    const bool down = keyState_ && keyState_->printScreenDown();
    return seen || down;
}

void PrintScreenGuard::appIdle() {
    if (printScreenPressed()) clearClipboard();
}

void PrintScreenGuard::clearClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) cannotOpen("there is no clipboard");
    clipboard->clear(QClipboard::Clipboard);

    // Qt leaves a selection that another program took after our last event to that program; the
    // server's own view decides.
    if (keyState_) {
        // With a server connection the server's owner answer decides; without one, any format left
        // in Qt's clipboard counts as a failure.
        if (!keyState_->releaseClipboard()) cannotOpen("another program keeps hold of it");
        return;
    }
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (data && !data->formats().isEmpty()) cannotOpen("another program keeps hold of it");
}

}  // namespace player
