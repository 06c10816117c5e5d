#include "Application.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyleFactory>
#include <QWidget>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <stdexcept>

#include "Dialogs.h"
#include "VirtualKey.h"
#include "WindowFrames.h"

namespace platform {

namespace {

const char* const kStyleFolder = ":/styles";

QString styleResource(const QString& name) {
    // "Amethyst Kamri" is shipped as :/styles/amethyst-kamri.qss
    QString file = name.trimmed().toLower();
    file.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("%1/%2.qss").arg(QLatin1String(kStyleFolder), file);
}

// Windows that stand for dialogs of the system: their keys do not reach the hook.
bool isSystemDialog(const QWidget* window) {
    return qobject_cast<const QFileDialog*>(window) || qobject_cast<const QMessageBox*>(window);
}

template <class T>
void erase(std::vector<T>& v, const T& item) {
    std::erase(v, item);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    installEventFilter(this);
    // The designed faces are not found on Linux: DejaVu Sans stands in for them, and WenQuanYi
    // Micro Hei gives the Chinese, Japanese and Korean characters DejaVu lacks.
    const QStringList chain{QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")};
    for (const QString& family : {QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma")})
        QFont::insertSubstitutions(family, chain);
    QFont::insertSubstitution(chain[0], chain[1]);
}

Application::~Application() { removeEventFilter(this); }

Application* Application::instance() {
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::setTitle(const QString& title) { title_ = title; }

QStringList Application::styleNames() {
    QStringList names;
    const auto files = QDir(QLatin1String(kStyleFolder)).entryList({QStringLiteral("*.qss")});
    for (const QString& f : files) {
        QStringList words = f.chopped(4).split(QLatin1Char('-'));
        for (QString& w : words)
            if (!w.isEmpty()) w[0] = w[0].toUpper();
        names << words.join(QLatin1Char(' '));
    }
    return names;
}

bool Application::trySetStyle(const QString& name, bool showErrorDialog) {
    QFile file(styleResource(name));
    if (name.trimmed().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (showErrorDialog)
            handleException(
                std::runtime_error(QStringLiteral("Style '%1' not found").arg(name).toStdString()));
        return false;
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    // The sheets are drawn on top of Fusion, which looks the same on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) setStyle(fusion);
    setStyleSheet(sheet);
    return true;
}

void Application::handleException(const std::exception& error) {
    QWidget* owner = dialogOwner();
    QMessageBox box(QMessageBox::Critical, title_, QString::fromUtf8(error.what()), QMessageBox::Ok,
                    owner);
    setDialogFrame(box, owner);
    box.exec();
}

void Application::setShortCutHandler(ShortCutHandler handler) {
    shortCutHandler_ = std::move(handler);
}

void Application::setIdleHandler(IdleHandler handler) {
    idleHandler_ = std::move(handler);
    if (idleHandler_ && !idleConnected_) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                             &Application::onAboutToBlock);
            idleConnected_ = true;
        }
    }
}

void Application::onAboutToBlock() {
    if (!idleHandler_ || inIdle_) return;  // a box shown by the handler must not re-enter it
    inIdle_ = true;
    try {
        idleHandler_();
    } catch (const std::exception& e) {
        handleException(e);
    }
    inIdle_ = false;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    // The outermost delivery of a key press marks it, so the hook can tell a key handed on to a
    // parent from a new one.
    const bool outermostKey =
        event->type() == QEvent::KeyPress &&
        std::find(keysInDelivery_.begin(), keysInDelivery_.end(), event) == keysInDelivery_.end();
    if (outermostKey) keysInDelivery_.push_back(event);
    struct KeyDone {
        Application* app;
        const QEvent* key;
        ~KeyDone() {
            if (!key) return;
            erase(app->keysInDelivery_, key);
            erase(app->keysHooked_, key);
        }
    } done{this, outermostKey ? event : nullptr};

    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        handleException(e);
    } catch (...) {
        handleException(std::runtime_error("Unknown error"));
    }
    return false;
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && !isSystemDialog(window)) lastActive_ = window;
    }
    // A dialog's frame for the window manager, before it maps the window.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && hasDialogFrame(*window)) applyDialogFrame(*window);
    }
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        followModalMinimise(*static_cast<QWidget*>(watched),
                            static_cast<QWindowStateChangeEvent*>(event)->oldState());
    }
    if (event->type() != QEvent::KeyPress || !shortCutHandler_ || !watched->isWidgetType())
        return QApplication::eventFilter(watched, event);

    // The same event handed on from a widget that ignored it to its parent: already seen.
    if (std::find(keysHooked_.begin(), keysHooked_.end(), event) != keysHooked_.end()) return false;
    keysHooked_.push_back(event);

    // While a file dialog or a message box runs, its keys stay its own, also those of its
    // popups (the name completer, menus), which are windows without a parent.
    auto* widget = static_cast<QWidget*>(watched);
    if (isSystemDialog(widget->window()) || isSystemDialog(QApplication::activeModalWidget()))
        return false;

    auto* key = static_cast<QKeyEvent*>(event);
    bool handled = false;
    try {
        shortCutHandler_(virtualKeyCode(key->key(), key->modifiers()), key->modifiers(), handled);
    } catch (const std::exception& e) {
        handleException(e);
    }
    if (handled) key->accept();
    return handled;
}

}  // namespace platform
