#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

#include "builder/ThumbnailSource.h"
#include "common/LoadGate.h"
#include "imaging/core/Budget.h"
#include "imaging/core/Jpeg.h"
#include "platform/grid/ThumbnailGrid.h"

using platform::ThumbnailGrid;
using platform::ThumbnailLoader;
using platform::ThumbnailResult;

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

QImage green() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image;
}

// A folder of empty files named as given; the loaders below decide what each one "holds".
QByteArray folderOf(const QTemporaryDir& dir, const QStringList& names) {
    for (const QString& name : names) {
        QFile file(dir.path() + "/" + name);
        if (!file.open(QIODevice::WriteOnly)) return {};
    }
    return QFile::encodeName(dir.path());
}

bool allSettled(const ThumbnailGrid& grid) {
    for (int i = 0; i < grid.count(); ++i)
        if (grid.thumbState(i) == ThumbnailGrid::ThumbState::Waiting) return false;
    return true;
}

// A load held in the middle until the test opens the gate, or until it is cancelled.
struct HeldLoad {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> started{0};
    std::atomic<int> cancelled{0};
    std::atomic<int> finished{0};

    // Returns true once the gate opens (the load finishes), false once the token turns true (it
    // stops) or the deadline passes.
    bool hold(const ThumbnailLoader::Cancelled& token) {
        ++started;
        cv.notify_all();
        std::unique_lock lock(m);
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (!open && !token() && std::chrono::steady_clock::now() < until)
            cv.wait_for(lock, std::chrono::milliseconds(5));
        if (open) {
            ++finished;
            return true;
        }
        if (token()) ++cancelled;
        return false;
    }
    void release() {
        {
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

}  // namespace

class ThumbnailLoadsTest : public QObject {
    Q_OBJECT

private slots:
    void passingFailuresRunAgainAloneAndShowTheirPictures();
    void cancelStopsADecodeHeldInTheMiddle_data();
    void cancelStopsADecodeHeldInTheMiddle();
    void budgetBlockedLoadsDoNotStartAfterCancel();
    void budgetWaitOfARealDecodeEndsOnCancel();
};

// A load whose first result asks for a retry (or runs out of memory) is never shown as failed:
// it runs again, alone, and its picture shows. One that keeps asking is failed after a bounded
// number of attempts; one that throws another error is a failed thumbnail, not a crash.
void ThumbnailLoadsTest::passingFailuresRunAgainAloneAndShowTheirPictures() {
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 12; ++i) names << QString("p%1.jpg").arg(i);
    names << "retry-once-a.jpg"
          << "retry-once-b.jpg"
          << "oom-once.jpg"
          << "always-retry.jpg"
          << "throws.jpg";
    const QByteArray folder = folderOf(dir, names);
    QVERIFY(!folder.isEmpty());

    struct Counts {
        std::mutex m;
        std::map<QByteArray, int> calls;
        int active = 0;
        int crowdedRetries = 0;  // attempts after the first that ran beside another load
    };
    auto counts = std::make_shared<Counts>();
    ThumbnailGrid grid;
    grid.resize(900, 700);
    grid.setLookAhead(500);
    grid.setLoader([counts](const QByteArray& path, QSize, const ThumbnailLoader::Cancelled&) {
        int call = 0;
        {
            std::lock_guard lock(counts->m);
            call = ++counts->calls[path];
            ++counts->active;
            if (call > 1 && counts->active > 1) ++counts->crowdedRetries;
        }
        struct Done {
            Counts& c;
            ~Done() {
                std::lock_guard lock(c.m);
                --c.active;
            }
        } done{*counts};
        if (path.endsWith("throws.jpg")) throw std::runtime_error("broken");
        if (path.endsWith("oom-once.jpg") && call == 1) throw std::bad_alloc();
        if (path.endsWith("always-retry.jpg") || (path.contains("retry-once") && call == 1))
            return ThumbnailResult{QImage(), true};
        return ThumbnailResult{green(), false};
    });
    QSignalSpy ready(&grid, &ThumbnailGrid::thumbnailReady);
    grid.fillFromDirectory(folder);
    grid.show();
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(grid), 20000);

    QCOMPARE(grid.count(), names.size());
    QCOMPARE(ready.count(), names.size());  // each reported once, never a failure first
    std::lock_guard lock(counts->m);
    for (int i = 0; i < grid.count(); ++i) {
        const QByteArray path = grid.imagePath(i);
        const bool fails = path.endsWith("always-retry.jpg") || path.endsWith("throws.jpg");
        QCOMPARE(grid.thumbState(i),
                 fails ? ThumbnailGrid::ThumbState::Failed : ThumbnailGrid::ThumbState::Loaded);
        if (!fails) QCOMPARE(grid.thumbnail(i).pixelColor(5, 5), QColor(Qt::green));
        const int expected = path.endsWith("always-retry.jpg") ? common::kLoadAttempts
                             : path.contains("retry-once") || path.endsWith("oom-once.jpg") ? 2
                                                                                            : 1;
        QCOMPARE(counts->calls[path], expected);
    }
    QCOMPARE(counts->crowdedRetries, 0);
}

void ThumbnailLoadsTest::cancelStopsADecodeHeldInTheMiddle_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("another folder") << "refill";
    QTest::newRow("exit") << "stopLoads";
    QTest::newRow("grid destroyed") << "destroy";
}

