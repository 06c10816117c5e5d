#pragma once

#include <QObject>
#include <memory>

namespace player {

class X11KeyState;

// Empties the clipboard whenever the Print Screen key counts as pressed, so that a picture of the
// screen taken while the player is in front does not stay there. The main window's AppIdle calls
// appIdle() from the application's idle hook: after every burst of events, modal loops included,
// never on a timer of its own.
//
// The key counts as pressed when a press of it (Print, or SysReq as Alt+Print gives it) reached
// the program since the previous query, or when the X server's key map has it down now (only on
// the xcb platform: a desktop that takes Print Screen for itself hides the press from us).
class PrintScreenGuard : public QObject {
    Q_OBJECT

public:
    // Starts watching the application's key presses; needs the application object.
    explicit PrintScreenGuard(QObject* parent = nullptr);
    ~PrintScreenGuard() override;

    // One idle call: tests the key once and empties the clipboard when it counts as pressed.
    // Throws std::runtime_error("Cannot open clipboard: REASON") when the clipboard cannot be
    // emptied; the idle hook hands that to the default error handler.
    void appIdle();

    // The key test alone. Forgets the press it reports.
    bool printScreenPressed();

    // Removes everything from the system clipboard, whoever put it there. Throws
    // std::runtime_error("Cannot open clipboard: REASON") when it stays filled.
    void clearClipboard();

    // Whether the X server is asked as well.
    bool watchesKeyMap() const { return keyState_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pressSeen_ = false;
    std::unique_ptr<X11KeyState> keyState_;
};

}  // namespace player
