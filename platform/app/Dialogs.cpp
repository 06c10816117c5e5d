#include "Dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "Application.h"

namespace platform {

void messageBox(const QString& text) {
    const Application* app = Application::instance();
    QMessageBox box(QMessageBox::NoIcon, app ? app->title() : QString(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void processMessages() { QCoreApplication::processEvents(); }

}  // namespace platform
