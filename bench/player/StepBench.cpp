// player_step_bench [CORPUS] [--steps N] [--photos N] [--interval MS]
//
// Holding Right in the player: a store of 25 photos of 24 MP (the corpus's 6000 x 4000 photos,
// repeated), 30 Right presses sent at key-repeat rate (every 33 ms) from another thread, as
// the window system queues them, then none. Prints the player's idle memory and its peak
// during the run, the time from the last press until the photo it points to is on screen at
// fit size, and the longest handling of one key press on the user-interface thread.
// Prints figures; never fails a build.
//
// CORPUS defaults to $TW_CORPUS, else /work/corpus; its photos/ folder holds the JPEGs.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessMemory.h"
#include "common/ByteStream.h"
#include "platform/app/Application.h"
#include "platform/io/CodePage.h"
#include "platform/view/PhotoView.h"
#include "player/DecodeScheduler.h"
#include "player/TfrmBrowser.h"
#include "store/PhotoStore.h"

namespace {

// Times the handling of every key press on the user-interface thread.
class TimedApplication : public platform::Application {
public:
    using platform::Application::Application;
    double longestKeyMs = 0;
    int keysHandled = 0;

    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || depth_ > 0)
            return platform::Application::notify(receiver, event);
        ++depth_;
        QElapsedTimer t;
        t.start();
        const bool result = platform::Application::notify(receiver, event);
        longestKeyMs = std::max(longestKeyMs, t.nsecsElapsed() / 1e6);
        ++keysHandled;
        --depth_;
        return result;
    }

private:
    int depth_ = 0;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stand-in for the player's bytes, then a store of `count` photos taken from `jpegs` in turn.
bool makeShow(const QString& out, const QStringList& jpegs, int count, QStringList& names) {
    common::MemoryStream file(std::string(1 << 20, '\x90'));
    file.seek(file.size());
    common::MemoryStream data;
    std::vector<uint32_t> offsets;
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        const QByteArray bytes = readAll(jpegs[i % jpegs.size()]);
        if (bytes.isEmpty()) return false;
        offsets.push_back(uint32_t(data.bytes.size()));
        data.bytes.append(bytes.constData(), size_t(bytes.size()));
        const QString name = QStringLiteral("%1-%2")
                                 .arg(i + 1, 2, 10, QLatin1Char('0'))
                                 .arg(QFileInfo(jpegs[i % jpegs.size()]).fileName());
        names << name;
        lines.push_back(name.toStdString());
    }
    data.seek(0);
    store::appendStore(file, platform::encodeLines(lines), offsets, data, data.bytes.size());
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(file.bytes.data(), qint64(file.bytes.size())) == qint64(file.bytes.size());
}

