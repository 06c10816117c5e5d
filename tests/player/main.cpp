#include <QTemporaryDir>
#include <QTest>

#include "platform/app/Application.h"

QObject* makeBrowserStoreTest();
QObject* makeBrowserNavigationTest();
QObject* makeDecodeSchedulingTest();
QObject* makePhotoOnViewTest();

int main(int argc, char** argv) {
    // Qt's file dialog keeps its history in the user's settings; the tests keep theirs apart.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("SlideShow v2.2.0"));
    int failed = 0;
    for (QObject* test : {makeBrowserStoreTest(), makeBrowserNavigationTest(),
                          makeDecodeSchedulingTest(), makePhotoOnViewTest()}) {
        failed += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failed ? 1 : 0;
}
