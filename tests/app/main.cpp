/*
 * Runs each test class in turn under one application object, deleting each one after its run, and
 * exits with 1 if any run reported failures.
 */
#include <QTest>

#include "platform/app/Application.h"

QObject* makeApplicationTest();
QObject* makeSliderTest();
QObject* makeVirtualKeyTest();
QObject* makeWindowFrameTest();

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("Test Title"));
    int failed = 0;
    for (QObject* test :
         {makeApplicationTest(), makeSliderTest(), makeVirtualKeyTest(), makeWindowFrameTest()}) {
        failed += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failed ? 1 : 0;
}
