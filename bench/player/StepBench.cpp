// player_step_bench [CORPUS] [--steps N] [--photos N] [--interval MS] [--paced N] [--pace MS]
//
// Right at human pace: --paced presses (default 10), one every --pace ms (default 2500), each
// timed from the key to the photo's arrival (the transition's first frame) and to the end of its
// transition, against djpeg decoding the same photo at the same DCT scale on one core in the
// same run; the CPU time per step and the resident memory with one photo shown. The last line,
// "RESULT ...", is read by viewers.sh, which sets these figures beside other viewers'.
//
// Then holding Right in the player: a store of 25 photos of 24 MP (the corpus's 6000 x 4000 photos,
// repeated), 30 Right presses sent at key-repeat rate (every 33 ms) from another thread, as
// the window system queues them, then none. Prints the player's idle memory and its peak
// during the run, the time from the last press until the photo it points to is on screen at
// fit size, and the longest handling of one key press on the user-interface thread.
// Prints figures; never fails a build.
//
// CORPUS defaults to $TW_CORPUS, else /work/corpus; its photos/ folder holds the JPEGs.

#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QInputDevice>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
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
// The loop sleeps between events (a 2 ms timer wakes it), so waiting costs no CPU time.
template <class Done>
double waitFor(Done done, double seconds) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (t.nsecsElapsed() / 1e9 > seconds) return -1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return t.nsecsElapsed() / 1e9;
}

// CPU time of this process, or of its finished children, in seconds.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

// The DCT scale N/8 the player decodes a `photo` at to fit `box`: the smallest whose output
// covers the fitted size.
int dctScale(QSize photo, QSize box) {
    const QSize fit = photo.scaled(box, Qt::KeepAspectRatio);
    for (int n = 1; n < 8; ++n)
        if ((photo.width() * n + 7) / 8 >= fit.width() &&
            (photo.height() * n + 7) / 8 >= fit.height())
            return n;
    return 8;
}

