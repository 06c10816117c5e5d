#pragma once

#include <QFileDialog>
#include <QString>
#include <QWidget>

namespace platform {

// The window a dialog or message box opened now belongs to: the window of `asker` when given;
// else the running modal dialog, the active window, the window last active, the program's main
// window (see Application::setMainWindow), any window of the program. Null only while the
// program has no window at all.
QWidget* dialogOwner(QWidget* asker = nullptr);

// The frame of a dialog (title and close button, no minimise or maximise; see markDialogFrame)
// on `dialog`, kept above its owner when the owner, or a window it belongs to, stays on top.
// Call before showing.
void setDialogFrame(QWidget& dialog, const QWidget* owner);

// A plain modal message box captioned with the application's title, owned by dialogOwner(asker).
void messageBox(const QString& text, QWidget* asker = nullptr);

// The same box with `text` above a read-only list of `lines`, one line each, that scrolls inside
// it: however many lines, the box stays within the screen's free area with its title bar and OK
// in view.
void listMessageBox(const QString& text, const QStringList& lines, QWidget* asker = nullptr);

// Runs a file dialog that the program keeps and shows again, as QDialog::exec does. Its name
// completion works only while it is shown: the completer of a hidden file dialog would open its
// list when a late listing of the folder matches the name typed (the file just saved), and that
// list would take the keys meant for the next box and hand them to the hidden dialog.
int execFileDialog(QFileDialog& dialog);

// Lets pending events through (the long handlers of the programs call it between steps).
void processMessages();

}  // namespace platform
