#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace testing_support {

// Answers the next modal dialog from the event loop: polls until one is shown, hands it to
// `answer` (which must close it), and records what it saw.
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

inline std::shared_ptr<ModalLog> answerNextModal(std::function<void(QWidget*)> answer = {}) {
    auto log = std::make_shared<ModalLog>();
    auto* timer = new QTimer;
    timer->setInterval(10);
    log->timer = timer;
    QObject::connect(timer, &QTimer::timeout, [timer, log, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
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
    });
    timer->start();
    return log;
}

}  // namespace testing_support
