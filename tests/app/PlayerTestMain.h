#pragma once

#include <QtTest>

#include "platform/app/Application.h"

// Runs one QtTest class under the player's application object and title.
template <typename Test>
int runUnderPlayerApplication(int argc, char** argv) {
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("SlideShow v2.2.0"));
    Test test;
    return QTest::qExec(&test, argc, argv);
}
