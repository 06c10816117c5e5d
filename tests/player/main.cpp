#include <QTest>

#include "platform/app/Application.h"

QObject* makeBrowserStoreTest();
QObject* makeBrowserNavigationTest();

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("SlideShow v2.2.0"));
    // Tests close main windows; the modal loops of later tests must still run.
    app.setQuitOnLastWindowClosed(false);
    int failed = 0;
    for (QObject* test : {makeBrowserStoreTest(), makeBrowserNavigationTest()}) {
        failed += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failed ? 1 : 0;
}
