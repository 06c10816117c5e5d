#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Answers modal dialogs from the event loop of whatever exec() runs, as a user at the screen
// would: a timer polls for the active modal window and hands it over once.
namespace testing_support {

// Polls every `intervalMs` until a visible modal window that `wanted` accepts shows, then stops
// and calls `answer` with it (once). Returns the timer; deleting it stops the wait.
inline QTimer* onNextModal(std::function<bool(QWidget*)> wanted,
                           std::function<void(QWidget*)> answer, int intervalMs) {
    auto* timer = new QTimer;
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, [timer, wanted, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || (wanted && !wanted(modal))) return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
    return timer;
}

// What answerNextModal saw.
struct ModalLog {
    int count = 0;
    QString title;
    QString text;
    QString className;
    QPointer<QTimer> timer;
    // Stops waiting (for a check that no dialog was shown).
    void cancel() {
        if (timer) timer->deleteLater();
    }
};

// Answers the next modal dialog (of class `className`, any when null) with `answer` (which must
// close it; by default a message box gets OK and anything else is closed), and records what it
// saw.
inline std::shared_ptr<ModalLog> answerNextModal(std::function<void(QWidget*)> answer = {},
                                                 const char* className = nullptr) {
    auto log = std::make_shared<ModalLog>();
    auto wanted = [className](QWidget* w) { return !className || w->inherits(className); };
    log->timer = onNextModal(
        wanted,
        [log, answer](QWidget* modal) {
            ++log->count;
            log->title = modal->windowTitle();
            log->className = QString::fromLatin1(modal->metaObject()->className());
            if (auto* box = qobject_cast<QMessageBox*>(modal)) log->text = box->text();
            if (answer)
                answer(modal);
            else if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->done(QMessageBox::Ok);
            else
                modal->close();
        },
        10);
    return log;
}

inline QList<QPointer<QTimer>>& pendingModalAnswers() {
    static QList<QPointer<QTimer>> timers;
    return timers;
}

// Answers the next modal window that shows, of class `className` (any when null) and other than
// `previous`.
inline void whenModal(std::function<void(QWidget*)> answer,
                      QWidget* previous = QApplication::activeModalWidget(),
                      const char* className = nullptr) {
    QPointer<QWidget> before(previous);
    pendingModalAnswers() << onNextModal(
        [before, previous, className](QWidget* w) {
            return !(before && w == previous) && (!className || w->inherits(className));
        },
        std::move(answer), 5);
}

// Drops the answers whose window never came.
inline void cancelModalAnswers() {
    for (const QPointer<QTimer>& t : pendingModalAnswers()) delete t.data();
    pendingModalAnswers().clear();
}

// Runs what the event queue holds, so that a dialog a posted event would open has shown (and been
// answered) before a check that none came.
inline void runPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Reads the text of a message box and presses its button.
inline void answerMessage(QWidget* w, QString* text,
                          QMessageBox::StandardButton button = QMessageBox::Ok) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) {
        if (text)
            *text = QStringLiteral("<not a message box: %1>").arg(w->metaObject()->className());
        w->close();
        return;
    }
    if (text) *text = box->text();
    if (QAbstractButton* b = box->button(button))
        b->click();
    else
        box->reject();
}

}  // namespace testing_support
