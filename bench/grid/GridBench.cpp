// Fills the thumbnail grid with a folder of photos and reports: the fill itself (listing only),
// the time until every thumbnail is loaded, the longest stall of the UI thread meanwhile, and
// peak memory; then runs vipsthumbnail over the same folder at the same size with 6 workers.
//
//   grid_bench [FOLDER] [--loader=imaging|qt] [--rounds=N] [--no-vips]
//   FOLDER defaults to $TW_CORPUS/big-folder (TW_CORPUS defaults to /work/corpus).

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "imaging/formats/ImageFile.h"
#include "platform/grid/ThumbnailGrid.h"
#include "platform/view/BitmapImage.h"

namespace {

long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

QByteArray loadAverage() {
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

QImage qtLoader(const QByteArray& path, QSize box) {
    QImageReader reader(QFile::decodeName(path));
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).boundedTo(full));
    return reader.read();
}

QImage imagingLoader(const QByteArray& path, QSize box) {
    imaging::Bitmap bitmap;
    imaging::FileLoadOptions options;
    options.boxWidth = box.width();
    options.boxHeight = box.height();
    if (!imaging::loadFromFile(path.toStdString(), bitmap, options)) return {};
    return platform::toQImage(bitmap, platform::Alpha::Drop);
}

// Reads every file once so that both runs find the folder in the page cache.
void warmCache(const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(folder + "/" + name);
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 20).isEmpty()) {
            }
    }
}

double runVips(const QString& folder, QSize box, int workers) {
    QTemporaryDir out;
    const QString script = QString(
                               "cd '%1' && ls | grep -iE '\\.(jpe?g)$' | "
                               "xargs -d '\\n' -P %2 -n 25 env VIPS_CONCURRENCY=1 vipsthumbnail "
                               "--size %3x%4 -o '%5/%s.jpg'")
                               .arg(folder)
                               .arg(workers)
                               .arg(box.width())
                               .arg(box.height())
                               .arg(out.path());
    QElapsedTimer t;
    t.start();
    QProcess sh;
    sh.start("sh", {"-c", script});
    sh.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (sh.exitCode() != 0) {
        std::printf("vipsthumbnail failed: %s\n", sh.readAllStandardError().constData());
        return -1;
    }
    const int made = int(QDir(out.path()).entryList(QDir::Files).size());
    std::printf("  vipsthumbnail    %5d thumbnails, %d processes x 1 thread: %8.0f ms\n", made,
                workers, ms);
    return ms;
}

// Times every event the UI thread handles: the longest one is the grid's own share of a stall,
// apart from time the system gives to other processes.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer t;
        t.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        if (measuring && ns > longestNs) {
            longestNs = ns;
            longestType = event->type();
        }
        return result;
    }
    bool measuring = false;
    qint64 longestNs = 0;
    int longestType = 0;
};

struct GridRun {
    int count = 0;
    int failed = 0;
    QSize box;
    double fillMs = 0;
    double allMs = 0;
    double longestGapMs = 0;
    double longestGapAtMs = 0;
    int gapsOver16 = 0;
    int gapsOver50 = 0;
    double longestEventMs = 0;
    int longestEventType = 0;
};

