/*
 * Runs the builder's Qt test classes in one process under a titled platform::Application. Each
 * factory's object is run with QTest::qExec and then deleted.
 */
#include <QTest>

#include "platform/app/Application.h"

QObject* makeReadNumberTest();
QObject* makeResizeDialogTest();
QObject* makeMainWindowTest();
QObject* makeGridLabelTest();

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("Tarnwick 2"));
    // Sums the failure counts from qExec, so the process exits 1 if any class fails.
    int failed = 0;
    for (QObject* test : {makeReadNumberTest(), makeResizeDialogTest(), makeMainWindowTest(),
                          makeGridLabelTest()}) {
        failed += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failed ? 1 : 0;
}