// Choosing another folder, Exit and the grid's end stop a decode that is running: the held load
// sees its token turn true and ends without finishing, while the gate stays shut.
void ThumbnailLoadsTest::cancelStopsADecodeHeldInTheMiddle() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("old") && QDir(dir.path()).mkdir("new"));
    QStringList oldNames, newNames;
    for (int i = 0; i < 20; ++i) oldNames << QString("old/p%1.jpg").arg(i);
    for (int i = 0; i < 3; ++i) newNames << QString("new/n%1.jpg").arg(i);
    QVERIFY(!folderOf(dir, oldNames + newNames).isEmpty());

    auto held = std::make_shared<HeldLoad>();
    auto grid = std::make_unique<ThumbnailGrid>();
    grid->resize(900, 700);
    grid->setLookAhead(500);
    grid->setLoader([held](const QByteArray& path, QSize, const ThumbnailLoader::Cancelled& c) {
        if (path.contains("/old/"))
            return ThumbnailResult{held->hold(c) ? green() : QImage(), false};
        return ThumbnailResult{green(), false};
    });
    grid->fillFromDirectory(QFile::encodeName(dir.path() + "/old"));
    grid->show();
    QTRY_COMPARE_WITH_TIMEOUT(held->started.load(), ThumbnailGrid::kThreadPoolSize, 20000);

    if (how == "refill") {
        grid->clear();
        grid->fillFromDirectory(QFile::encodeName(dir.path() + "/new"));
        QTRY_VERIFY_WITH_TIMEOUT(allSettled(*grid), 20000);
        grid->waitForLoads();
        QCOMPARE(grid->count(), 3);
        for (int i = 0; i < grid->count(); ++i)
            QCOMPARE(grid->thumbState(i), ThumbnailGrid::ThumbState::Loaded);
    } else if (how == "stopLoads") {
        QVERIFY(grid->stopLoads(20000));
    } else {
        grid.reset();  // returns only once its loads have ended
    }
    QCOMPARE(held->finished.load(), 0);
    QCOMPARE(held->cancelled.load(), ThumbnailGrid::kThreadPoolSize);
    // The old folder's queued loads never started.
    QCOMPARE(held->started.load(), ThumbnailGrid::kThreadPoolSize);
    held->release();
}

// Loads that wait for the shared budget while another holds all of it do not go on to decode
// once cancelled, and the loads still queued do not start.
void ThumbnailLoadsTest::budgetBlockedLoadsDoNotStartAfterCancel() {
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 20; ++i) names << QString("b%1.jpg").arg(i);
    const QByteArray folder = folderOf(dir, names);
    QVERIFY(!folder.isEmpty());

    auto budget = std::make_shared<imaging::MemoryBudget>(100);
    auto waiting = std::make_shared<std::atomic<int>>(0);
    auto decoded = std::make_shared<std::atomic<int>>(0);
    std::optional<imaging::MemoryBudget::Reservation> all = budget->reserve(100);
    ThumbnailGrid grid;
    grid.resize(900, 700);
    grid.setLookAhead(500);
    grid.setLoader([=](const QByteArray&, QSize, const ThumbnailLoader::Cancelled& c) {
        ++*waiting;
        const auto granted = budget->reserve(60, c);
        if (!granted) return ThumbnailResult{};
        ++*decoded;
        return ThumbnailResult{green(), false};
    });
    grid.fillFromDirectory(folder);
    grid.show();
    QTRY_COMPARE_WITH_TIMEOUT(waiting->load(), ThumbnailGrid::kThreadPoolSize, 20000);

    grid.clear();
    grid.waitForLoads();
    all.reset();
    QCOMPARE(decoded->load(), 0);
    QCOMPARE(waiting->load(), ThumbnailGrid::kThreadPoolSize);  // no queued load started
    QCOMPARE(budget->reserved(), uint64_t(0));
}

// The builder's own thumbnail load of a real JPEG waits for a budget that another holds in full,
// and ends, failed but not to be retried, once its token turns true. The token turns true only
// after it was asked many times, which only the budget's wait does for a 16 x 16 picture: a wait
// that the token cannot end would never get there.
void ThumbnailLoadsTest::budgetWaitOfARealDecodeEndsOnCancel() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/photo.jpg";
    {
        imaging::Bitmap picture(16, 16, 3);
        common::MemoryStream out;
        imaging::encodeJpeg(picture, out);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(out.bytes.data()), qint64(out.bytes.size()));
    }
    // A free budget: the picture loads.
    imaging::MemoryBudget budget(1 << 20);
    const ThumbnailResult free =
        builder::readThumbnail(QFile::encodeName(path), QSize(8, 8), true, &budget, {});
    QVERIFY(!free.image.isNull());

    const imaging::MemoryBudget::Reservation all = budget.reserve(budget.capacity());
    std::atomic<int> asked{0};
    std::atomic<bool> cancel{false};
    auto load = std::async(std::launch::async, [&] {
        return builder::readThumbnail(QFile::encodeName(path), QSize(8, 8), true, &budget, [&] {
            ++asked;
            return cancel.load();
        });
    });
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (asked.load() < 20 && std::chrono::steady_clock::now() < until)
        load.wait_for(std::chrono::milliseconds(5));
    QVERIFY2(asked.load() >= 20, "the load never waited for the budget");
    cancel = true;
    QCOMPARE(load.wait_for(kDeadline), std::future_status::ready);
    const ThumbnailResult stopped = load.get();
    QVERIFY(stopped.image.isNull());
    QVERIFY(!stopped.retry);
    QCOMPARE(budget.reserved(), budget.capacity());  // it took nothing
}

QTEST_MAIN(ThumbnailLoadsTest)
#include "ThumbnailLoadsTest.moc"