// Runs the event loop until `done` holds or `seconds` have passed; the seconds it took, or -1.
template <class Done>
double waitFor(Done done, double seconds) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.nsecsElapsed() / 1e9 > seconds) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    TimedApplication app(argc, argv);

    QString corpus = qEnvironmentVariable("TW_CORPUS", QStringLiteral("/work/corpus"));
    int steps = 30, photoCount = 25, intervalMs = 33;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--steps") && i + 1 < args.size())
            steps = args[++i].toInt();
        else if (args[i] == QLatin1String("--photos") && i + 1 < args.size())
            photoCount = args[++i].toInt();
        else if (args[i] == QLatin1String("--interval") && i + 1 < args.size())
            intervalMs = args[++i].toInt();
        else
            corpus = args[i];
    }

    // The corpus's photos of 24 MP.
    QStringList jpegs;
    QSize largest;
    for (const QFileInfo& f :
         QDir(corpus + QStringLiteral("/photos")).entryInfoList({"*.jpg", "*.JPG"}, QDir::Files)) {
        const QSize size = QImageReader(f.absoluteFilePath()).size();
        if (qint64(size.width()) * size.height() >= 23'000'000) {
            jpegs << f.absoluteFilePath();
            if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
                largest = size;
        }
    }
    if (jpegs.isEmpty()) {
        std::printf("player_step_bench: no 24 MP photos under %s/photos; nothing measured\n",
                    qPrintable(corpus));
        return 0;
    }
    QTemporaryDir dir;
    const QString show = dir.filePath(QStringLiteral("Steps.exe"));
    QStringList names;
    if (!makeShow(show, jpegs, photoCount, names)) {
        std::printf("player_step_bench: cannot write the store\n");
        return 0;
    }
    const double fullDecodeMb = double(largest.width()) * largest.height() * 3 / (1 << 20);
    std::printf("store: %d photos of 24 MP from %d files; largest %dx%d, one full decode %.0f MB\n",
                photoCount, int(jpegs.size()), largest.width(), largest.height(), fullDecodeMb);

    player::TfrmBrowser w(show);
    w.setWindowState(Qt::WindowNoState);
    w.resize(1920, 1080);
    w.show();
    const auto onScreen = [&w](int index) {
        return w.windowTitle().contains(
                   QStringLiteral("(%1 of %2)").arg(index + 1).arg(w.NrOfFiles)) &&
               w.ieMain->hasImage() && w.ieMain->isPictureFinal();
    };
    if (waitFor([&] { return onScreen(0) && !w.ieMain->isTransitionRunning(); }, 30) < 0) {
        std::printf("player_step_bench: the first photo never came\n");
        return 0;
    }
    // Idle: the first photo on view and its full decode done.
    waitFor([] { return false; }, 2.0);
    const long idleKb = bench::statusKb("VmRSS");
    bench::resetPeak();
    app.longestKeyMs = 0;
    app.keysHandled = 0;
    const int fitsBefore = w.decoder().decodesStarted(player::DecodeScheduler::Kind::Fit);
    const int fullsBefore = w.decoder().decodesStarted(player::DecodeScheduler::Kind::Full);

    // The presses come from the window system whatever the user-interface thread is doing.
    QWidget* target = w.ieMain;
    target->setFocus();
    QInputDevice::primaryKeyboard();  // made here, on the thread that owns the application
    std::atomic<qint64> lastPressNs{0};
    QElapsedTimer clock;
    clock.start();
    std::thread keyboard([&] {
        for (int k = 0; k < steps; ++k) {
            if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right,
                                                              Qt::NoModifier, QString(), k > 0));
            lastPressNs = clock.nsecsElapsed();
        }
    });
    const int target_index = steps % photoCount;
    double shownAt = -1, transitionDoneAt = -1;
    const double limit = 600;
    waitFor(
        [&] {
            if (app.keysHandled < steps || !onScreen(target_index)) return false;
            if (shownAt < 0) shownAt = clock.nsecsElapsed() / 1e9;
            if (w.ieMain->isTransitionRunning()) return false;
            transitionDoneAt = clock.nsecsElapsed() / 1e9;
            return true;
        },
        limit);
    keyboard.join();
    // The photo's full decode, for zooming in, counts as well.
    waitFor([&] { return w.decoder().idle(); }, 60);
    const double last = lastPressNs / 1e9;
    const long peakKb = bench::statusKb("VmHWM");

    std::printf("%d Right presses every %d ms; the last sent at %.2f s\n", steps, intervalMs, last);
    std::printf(
        "idle resident: %.0f MB; peak during the run: %.0f MB (+%.0f MB; target <= +%.0f "
        "MB, three full decodes)\n",
        idleKb / 1024.0, peakKb / 1024.0, (peakKb - idleKb) / 1024.0, 3 * fullDecodeMb);
    if (shownAt < 0) {
        std::printf("photo %d never settled within %.0f s (%d presses handled)\n", target_index + 1,
                    limit, app.keysHandled);
    } else {
        std::printf(
            "photo %d at fit size on screen %.2f s after the last press (target <= 1 s); "
            "its transition over after %.2f s\n",
            target_index + 1, shownAt - last, transitionDoneAt - last);
    }
    std::printf("decodes started during the run: %d to fit, %d in full\n",
                w.decoder().decodesStarted(player::DecodeScheduler::Kind::Fit) - fitsBefore,
                w.decoder().decodesStarted(player::DecodeScheduler::Kind::Full) - fullsBefore);
    std::printf("longest key press handling on the user-interface thread: %.1f ms (target <= 50)\n",
                app.longestKeyMs);
    return 0;
}
