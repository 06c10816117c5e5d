#include "Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "Application.h"

namespace platform {

namespace {

// A message box or file dialog: boxes are never the owner of another box.
bool isTransientDialog(const QWidget* window) {
    return qobject_cast<const QMessageBox*>(window) || qobject_cast<const QFileDialog*>(window);
}

QWidget* usable(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    return window && !isTransientDialog(window) ? window : nullptr;
}

bool staysOnTop(const QWidget* window) {
    for (const QWidget* w = window; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->windowFlags() & Qt::WindowStaysOnTopHint) return true;
    return false;
}

}  // namespace

QWidget* dialogOwner(QWidget* asker) {
    if (asker) return asker->window();
    if (QWidget* w = usable(QApplication::activeModalWidget())) return w;
    if (QWidget* w = usable(QApplication::activeWindow())) return w;
    if (Application* app = Application::instance()) {
        if (QWidget* w = usable(app->lastActiveWindow()); w && w->isVisible()) return w;
        if (QWidget* w = app->mainWindow()) return w;
    }
    // The program's first plain window, visible ones first: the main window of a program that
    // named none, or one still being made.
    QWidget* hidden = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowType() != Qt::Window || isTransientDialog(w)) continue;
        if (w->isVisible()) return w;
        if (!hidden) hidden = w;
    }
    return hidden;
}

void setDialogFrame(QWidget& dialog, const QWidget* owner) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (staysOnTop(owner)) flags |= Qt::WindowStaysOnTopHint;
    dialog.setWindowFlags(flags);
}

void messageBox(const QString& text, QWidget* asker) {
    const Application* app = Application::instance();
    QWidget* owner = dialogOwner(asker);
    QMessageBox box(QMessageBox::NoIcon, app ? app->title() : QString(), text, QMessageBox::Ok,
                    owner);
    setDialogFrame(box, owner);
    // A window manager may stack a window it did not focus under the focused one; once shown,
    // the box asks to be raised and focused.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
}

int execFileDialog(QFileDialog& dialog) {
    const QList<QLineEdit*> editors = dialog.findChildren<QLineEdit*>();
    for (QLineEdit* editor : editors)
        if (QCompleter* completer = editor->completer()) completer->setWidget(editor);
    const int result = dialog.exec();
    for (QLineEdit* editor : editors) {
        if (QCompleter* completer = editor->completer()) {
            completer->popup()->hide();
            completer->setWidget(nullptr);
        }
    }
    return result;
}

void processMessages() { QCoreApplication::processEvents(); }

}  // namespace platform
