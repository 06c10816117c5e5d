#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/view/PhotoView.h"
#include "player/DecodeScheduler.h"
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
        if (!QTest::qWaitForWindowExposed(window.get()) || !settled(*window)) return nullptr;
        return window;
    }

    // Waits until the photo last asked for is on view and no decode runs.
    static bool settled(const player::TfrmBrowser& window) {
        // Each decode's end is an event, so the loop waits for events rather than polling.
        QDeadlineTimer deadline(20000);
        while (!window.decoder().idle() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return window.decoder().idle();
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

// Holds the decoder's worker at each point that `holds` picks (by default before each decode
// starts) until the gate opens: decodes made slow without depending on the machine's speed.
class DecodeGate {
public:
    using Kind = player::DecodeScheduler::Kind;
    using Stage = player::DecodeScheduler::Stage;
    using Holds = std::function<bool(Kind, int, Stage)>;
    explicit DecodeGate(player::DecodeScheduler& decoder, Holds holds = before())
        : decoder_(decoder), holds_(std::move(holds)) {
        decoder_.setDecodeHook([this](Kind kind, int index, Stage stage) {
            if (!holds_(kind, index, stage)) return;
            std::unique_lock lock(mutex_);
            ++waiting_;
            ++held_;
            opened_.wait(lock, [this] { return open_; });
            --waiting_;
        });
    }
    ~DecodeGate() {
        open();
        decoder_.wait();
        decoder_.setDecodeHook({});
    }
    // Holds every decode, or those of one kind, before it starts.
    static Holds before() {
        return [](Kind, int, Stage stage) { return stage == Stage::Before; };
    }
    static Holds before(Kind only) {
        return
            [only](Kind kind, int, Stage stage) { return kind == only && stage == Stage::Before; };
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    // How many times a decode was held.
    int held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    player::DecodeScheduler& decoder_;
    Holds holds_;
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int waiting_ = 0;
    int held_ = 0;
};
