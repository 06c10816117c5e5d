// Opening the player's thumbnail window on a store of photos, side by side with djpeg decoding
// the same JPEGs at 1/8 scale. Prints figures; never fails a build.
//
//   bench_player_thumbs [CORPUS] [--count N] [--grab PNG]
// CORPUS (default $TW_CORPUS, else /work/corpus) holds big-folder/ with the photos.

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/ProcessMemory.h"
#include "platform/grid/ThumbnailGrid.h"
#include "platform/io/CodePage.h"
#include "platform/io/FileStream.h"
#include "player/thumbnails/BrowseThumbnailsForm.h"
#include "store/PhotoStore.h"

namespace {

// The photo files one after another, as one source for the store writer.
class ChainedFiles final : public common::ByteSource {
public:
    // Builds the running start of each file, so sizes 100 and 250 give starts 0 and 100 and a
    // total of 350. An empty file repeats the previous start, and upper_bound in read() then picks
    // the later, non-empty entry.
    explicit ChainedFiles(const QStringList& paths) {
        for (const QString& p : paths) {
            files_.push_back(p);
            starts_.push_back(total_);
            total_ += uint64_t(QFileInfo(p).size());
        }
    }
    uint64_t size() const override { return total_; }
    uint64_t position() const override { return pos_; }
    // No bounds check here: a position at or past total_ makes read() return 0, because its loop
    // condition fails.
    void seek(uint64_t p) override { pos_ = p; }
    size_t read(void* buffer, size_t count) override {
        size_t done = 0;
        while (done < count && pos_ < total_) {
            // upper_bound finds the first start above pos_, and one step back is the file holding
            // pos_. With starts 0 and 100, pos_ 150 gives index 2 - 1 = 1, at offset 50 in that
            // file. An empty path list never gets here, since total_ stays 0.
            const size_t i = size_t(std::upper_bound(starts_.begin(), starts_.end(), pos_) -
                                    starts_.begin() - 1);
            // Only one file is kept open, and it is reopened only when the read crosses into
            // another file.
            if (!open_ || openIndex_ != i) {
                open_ = std::make_unique<platform::FileStream>(
                    QFile::encodeName(files_[i]).toStdString(), platform::FileMode::OpenRead);
                openIndex_ = i;
            }
            // Seeks on every pass because seek() may have moved pos_ since the last read.
            open_->seek(pos_ - starts_[i]);
            const size_t n = open_->read(static_cast<char*>(buffer) + done, count - done);
            // A read of 0 bytes (a file shorter than its size at construction) ends the loop
            // instead of spinning, so the result can fall short of count.
            if (n == 0) break;
            done += n;
            pos_ += n;
        }
        return done;
    }
    // main turns these starts into each photo's offset within the chained data.
    const std::vector<uint64_t>& starts() const { return starts_; }

private:
    QStringList files_;
    std::vector<uint64_t> starts_;
    uint64_t total_ = 0;
    uint64_t pos_ = 0;
    std::unique_ptr<platform::FileStream> open_;
    size_t openIndex_ = 0;
};

struct Figures {
    double seconds = 0;
    double peakMb = 0;
};

// djpeg -scale 1/8 over `files`, as many processes at once as there are cores.
Figures runDjpeg(const QStringList& files) {
    Figures f;
    // Without djpeg the zero figures come back, and main then skips the ratio because
    // floor.seconds stays 0.
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) return f;
    const int cores = std::max(1, QThread::idealThreadCount());
    // xargs -0 hands each /bin/sh up to 8 names as "$@", with "sh" filling $0, running `cores`
    // shells at once. For example, 500 photos make 63 shells.
    const QStringList args{
        QStringLiteral("-0"),
        QStringLiteral("-P"),
        QString::number(cores),
        QStringLiteral("-n"),
        QStringLiteral("8"),
        QStringLiteral("/bin/sh"),
        QStringLiteral("-c"),
        QStringLiteral("for f; do \"%1\" -scale 1/8 \"$f\" >/dev/null || exit 1; done").arg(djpeg),
        QStringLiteral("sh")};
    // NUL-separated names to match -0, so spaces and newlines in names pass intact.
    QByteArray list;
    for (const QString& file : files) list += QFile::encodeName(file) + '\0';
    QElapsedTimer clock;
    clock.start();
    QProcess xargs;
    xargs.start(QStringLiteral("xargs"), args);
    xargs.write(list);
    xargs.closeWriteChannel();
    xargs.waitForFinished(-1);
    f.seconds = clock.nsecsElapsed() / 1e9;
    rusage usage{};
    // On Linux, RUSAGE_CHILDREN's ru_maxrss is the largest peak of any waited-for descendant so
    // far, in kilobytes. In round two it therefore also covers the round-one children.
    getrusage(RUSAGE_CHILDREN, &usage);
    f.peakMb = usage.ru_maxrss / 1024.0;
    return f;
}

