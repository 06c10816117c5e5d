// player_bench [CORPUS]             photo on screen vs djpeg, and memory for 1 vs 1000 photos
// player_bench --make-show OUT JPEG...   a slide show: Brindlecast.bin ($TW_BIN_DIR) + store
// (internal) player_bench --rss SHOW     prints the resident memory with the show's first photo on
//
// CORPUS defaults to $TW_CORPUS, else /work/corpus; its photos/ folder holds 12-24 MP JPEGs.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "platform/app/Application.h"
#include "platform/io/CodePage.h"
#include "platform/view/PhotoView.h"
#include "player/TfrmBrowser.h"
#include "store/PhotoStore.h"

namespace {

using Bytes = common::MemoryStream;

// Returns an empty array when the file cannot be opened. makeShow treats an empty player as
// failure.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The player bytes, then a store holding `jpegs` (each repeated to reach `count` photos).
bool makeShow(const QString& out, const QString& player, const QStringList& jpegs, int count) {
    // The output starts as the player's bytes. The seek to their end makes appendStore write the
    // store after them.
    Bytes file;
    file.bytes = readAll(player).toStdString();
    if (file.bytes.empty()) return false;
    file.seek(file.bytes.size());
    Bytes data;
    std::vector<uint32_t> offsets;
    std::vector<std::string> names;
    std::vector<std::string> contents;
    for (const QString& j : jpegs) contents.push_back(readAll(j).toStdString());
    for (int i = 0; i < count; ++i) {
        // Offsets are relative to the start of data. Cycling over contents lets one JPEG fill 1000
        // entries.
        offsets.push_back(uint32_t(data.bytes.size()));
        data.bytes += contents[size_t(i) % contents.size()];
        // A "#i" suffix is added only when there are more entries than files, e.g. "a.jpg#0" to
        // "a.jpg#999". This keeps the names distinct. With --make-show the count equals the number
        // of files, so no suffix is added.
        names.push_back(QFileInfo(jpegs[i % jpegs.size()]).fileName().toStdString() +
                        (count > jpegs.size() ? "#" + std::to_string(i) : ""));
    }
    // Rewinding lets appendStore read data from its first byte.
    data.seek(0);
    store::appendStore(file, platform::encodeLines(names), offsets, data, data.bytes.size());
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(file.bytes.data(), qint64(file.bytes.size()));
    // The owner-execute bit lets the written show be run as a program.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return true;
}

// Parses the kB figure after "VmRSS:"; std::stol skips the padding spaces. Returns -1 when the
// line is absent.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// TW_BIN_DIR wins when it is set; otherwise the bin folder two levels above this executable's
// folder is used.
QString playerFile() {
    const QString bin = qEnvironmentVariable("TW_BIN_DIR");
    return (bin.isEmpty() ? QCoreApplication::applicationDirPath() + "/../../bin" : bin) +
           "/Brindlecast.bin";
}

// The best wall time of runs decodes to /dev/null. The time includes djpeg's process start-up.
double djpegMs(const QString& jpeg, int runs) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        QProcess::execute(QStringLiteral("djpeg"), {"-outfile", "/dev/null", jpeg});
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform, so the benchmark runs without a display while still
    // honouring a setting made by the caller.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    platform::Application app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    if (args.value(0) == "--make-show" && args.size() >= 3)
        return makeShow(args[1], playerFile(), args.mid(2), int(args.size() - 2)) ? 0 : 1;

    // Run as a child process, so the resident figure covers only this show and its first photo in
    // a 1920x1080 view.
    if (args.value(0) == "--rss") {
        player::TfrmBrowser w(args.value(1));
        w.ieMain->resize(1920, 1080);
        w.LoadImage(0);
        std::printf("%ld\n", residentKb());
        return 0;
    }

    const QString corpus = args.value(0, qEnvironmentVariable("TW_CORPUS", "/work/corpus"));
    QStringList photos;
    for (const QFileInfo& f : QDir(corpus + "/photos").entryInfoList({"*.jpg", "*.JPG", "*.jpeg"}))
        photos << f.absoluteFilePath();
    if (photos.isEmpty()) {
        std::printf("no photos under %s/photos\n", qPrintable(corpus));
        return 0;
    }
    QTemporaryDir dir;

    std::printf(
        "photo on screen: LoadImage into a 1920x1080 view until the fitted picture is ready\n");
    std::printf("%-36s %10s %10s %10s %7s\n", "photo", "loaded ms", "ready ms", "djpeg ms",
                "ratio");
    // At most six photos are measured, each in a single-photo show of its own.
    for (int k = 0; k < std::min<int>(6, int(photos.size())); ++k) {
        const QString show = dir.filePath(QStringLiteral("one%1.exe").arg(k));
        makeShow(show, playerFile(), {photos[k]}, 1);
        player::TfrmBrowser w(show);
        w.setWindowState(Qt::WindowNoState);
        w.ieMain->setFixedSize(1920, 1080);
        w.show();
        QCoreApplication::processEvents();
        double best = 1e9, loaded = 1e9;
        for (int r = 0; r < 3; ++r) {
            // The view is cleared before each run so LoadImage starts from an empty view. The spy
            // is made before the call so it cannot miss the signal.
            w.ieMain->clear();
            QCoreApplication::processEvents();
            QSignalSpy ready(w.ieMain, &platform::PhotoView::pictureReady);
            QElapsedTimer t;
            t.start();
            w.LoadImage(0);
            // loaded is the time until LoadImage returns; best also waits up to 5 s for
            // pictureReady unless the picture is already final. A timed-out wait therefore shows
            // as about 5000 ms. Both keep the minimum of three runs.
            loaded = std::min(loaded, double(t.nsecsElapsed()) / 1e6);
            if (!w.ieMain->isPictureFinal()) ready.wait(5000);
            best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        }
        const double dj = djpegMs(photos[k], 3);
        std::printf("%-36s %10.1f %10.1f %10.1f %7.2f\n",
                    qPrintable(QFileInfo(photos[k]).fileName()), loaded, best, dj, best / dj);
    }

    std::printf("\nmemory with the first photo on view\n");
    // The same first photo stored once and 1000 times, each measured in a fresh child through
    // --rss with up to 60 s to finish. The child's printed kB figure is echoed as it was written.
    for (int count : {1, 1000}) {
        const QString show = dir.filePath(QStringLiteral("n%1.exe").arg(count));
        makeShow(show, playerFile(), {photos[0]}, count);
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {"--rss", show});
        p.waitForFinished(60000);
        std::printf("%5d photos: %s kB resident\n", count,
                    p.readAllStandardOutput().trimmed().constData());
    }
    return 0;
}
