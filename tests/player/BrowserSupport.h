#pragma once

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/view/PhotoView.h"
#include "player/TfrmBrowser.h"
#include "tests/app/ModalAnswer.h"
#include "tests/player/ShowFile.h"

// Shared by the player's window tests: slide-show files in a temporary folder and windows on them.
class BrowserFixture {
public:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Writes `show` as `name` and creates the main window on it.
    std::unique_ptr<player::TfrmBrowser> open(const showfile::Show& show,
                                              const QString& name = QStringLiteral("Show.exe")) {
        showfile::write(path(name), show.bytes);
        return std::make_unique<player::TfrmBrowser>(path(name));
    }

    // A window shown as the player shows it, with its first photo.
    std::unique_ptr<player::TfrmBrowser> openShown(
        const showfile::Show& show, const QString& name = QStringLiteral("Show.exe")) {
        auto window = open(show, name);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        return window;
    }

    // The colour in the middle of the photo the view holds.
    static QColor photoColour(const player::TfrmBrowser& window) {
        const QImage image = window.ieMain->image();
        if (image.isNull()) return {};
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    static bool near(const QColor& a, const QColor& b, int tolerance = 10) {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    // Whether the view holds photo `p` of the list: its size and its colour.
    static bool holds(const player::TfrmBrowser& window, const showfile::Photo& p) {
        return window.ieMain->imageSize() == QSize(p.width, p.height) &&
               near(photoColour(window), p.colour);
    }

private:
    QTemporaryDir dir_;
};
