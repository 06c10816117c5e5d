/*
 * Runs the save-list test and then the thumbnail-window test under one titled application, and
 * exits with their summed failure counts.
 */
#include <QtTest>

#include "platform/app/Application.h"

// Defined with the test classes.
int runSaveListTest(int argc, char** argv);
int runThumbnailWindowTest(int argc, char** argv);

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("SlideShow v2.2.0"));
    int failed = runSaveListTest(argc, argv);
    failed += runThumbnailWindowTest(argc, argv);
    return failed;
}