// One folder fill into a fresh grid, shown at 1600 x 1000, until every thumbnail has loaded.
GridRun runGrid(TimingApplication& app, const QString& folder,
                const platform::ThumbnailGrid::Loader& loader) {
    GridRun run;
    platform::ThumbnailGrid grid;
    grid.resize(1600, 1000);
    grid.setFileFilter([](const QByteArray& name) {
        const QByteArray s = name.mid(name.lastIndexOf('.') + 1).toLower();
        return s == "jpg" || s == "jpeg";
    });
    grid.setLoader(loader);
    grid.show();
    {
        // The program's window has drawn its buttons' text before a folder is chosen: load the
        // fonts here too, so that their one-time set-up is not counted as a stall.
        QImage scratch(200, 50, QImage::Format_RGB32);
        QPainter painter(&scratch);
        painter.setFont(grid.font());
        painter.drawText(scratch.rect(), "DSC_0001.JPG p28-freshf...0x2400.jpg");
    }
    // Wait until the window is on screen and painted once, as the program's window is before
    // a folder is chosen.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 50);

    QElapsedTimer total;
    total.start();
    grid.fillFromDirectory(QFile::encodeName(folder));
    run.fillMs = double(total.nsecsElapsed()) / 1e6;
    run.count = grid.count();
    grid.setLookAhead(run.count);  // every thumbnail, not only the visible ones and 500 more

    // Event-loop latency: the longest gap between two ticks of a 1 ms timer.
    QElapsedTimer tick;
    qint64 longestGapNs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 gapNs = tick.nsecsElapsed();
        tick.restart();
        if (gapNs > longestGapNs) {
            longestGapNs = gapNs;
            run.longestGapAtMs = double(total.nsecsElapsed()) / 1e6;
        }
        run.gapsOver16 += gapNs > 17000000 ? 1 : 0;
        run.gapsOver50 += gapNs > 51000000 ? 1 : 0;
    });
    int ready = 0;
    QObject::connect(&grid, &platform::ThumbnailGrid::thumbnailReady, [&](int) {
        if (++ready == run.count) {
            run.allMs = double(total.nsecsElapsed()) / 1e6;
            app.quit();
        }
    });
    tick.start();
    probe.start();
    app.longestNs = 0;
    app.measuring = true;
    if (run.count > 0) app.exec();
    app.measuring = false;
    probe.stop();

    for (int i = 0; i < run.count; ++i)
        run.failed += grid.thumbState(i) == platform::ThumbnailGrid::ThumbState::Failed ? 1 : 0;
    run.box = grid.thumbBox();
    run.longestGapMs = double(longestGapNs) / 1e6 - 1.0;
    run.longestEventMs = double(app.longestNs) / 1e6;
    run.longestEventType = app.longestType;
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    TimingApplication app(argc, argv);
    QString folder = qEnvironmentVariable("TW_CORPUS", "/work/corpus") + "/big-folder";
    QString loaderName = "imaging";
    bool vips = true;
    int rounds = 1;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg.startsWith("--loader="))
            loaderName = arg.mid(9);
        else if (arg.startsWith("--rounds="))
            rounds = std::max(1, arg.mid(9).toInt());
        else if (arg == "--no-vips")
            vips = false;
        else
            folder = arg;
    }
    if (!QDir(folder).exists()) {
        std::printf("no folder %s: nothing to measure\n", qPrintable(folder));
        return 0;
    }
    platform::ThumbnailGrid::Loader loader = qtLoader;
    if (loaderName == "imaging") loader = imagingLoader;
    if (loaderName != "imaging") loaderName = "qt";

    std::printf(
        "folder %s, loader %s, %d round(s), load average %s\n", qPrintable(folder),
        loaderName == "imaging" ? "imaging::loadFromFile (box)" : "QImageReader::setScaledSize",
        rounds, loadAverage().constData());
    warmCache(folder);

    // Grid and vipsthumbnail take turns, so that a change in the machine's load hits both.
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        const GridRun run = runGrid(app, folder, loader);
        std::printf("round %d\n", r + 1);
        std::printf("  grid             %5d entries, thumbnails %dx%d, 6 threads, %d failed\n",
                    run.count, run.box.width(), run.box.height(), run.failed);
        std::printf("  fill (listing)   %8.1f ms\n", run.fillMs);
        std::printf("  all loaded       %8.0f ms\n", run.allMs);
        std::printf(
            "  longest UI stall %8.1f ms  (1 ms timer; at %.0f ms; %d gaps > 16 ms, "
            "%d > 50 ms)\n",
            run.longestGapMs, run.longestGapAtMs, run.gapsOver16, run.gapsOver50);
        std::printf("  longest event    %8.1f ms  (type %d, handled on the UI thread)\n",
                    run.longestEventMs, run.longestEventType);
        if (vips) {
            const double vipsMs =
                runVips(folder, run.box, platform::ThumbnailGrid::kThreadPoolSize);
            if (vipsMs > 0) {
                ratios.push_back(run.allMs / vipsMs);
                std::printf("  grid / vipsthumbnail  %.2f\n", ratios.back());
            }
        }
    }
    std::printf("peak memory      %5ld MB RSS (whole process, all rounds)\n", peakRssMb());
    if (!ratios.empty()) std::printf("median grid / vipsthumbnail  %.2f\n", median(ratios));
    std::printf("load average %s\n", loadAverage().constData());
    return 0;
}
