#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <vector>

namespace platform {

// The program's application object: title, style, default error handling, the application-wide
// key hook and the idle hook.
class Application : public QApplication {
    Q_OBJECT

public:
    // Gets the key as a Windows virtual-key code; setting `handled` consumes the key.
    using ShortCutHandler =
        std::function<void(int virtualKey, Qt::KeyboardModifiers modifiers, bool& handled)>;
    using IdleHandler = std::function<void()>;

    Application(int& argc, char** argv);
    ~Application() override;

    // The running application object; nullptr when none or when it is a plain QApplication.
    static Application* instance();

    void setTitle(const QString& title);
    QString title() const { return title_; }

    // Selects one of the style sheets shipped as resources, by name, without regard to case.
    // A missing style leaves the look as it is and, when asked, reports "Style 'NAME' not found"
    // through the default error handler.
    bool trySetStyle(const QString& name, bool showErrorDialog = true);
    // Names of the shipped styles.
    static QStringList styleNames();

    // The program's main window: owner of the boxes no other window asked for.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    QWidget* mainWindow() const { return mainWindow_; }
    // The program's window that was active last (message boxes and file dialogs aside).
    QWidget* lastActiveWindow() const { return lastActive_; }

    // The default error handler: an error box captioned with the title; the program goes on.
    void handleException(const std::exception& error);

    // Runs for every key press in the program's own windows before the focused widget gets it.
    // File dialogs and message boxes keep their keys, as dialogs of the system would.
    void setShortCutHandler(ShortCutHandler handler);
    // Runs each time the event loop has nothing left to do and is about to wait.
    void setIdleHandler(IdleHandler handler);

    // Errors thrown by event handlers of widgets end up here rather than crossing the event loop.
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onAboutToBlock();

    QString title_;
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> lastActive_;
    ShortCutHandler shortCutHandler_;
    IdleHandler idleHandler_;
    bool idleConnected_ = false;
    bool inIdle_ = false;
    // Key presses being delivered, and those of them the hook has seen: a key that a widget
    // ignores travels on to its parents within one delivery, and the hook sees it once.
    std::vector<const QEvent*> keysInDelivery_;
    std::vector<const QEvent*> keysHooked_;
};

}  // namespace platform
