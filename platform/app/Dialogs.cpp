#include "Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "Application.h"
#include "WindowFrames.h"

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
    markDialogFrame(dialog);
}

namespace {

// Runs a box made by messageBox or listMessageBox.
void execBox(QMessageBox& box) {
    // A window manager may stack a window it did not focus under the focused one; once shown,
    // the box asks to be raised and focused.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
}

// The list's size: its longest line and all its lines where they fit, else the part of the
// screen's free area the box may give it (the rest holds the frame, the text and OK).
QSize listSize(const QPlainTextEdit& list, const QStringList& lines, const QRect& free) {
    const QFontMetrics metrics(list.font());
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    const int chrome = 2 * list.frameWidth() + 2 * int(list.document()->documentMargin()) +
                       list.style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                       2 * metrics.averageCharWidth();
    const int width = std::clamp(widest + chrome, 240, std::max(240, free.width() * 2 / 5));
    const int height =
        std::clamp(int(lines.size()) * metrics.lineSpacing() + chrome,
                   3 * metrics.lineSpacing() + chrome, std::max(120, free.height() / 2));
    return {width, height};
}

}  // namespace

void messageBox(const QString& text, QWidget* asker) {
    const Application* app = Application::instance();
    QWidget* owner = dialogOwner(asker);
    QMessageBox box(QMessageBox::NoIcon, app ? app->title() : QString(), text, QMessageBox::Ok,
                    owner);
    setDialogFrame(box, owner);
    execBox(box);
}

void listMessageBox(const QString& text, const QStringList& lines, QWidget* asker) {
    const Application* app = Application::instance();
    QWidget* owner = dialogOwner(asker);
    QMessageBox box(QMessageBox::NoIcon, app ? app->title() : QString(), text, QMessageBox::Ok,
                    owner);
    setDialogFrame(box, owner);
    auto* list = new QPlainTextEdit(&box);
    list->setObjectName(QStringLiteral("list"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(lines.join(QLatin1Char('\n')));
    list->setFocusPolicy(Qt::ClickFocus);  // Enter stays with OK
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    list->setFixedSize(listSize(*list, lines, free));
    // Below the text, above the buttons: the box's grid holds the text in row 0 and the buttons
    // in its last row.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int buttons = grid->rowCount() - 1;
        QLayoutItem* bar = grid->itemAtPosition(buttons, 0);
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        if (bar) grid->getItemPosition(grid->indexOf(bar), &row, &column, &rowSpan, &columnSpan);
        if (bar) grid->removeItem(bar);
        grid->addWidget(list, buttons, 0, 1, grid->columnCount());
        if (bar) grid->addItem(bar, buttons + 1, column, rowSpan, columnSpan);
    }
    execBox(box);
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
