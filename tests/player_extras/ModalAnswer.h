#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

inline QList<QPointer<QTimer>>& pendingModalAnswers() {
    static QList<QPointer<QTimer>> timers;
    return timers;
}

// Answers the next modal window that shows, of class `className` (any when null) and other than
// `previous`, from the event loop of whatever exec() runs, as a user at the screen would.
inline void whenModal(std::function<void(QWidget*)> answer,
                      QWidget* previous = QApplication::activeModalWidget(),
                      const char* className = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QPointer<QWidget> before(previous);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, before, previous, className] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || (before && w == previous)) return;
        if (className && !w->inherits(className)) return;
        timer->stop();
        timer->deleteLater();
        answer(w);
    });
    pendingModalAnswers() << timer;
    timer->start();
}

// Drops the answers whose window never came.
inline void cancelModalAnswers() {
    for (const QPointer<QTimer>& t : pendingModalAnswers()) delete t.data();
    pendingModalAnswers().clear();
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