// djpeg decoding `file` at `scale`/8 on one core: its CPU time in seconds (the median of three).
double djpegSeconds(const QString& file, int scale) {
    std::vector<double> runs;
    for (int k = 0; k < 3; ++k) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        QProcess djpeg;
        djpeg.start(QStringLiteral("taskset"),
                    {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("djpeg"),
                     QStringLiteral("-scale"), QStringLiteral("%1/8").arg(scale),
                     QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
        if (!djpeg.waitForFinished(60000) || djpeg.exitCode() != 0) return -1;
        runs.push_back(cpuSeconds(RUSAGE_CHILDREN) - before);
    }
    return median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    TimedApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QString corpus = qEnvironmentVariable("TW_CORPUS", QStringLiteral("/work/corpus"));
    int steps = 30, photoCount = 25, intervalMs = 33, paced = 10, paceMs = 2500;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--steps") && i + 1 < args.size())
            steps = args[++i].toInt();
        else if (args[i] == QLatin1String("--photos") && i + 1 < args.size())
            photoCount = args[++i].toInt();
        else if (args[i] == QLatin1String("--interval") && i + 1 < args.size())
            intervalMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--paced") && i + 1 < args.size())
            paced = args[++i].toInt();
        else if (args[i] == QLatin1String("--pace") && i + 1 < args.size())
            paceMs = args[++i].toInt();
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
    // Idle: the first photo on view.
    waitFor([] { return false; }, 2.0);

    QString result;
    // Right at human pace. Arrival: the view is given the photo, and its transition starts.
    QWidget* target = w.ieMain;
    target->setFocus();
    {
        QElapsedTimer clock;
        clock.start();
        double arrivedAt = -1, endedAt = -1;
        QObject::connect(w.ieMain, &platform::PhotoView::viewChange, &w, [&](int change) {
            if (change == platform::PhotoView::ChangeView && arrivedAt < 0 &&
                !w.photoOnView().waiting())
                arrivedAt = clock.nsecsElapsed() / 1e9;
        });
        QObject::connect(w.ieMain, &platform::PhotoView::transitionEnded, &w, [&] {
            if (arrivedAt >= 0 && endedAt < 0) endedAt = clock.nsecsElapsed() / 1e9;
        });
        std::vector<double> toArrival, toEnd, djpegs, ratios;
        const QSize box = w.ieMain->fitArea();
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        for (int k = 0; k < paced; ++k) {
            arrivedAt = endedAt = -1;
            const double pressed = clock.nsecsElapsed() / 1e9;
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &key);
            waitFor(
                [&] {
                    if (arrivedAt >= 0 && endedAt < 0 && !w.ieMain->isTransitionRunning())
                        endedAt = clock.nsecsElapsed() / 1e9;  // none played
                    return endedAt >= 0;
                },
                30);
            if (arrivedAt >= 0) toArrival.push_back(arrivedAt - pressed);
            if (endedAt >= 0) toEnd.push_back(endedAt - pressed);
            waitFor([&] { return clock.nsecsElapsed() / 1e9 - pressed >= paceMs / 1000.0; }, 60);
        }
        const double cpuPerStep = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / std::max(1, paced);
        waitFor([] { return false; }, 1.0);
        const long oneShownKb = bench::statusKb("VmRSS");
        // djpeg, outside the paced run: the same photos at the same scales.
        for (int k = 0; k < paced; ++k) {
            const QString file = jpegs[(k + 1) % photoCount % jpegs.size()];
            const QSize size = QImageReader(file).size();
            const double seconds = djpegSeconds(file, dctScale(size, box));
            djpegs.push_back(seconds);
            if (seconds > 0 && size_t(k) < toArrival.size())
                ratios.push_back(toArrival[size_t(k)] / seconds);
        }
        std::printf("Right every %d ms, %d times, into a %dx%d view:\n", paceMs, paced, box.width(),
                    box.height());
        std::printf("  key -> first transition frame: median %.0f ms, max %.0f ms\n",
                    median(toArrival) * 1000, maximum(toArrival) * 1000);
        std::printf(
            "  djpeg at the same DCT scale, one core: median %.0f ms; ratio median %.2f, "
            "max %.2f (goal <= 1.3)\n",
            median(djpegs) * 1000, median(ratios), maximum(ratios));
        std::printf("  key -> photo fully on view (transition over): median %.0f ms, max %.0f ms\n",
                    median(toEnd) * 1000, maximum(toEnd) * 1000);
        std::printf("  CPU per step (decode, transition, rescale): %.0f ms\n", cpuPerStep * 1000);
        std::printf("  resident with one photo shown: %.0f MB\n", oneShownKb / 1024.0);
        result = QStringLiteral(
                     "RESULT cpu_per_step_ms=%1 rss_one_mb=%2 first_frame_ms=%3 "
                     "djpeg_ms=%4")
                     .arg(cpuPerStep * 1000, 0, 'f', 0)
                     .arg(oneShownKb / 1024.0, 0, 'f', 0)
                     .arg(median(toArrival) * 1000, 0, 'f', 0)
                     .arg(median(djpegs) * 1000, 0, 'f', 0);
    }
    const long idleKb = bench::statusKb("VmRSS");
    bench::resetPeak();
    app.longestKeyMs = 0;
    app.keysHandled = 0;
    const int fitsBefore = w.decoder().decodesStarted(player::DecodeScheduler::Kind::Fit);
    const int fullsBefore = w.decoder().decodesStarted(player::DecodeScheduler::Kind::Full);

    // The presses come from the window system whatever the user-interface thread is doing.
    QInputDevice::primaryKeyboard();  // made here, on the thread that owns the application
    std::atomic<qint64> lastPressNs{0};
    std::atomic<bool> holding{true};
    QElapsedTimer clock;
    clock.start();
    // Photos that came on view while the key was held.
    int changesDuringHold = 0, lastOnView = w.shownIndex();
    QObject::connect(w.ieMain, &platform::PhotoView::viewChange, &w, [&](int) {
        if (w.shownIndex() == lastOnView) return;
        lastOnView = w.shownIndex();
        if (holding) ++changesDuringHold;
    });
    std::thread keyboard([&] {
        for (int k = 0; k < steps; ++k) {
            if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right,
                                                              Qt::NoModifier, QString(), k > 0));
            lastPressNs = clock.nsecsElapsed();
        }
        holding = false;
    });
    const int target_index = (w.ImageIndex + steps) % photoCount;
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
    std::printf("photos that came on view while the key was held: %d\n", changesDuringHold);
    std::printf("longest key press handling on the user-interface thread: %.1f ms (target <= 50)\n",
                app.longestKeyMs);
    std::printf("%s held_peak_mb=%.0f held_changes=%d settle_ms=%.0f\n", qPrintable(result),
                (peakKb - idleKb) / 1024.0, changesDuringHold,
                shownAt < 0 ? -1.0 : (transitionDoneAt - last) * 1000);
    return 0;
}
