#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

namespace platform {

// Marks `dialog` as a dialog frame: title and close box, no minimise or maximise. Qt's flags and
// Motif hints say so to every window manager; for one that keeps minimise on every dialog
// (openbox) the window is also typed as one it gives no minimise box (see applyDialogFrame).
// Message boxes and file dialogs count as marked.
void markDialogFrame(QWidget& dialog);
bool hasDialogFrame(const QWidget& window);
// The window manager's side of a marked dialog's frame; the application runs it as the dialog is
// shown, before the window manager sees it.
void applyDialogFrame(QWidget& dialog);

// A fixed frame for a main window: the user cannot drag it to another size. Where the window
// manager maximises only windows it may resize (openbox), a window that asks to open maximised
// fills the screen's free area itself, fixed at that size; elsewhere the Motif hints leave out
// resizing and keep maximise. Call once the window has its restored size and state, before it
// is first shown.
void setFixedFrame(QWidget& window);

// The client area of a window whose frame, of `frame` margins, fills `available`.
QRect fillingClient(const QRect& available, const QMargins& frame);

// A modal window that a window manager minimised takes its owner along, and comes back when its
// owner is restored: the owner is never left waiting for a window nobody can see. The
// application calls it for every window state change of its windows.
void followModalMinimise(QWidget& window, Qt::WindowStates oldState);

}  // namespace platform