Figures runPlayer(const std::string& storePath, const store::StoreIndex& index,
                  const QStringList& names, const QString& grab) {
    Figures f;
    platform::FileStream file(storePath, platform::FileMode::OpenRead);
    QWidget owner;
    QTimer timerSlide;

    // Shown means: the grid has painted its first picture.
    QElapsedTimer clock;
    bool stopped = false;
    // An application-wide filter that only observes: it returns false, so every paint still
    // happens.
    struct Watch : QObject {
        std::function<void(QObject*)> onPaint;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) onPaint(o);
            return false;
        }
    } watch;
    // The first paint of any object whose parent is a ThumbnailGrid stops the clock once; stopped
    // ignores later paints. Grabbing and closing are queued with a zero timer, so they run from
    // the event loop after the current paint has finished.
    watch.onPaint = [&](QObject* o) {
        if (stopped) return;
        auto* grid = qobject_cast<platform::ThumbnailGrid*>(o ? o->parent() : nullptr);
        if (!grid) return;
        stopped = true;
        f.seconds = clock.nsecsElapsed() / 1e9;
        auto* window = qobject_cast<QDialog*>(grid->window());
        QTimer::singleShot(0, window, [window, grab] {
            if (!grab.isEmpty()) window->grab().save(grab);
            window->reject();
        });
    };
    // The filter is installed before the window opens so that its first paint cannot be missed.
    qApp->installEventFilter(&watch);

    // Peak growth is VmHWM after the run minus VmRSS before it, with the high-water mark reset
    // first. This happens only after the window has closed.
    const long before = bench::statusKb("VmRSS");
    bench::resetPeak();
    clock.start();
    player::showThumbnailWindow(file, index.fileOffsets, names, &timerSlide, &owner);
    qApp->removeEventFilter(&watch);
    f.peakMb = (bench::statusKb("VmHWM") - before) / 1024.0;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // Falls back to offscreen when no platform is named and no X display exists, so the benchmark
    // runs headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QString corpus = qEnvironmentVariable("TW_CORPUS", QStringLiteral("/work/corpus"));
    int count = 500;
    QString grab;
    const QStringList args = app.arguments();
    // Any argument that is not an option becomes the corpus, and the last one wins.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--count") && i + 1 < args.size())
            count = args[++i].toInt();
        else if (args[i] == QLatin1String("--grab") && i + 1 < args.size())
            grab = args[++i];
        else
            corpus = args[i];
    }

    QDir folder(corpus + QStringLiteral("/big-folder"));
    QStringList files =
        folder.entryList({"*.jpg", "*.JPG", "*.jpeg", "*.JPEG"}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::printf("player_thumbs: no JPEGs in %s; nothing measured\n", qPrintable(folder.path()));
        return 0;
    }
    // Keeps the first count names in name order.
    files = files.mid(0, count);
    QStringList paths;
    for (const QString& f : files) paths << folder.filePath(f);

    // The store: a stand-in for the player, then the photos as they are.
    QTemporaryDir temp;
    // The temporary folder, and the store in it, is removed when temp goes out of scope at the end
    // of main.
    const std::string storePath = temp.filePath(QStringLiteral("show.bin")).toStdString();
    store::StoreIndex index;
    try {
        ChainedFiles data(paths);
        std::vector<uint32_t> offsets;
        for (uint64_t s : data.starts()) offsets.push_back(uint32_t(s));
        std::vector<std::string> utf8;
        for (const QString& f : files) utf8.push_back(f.toStdString());
        {
            // The inner scope closes the writer before the file is reopened for reading.
            platform::FileStream target(storePath, platform::FileMode::Create);
            // One mebibyte of a single repeated byte goes ahead of the store, so the store does
            // not begin at offset zero.
            const std::string player(1 << 20, '\x90');
            target.writeBuffer(player.data(), player.size());
            store::appendStore(target, platform::encodeLines(utf8), offsets, data, data.size());
        }
        platform::FileStream file(storePath, platform::FileMode::OpenRead);
        index = store::readStore(file);
    } catch (const std::exception& e) {
        std::printf("player_thumbs: cannot build the store: %s\n", e.what());
        return 0;
    }

    std::printf("photos: %d from %s\n", int(files.size()), qPrintable(folder.path()));
    std::printf("player's own resident size before opening: %.1f MB\n",
                bench::statusKb("VmRSS") / 1024.0);

    // Twice each, warm caches; the better time counts, and the higher peak (the first opening
    // takes its memory from the system, the second reuses what the first gave back).
    Figures floor, player;
    for (int round = 0; round < 2; ++round) {
        const Figures d = runDjpeg(paths);
        const Figures p = runPlayer(storePath, index, files, round == 1 ? grab : QString());
        std::printf(
            "round %d: djpeg -scale 1/8 on %d cores %.2f s (peak %.1f MB); thumbnail window %.2f s "
            "(peak +%.1f MB)\n",
            round + 1, QThread::idealThreadCount(), d.seconds, d.peakMb, p.seconds, p.peakMb);
        // djpeg keeps the whole faster run, while the player keeps its best time and its highest
        // peak separately.
        if (round == 0 || d.seconds < floor.seconds) floor = d;
        if (round == 0 || p.seconds < player.seconds) player.seconds = p.seconds;
        player.peakMb = std::max(player.peakMb, p.peakMb);
    }
    // floor.seconds is 0 only when djpeg was not found.
    if (floor.seconds > 0)
        std::printf("window shown after %.2f s = %.2f x the djpeg floor (target <= 1.3)\n",
                    player.seconds, player.seconds / floor.seconds);
    std::printf("memory above the player's own: %.1f MB (target <= 200)\n", player.peakMb);
    return 0;
}
