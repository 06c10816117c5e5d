#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "platform/grid/ThumbnailGrid.h"
#include "platform/io/CodePage.h"

using platform::ThumbnailGrid;

namespace {

// Stands in for the format table: a few image extensions, compared without case.
bool imageExtension(const QByteArray& name) {
    static const QStringList known = {"jpg", "jpeg", "png", "tif"};
    return known.contains(QFileInfo(QString::fromUtf8(name)).suffix(), Qt::CaseInsensitive);
}

void writeFile(const QString& path, const QByteArray& data = "x") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A loader that paints a picture in a colour chosen by the path, counting its calls.
struct ColourLoader {
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::map<QByteArray, int>> calls =
        std::make_shared<std::map<QByteArray, int>>();

    ThumbnailGrid::Loader loader() const {
        auto m = mutex;
        auto c = calls;
        return [m, c](const QByteArray& path, QSize) {
            {
                std::lock_guard lock(*m);
                ++(*c)[path];
            }
            if (path.contains("bad")) return QImage();
            if (path.contains("throw")) throw std::runtime_error("broken");
            QImage img(400, 300, QImage::Format_ARGB32);
            img.fill(path.contains("/old/") ? Qt::red : Qt::green);
            return img;
        };
    }
    int total() const {
        std::lock_guard lock(*mutex);
        int n = 0;
        for (auto& [p, k] : *calls) n += k;
        return n;
    }
    int callsFor(const QByteArray& path) const {
        std::lock_guard lock(*mutex);
        const auto it = calls->find(path);
        return it == calls->end() ? 0 : it->second;
    }
    int maxPerPath() const {
        std::lock_guard lock(*mutex);
        int n = 0;
        for (auto& [p, k] : *calls) n = std::max(n, k);
        return n;
    }
};

// Holds loads until opened; counts how many started.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> started{0};
    void wait() {
        ++started;
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

bool allSettled(const ThumbnailGrid& grid) {
    for (int i = 0; i < grid.count(); ++i)
        if (grid.thumbState(i) == ThumbnailGrid::ThumbState::Waiting) return false;
    return true;
}

QPoint centreOf(const ThumbnailGrid& grid, int i) { return grid.cellRectInViewport(i).center(); }

std::vector<int> selectionOf(const ThumbnailGrid& grid) {
    std::vector<int> list;
    for (int k = 0; k < grid.multiSelectedImagesCount(); ++k)
        list.push_back(grid.multiSelectedImage(k));
    return list;
}

}  // namespace

class ThumbnailGridTest : public QObject {
    Q_OBJECT

private slots:
    void fillListsImagesOnly_data();
    void fillListsImagesOnly();
    void fillKeepsListingOrderAndPaths();
    void fillOpensNoFile();
    void fillOfMissingFolderIsEmpty();
    void namesThatAreNotUtf8KeepTheirBytes();
    void loadsVisibleThenLookAhead();
    void failedThumbnailIsNotRetried();
    void staleResultsAfterRefillAreDropped_data();
    void staleResultsAfterRefillAreDropped();
    void appendImageFitsAndSelectsNothing();
    void mouseClicksReachSelection();
    void quickSecondCtrlClickTogglesBack();
    void mouseDragSelectsRun();
    void keysMoveSelection();
    void paintsFramesAndBackground();
};

void ThumbnailGridTest::fillListsImagesOnly_data() {
    QTest::addColumn<bool>("withFormatTable");
    QTest::addColumn<QStringList>("expected");
    const QStringList images = {"IMG1.JPG", "img2.jpeg", "a.Png", "x.jpg", "locked.jpg"};
    QTest::newRow("format table") << true << images;
    // With a filter that takes any name the fill's own rules still hold: no hidden files, no
    // folders, no names without extension or ending in a dot, no video clips, no pipes.
    QTest::newRow("any name") << false << (images + QStringList{"notes.txt", "doc.pdf", "doc.ps"});
}

void ThumbnailGridTest::fillListsImagesOnly() {
    QFETCH(bool, withFormatTable);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString d = dir.path();
    for (const char* name :
         {"IMG1.JPG", "img2.jpeg", "a.Png", "noext", "trailing.", "notes.txt", "clip.avi",
          "clip.MPG", "film.mpeg", "doc.pdf", "doc.ps", ".hidden.jpg", "locked.jpg"})
        writeFile(d + "/" + name);
    writeFile(d + "/x.jpg", "this is text, not a picture");
    QVERIFY(QDir(d).mkdir("sub.jpg"));
    writeFile(d + "/sub.jpg/inner.jpg");
    QVERIFY(mkfifo(QFile::encodeName(d + "/pipe.jpg").constData(), 0600) == 0);
    QVERIFY(chmod(QFile::encodeName(d + "/locked.jpg").constData(), 0) == 0);

    ThumbnailGrid grid;
    if (withFormatTable)
        grid.setFileFilter(imageExtension);
    else
        grid.setFileFilter([](const QByteArray&) { return true; });
    grid.fillFromDirectory(QFile::encodeName(d));

    QStringList listed;
    for (int i = 0; i < grid.count(); ++i) {
        listed << grid.imageText(i);
        QCOMPARE(grid.imagePath(i), QFile::encodeName(d + "/" + grid.imageText(i)));
    }
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
    QCOMPARE(selectionOf(grid), std::vector<int>{grid.count() - 1});
    QCOMPARE(grid.selection().anchor(), 0);
}

void ThumbnailGridTest::fillKeepsListingOrderAndPaths() {
    QTemporaryDir dir;
    const QString d = dir.path();
    for (int i = 0; i < 40; ++i) writeFile(d + QString("/p%1.jpg").arg((i * 17) % 40));
    QStringList listingOrder;
    QDirIterator it(d, QDir::Files);
    while (it.hasNext()) listingOrder << it.next().section('/', -1);

    ThumbnailGrid grid;
    grid.setFileFilter(imageExtension);
    QSignalSpy changed(&grid, &ThumbnailGrid::selectionChanged);
    grid.fillFromDirectory(QFile::encodeName(d + "/"));  // a trailing slash is not doubled
    QCOMPARE(grid.count(), 40);
    QStringList gridOrder;
    for (int i = 0; i < grid.count(); ++i) gridOrder << grid.imageText(i);
    QCOMPARE(gridOrder, listingOrder);
    QCOMPARE(grid.imagePath(3), QFile::encodeName(d + "/" + listingOrder[3]));
    QCOMPARE(changed.count(), 1);

    // A second fill appends and again selects the grid's last entry alone.
    grid.fillFromDirectory(QFile::encodeName(d));
    QCOMPARE(grid.count(), 80);
    QCOMPARE(selectionOf(grid), std::vector<int>{79});
    grid.clear();
    QCOMPARE(grid.count(), 0);
    QCOMPARE(grid.multiSelectedImagesCount(), 0);
}

void ThumbnailGridTest::fillOpensNoFile() {
    QTemporaryDir dir;
    const QString d = dir.path();
    for (int i = 0; i < 5; ++i) writeFile(d + QString("/p%1.jpg").arg(i));
    QVERIFY(QDir(d).mkdir("sub"));

    const int fd = inotify_init1(IN_NONBLOCK);
    QVERIFY(fd >= 0);
    QVERIFY(inotify_add_watch(fd, QFile::encodeName(d).constData(), IN_OPEN | IN_ACCESS) >= 0);

    ColourLoader loads;
    ThumbnailGrid grid;
    grid.setFileFilter(imageExtension);
    grid.setLoader(loads.loader());
    grid.fillFromDirectory(QFile::encodeName(d));
    QCOMPARE(grid.count(), 5);

    // Events that name a file inside the folder mean the fill opened or read it.
    alignas(inotify_event) char buffer[8192];
    QStringList touched;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            if (ev->len > 0) touched << QString::fromUtf8(ev->name);
            p += sizeof(inotify_event) + ev->len;
        }
    }
    close(fd);
    QVERIFY2(touched.isEmpty(), qPrintable(touched.join(", ")));
    QCOMPARE(loads.total(), 0);  // thumbnails come later, on demand
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(grid), 20000);
}

void ThumbnailGridTest::fillOfMissingFolderIsEmpty() {
    ThumbnailGrid grid;
    QSignalSpy changed(&grid, &ThumbnailGrid::selectionChanged);
    grid.fillFromDirectory(QFile::encodeName("/nonexistent/folder/for/the/grid"));
    QCOMPARE(grid.count(), 0);
    QCOMPARE(grid.multiSelectedImagesCount(), 0);
    grid.selectAll();
    QCOMPARE(grid.multiSelectedImagesCount(), 0);
    QCOMPARE(changed.count(), 0);
}

// A Latin-1 name from an old disk and bytes that decode as nothing: the path the grid keeps and
// hands to the loader is the listing's bytes; only the text shows a replacement character.
void ThumbnailGridTest::namesThatAreNotUtf8KeepTheirBytes() {
    if (!platform::isUtf8CodePage(platform::systemCodePage()))
        QSKIP("the expected text is that of a UTF-8 or C locale");
    QTemporaryDir dir;
    const QByteArray d = QFile::encodeName(dir.path());
    const struct {
        QByteArray name;
        QString text;
    } cases[] = {
        {"caf\xE9.jpg", QString::fromUtf8("caf\xEF\xBF\xBD.jpg")},
        {"\xFF\xFE.jpg", QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD.jpg")},
        {"caf\xC3\xA9.jpg", QString::fromUtf8("caf\xC3\xA9.jpg")},
        {"line\nbreak.jpg", QStringLiteral("line\nbreak.jpg")},
    };
    for (const auto& c : cases) {
        const int fd = ::open((d + '/' + c.name).constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    ColourLoader loads;
    ThumbnailGrid grid;
    grid.setFileFilter(imageExtension);
    grid.setLoader(loads.loader());
    grid.resize(892, 600);
    grid.fillFromDirectory(d);
    grid.show();
    QCOMPARE(grid.count(), int(std::size(cases)));
    for (const auto& c : cases) {
        int found = -1;
        for (int i = 0; i < grid.count(); ++i)
            if (grid.imagePath(i) == d + '/' + c.name) found = i;
        QVERIFY2(found >= 0, c.name.toHex().constData());
        QCOMPARE(grid.imageText(found), c.text);
    }
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(grid), 20000);
    for (const auto& c : cases) QCOMPARE(loads.callsFor(d + '/' + c.name), 1);
}

void ThumbnailGridTest::loadsVisibleThenLookAhead() {
    QTemporaryDir dir;
    for (int i = 0; i < 100; ++i) writeFile(dir.path() + QString("/p%1.jpg").arg(i));
    ColourLoader loads;
    ThumbnailGrid grid;
    grid.resize(892, 300);  // 5 columns, rows 0 and 1 and a part of row 2 visible: 15 cells
    grid.setFileFilter(imageExtension);
    grid.setLookAhead(10);
    grid.setLoader(loads.loader());
    grid.fillFromDirectory(QFile::encodeName(dir.path()));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const auto [first, last] = std::make_pair(0, grid.indexAt(QPoint(20, 290)));
    QCOMPARE(last, 10);  // row 2 begins at y 280

    QTRY_COMPARE_WITH_TIMEOUT(loads.total(), 15 + 10, 20000);
    // The results reach the grid through the event loop, after the loader calls have counted.
    auto loaded = [&grid] {
        int n = 0;
        for (int i = 0; i < grid.count(); ++i)
            n += grid.thumbState(i) == ThumbnailGrid::ThumbState::Loaded;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(loaded(), 15 + 10, 20000);
    // Whatever the queued events would still start has run before the count.
    QCoreApplication::processEvents();
    grid.waitForLoads();
    QCOMPARE(loads.total(), 15 + 10);
    for (int i = 0; i < grid.count(); ++i)
        QCOMPARE(grid.thumbState(i) == ThumbnailGrid::ThumbState::Loaded, i < 25);
    const QImage thumb = grid.thumbnail(first);
    QVERIFY(thumb.width() <= grid.thumbBox().width() && thumb.height() <= grid.thumbBox().height());
    QCOMPARE(thumb.width(), grid.thumbBox().width());  // 4:3, fitted by width
    QCOMPARE(thumb.format(), QImage::Format_RGB32);

    // Scrolled to the end: the last rows load, and what was loaded stays loaded.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(grid.thumbState(99) == ThumbnailGrid::ThumbState::Loaded, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(loads.total(), 15 + 10 + 15, 20000);
    for (int i = 0; i < 25; ++i) QVERIFY(grid.thumbState(i) == ThumbnailGrid::ThumbState::Loaded);
    QCOMPARE(loads.maxPerPath(), 1);
}

void ThumbnailGridTest::failedThumbnailIsNotRetried() {
    QTemporaryDir dir;
    for (const char* name : {"good.jpg", "bad.jpg", "throw.jpg"})
        writeFile(dir.path() + "/" + name);
    ColourLoader loads;
    ThumbnailGrid grid;
    grid.resize(892, 400);
    grid.setFileFilter(imageExtension);
    grid.setLoader(loads.loader());
    grid.fillFromDirectory(QFile::encodeName(dir.path()));
    grid.show();
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(grid), 20000);
    int failed = 0;
    for (int i = 0; i < grid.count(); ++i) {
        const bool good = grid.imageText(i) == "good.jpg";
        QCOMPARE(grid.thumbState(i),
                 good ? ThumbnailGrid::ThumbState::Loaded : ThumbnailGrid::ThumbState::Failed);
        failed += good ? 0 : 1;
        QCOMPARE(grid.thumbnail(i).isNull(), !good);
    }
    QCOMPARE(failed, 2);
    for (int k = 0; k < 5; ++k) {
        grid.viewport()->repaint();
        grid.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        grid.waitForLoads();
    }
    QCOMPARE(loads.maxPerPath(), 1);
    QCOMPARE(loads.total(), 3);
}

void ThumbnailGridTest::staleResultsAfterRefillAreDropped_data() {
    QTest::addColumn<bool>("finishBeforeRefill");
    // Old loads still running when the grid is refilled: they must not report.
    QTest::newRow("running") << false;
    // Old results already finished and waiting in the event queue: the grid must drop them.
    QTest::newRow("posted") << true;
}

void ThumbnailGridTest::staleResultsAfterRefillAreDropped() {
    QFETCH(bool, finishBeforeRefill);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("old") && QDir(dir.path()).mkdir("new"));
    for (int i = 0; i < 60; ++i) writeFile(dir.path() + QString("/old/p%1.jpg").arg(i));
    for (int i = 0; i < 8; ++i) writeFile(dir.path() + QString("/new/p%1.jpg").arg(i));

    auto gate = std::make_shared<Gate>();
    auto oldDone = std::make_shared<std::atomic<int>>(0);
    ColourLoader colours;
    auto paint = colours.loader();
    ThumbnailGrid grid;
    grid.resize(892, 600);
    grid.setFileFilter(imageExtension);
    grid.setLookAhead(500);
    grid.setLoader([gate, paint, oldDone](const QByteArray& path, QSize box) {
        if (!path.contains("/old/")) return paint(path, box);
        gate->wait();
        QImage image = paint(path, box);
        ++*oldDone;
        return image;
    });
    grid.fillFromDirectory(QFile::encodeName(dir.path() + "/old"));
    grid.show();
    QTRY_COMPARE_WITH_TIMEOUT(gate->started.load(), ThumbnailGrid::kThreadPoolSize,
                              20000);  // every thread held

    QSignalSpy ready(&grid, &ThumbnailGrid::thumbnailReady);
    if (finishBeforeRefill) {
        // Without running the event loop: the results stay queued for the grid, behind a
        // scheduling pass that was already asked for (as a scroll would), so that the new
        // folder's loads are running when the old results are delivered.
        grid.setLookAhead(500);
        gate->release();
        grid.waitForLoads();  // every result handed to the event queue
        QCOMPARE(oldDone->load(), 2 * ThumbnailGrid::kThreadPoolSize);
    }
    grid.clear();
    grid.fillFromDirectory(QFile::encodeName(dir.path() + "/new"));
    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(grid), 20000);
    // Every late result of the old folder delivered before the checks.
    grid.waitForLoads();
    QCoreApplication::sendPostedEvents();

    QCOMPARE(grid.count(), 8);
    for (int i = 0; i < grid.count(); ++i) {
        QCOMPARE(grid.thumbState(i), ThumbnailGrid::ThumbState::Loaded);
        QCOMPARE(grid.thumbnail(i).pixelColor(5, 5), QColor(Qt::green));
    }
    QCOMPARE(ready.count(), 8);
    // Old loads queued behind the ones handed to the pool never started.
    int oldLoads = 0;
    {
        std::lock_guard lock(*colours.mutex);
        for (auto& [p, k] : *colours.calls) oldLoads += p.contains("/old/") ? k : 0;
    }
    QVERIFY2(oldLoads <= 2 * ThumbnailGrid::kThreadPoolSize, qPrintable(QString::number(oldLoads)));
}

void ThumbnailGridTest::appendImageFitsAndSelectsNothing() {
    ThumbnailGrid grid;
    grid.setThumbSize(310, 168);
    grid.setShowText(false);
    QImage big(1200, 300, QImage::Format_RGB32);
    big.fill(Qt::blue);
    QImage small(40, 30, QImage::Format_ARGB32);
    small.fill(QColor(255, 0, 0, 0));  // transparent red: drawn without its transparency
    QCOMPARE(grid.appendImage(big), 0);
    QCOMPARE(grid.appendImage(small, "/x/s.jpg", "s"), 1);
    QCOMPARE(grid.appendImage(QImage()), 2);
    QCOMPARE(grid.count(), 3);
    QCOMPARE(grid.multiSelectedImagesCount(), 0);
    QCOMPARE(grid.thumbBox(), QSize(304, 162));
    QCOMPARE(grid.thumbnail(0).size(), QSize(304, 76));
    QCOMPARE(grid.thumbnail(1).size(), QSize(40, 30));  // not stretched
    QCOMPARE(grid.thumbnail(1).pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(grid.thumbState(2), ThumbnailGrid::ThumbState::Failed);
    QCOMPARE(grid.imagePath(1), QByteArray("/x/s.jpg"));
}

void ThumbnailGridTest::mouseClicksReachSelection() {
    ThumbnailGrid grid;
    grid.resize(892, 625);
    QImage img(100, 80, QImage::Format_RGB32);
    img.fill(Qt::gray);
    for (int i = 0; i < 10; ++i) grid.appendImage(img);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QWidget* vp = grid.viewport();
    QSignalSpy changed(&grid, &ThumbnailGrid::selectionChanged);

    QTest::mouseClick(vp, Qt::LeftButton, {}, centreOf(grid, 2));
    QCOMPARE(selectionOf(grid), std::vector<int>({2}));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, centreOf(grid, 7));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, centreOf(grid, 0));
    QCOMPARE(selectionOf(grid), std::vector<int>({2, 7, 0}));

    // Ctrl+click on a selected one removes it when the button comes up.
    QTest::mousePress(vp, Qt::LeftButton, Qt::ControlModifier, centreOf(grid, 7));
    QCOMPARE(selectionOf(grid), std::vector<int>({2, 7, 0}));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::ControlModifier, centreOf(grid, 7));
    QCOMPARE(selectionOf(grid), std::vector<int>({2, 0}));

    // Shift runs from the anchor (the last click without Shift: entry 7).
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, centreOf(grid, 4));
    QCOMPARE(selectionOf(grid), std::vector<int>({7, 6, 5, 4}));

    // Between cells and with the right button: nothing changes.
    const QRect c0 = grid.cellRectInViewport(0);
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(c0.right() + 6, c0.center().y()));
    QTest::mouseClick(vp, Qt::RightButton, {}, centreOf(grid, 9));
    QCOMPARE(selectionOf(grid), std::vector<int>({7, 6, 5, 4}));

    // A plain click on a selected one leaves it alone on release.
    QTest::mouseClick(vp, Qt::LeftButton, {}, centreOf(grid, 5));
    QCOMPARE(selectionOf(grid), std::vector<int>({5}));
    QCOMPARE(changed.count(), 6);
}

void ThumbnailGridTest::quickSecondCtrlClickTogglesBack() {
    ThumbnailGrid grid;
    grid.resize(892, 625);
    for (int i = 0; i < 10; ++i) grid.appendImage(QImage());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Through the window, as the system delivers them: the second press of a quick pair comes as a
    // double-click event.
    QWindow* window = grid.windowHandle();
    const auto at = [&](int i) { return grid.viewport()->mapTo(&grid, centreOf(grid, i)); };
    QTest::mouseClick(window, Qt::LeftButton, {}, at(2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, at(6));
    QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, at(1));
    QCOMPARE(selectionOf(grid), std::vector<int>({2, 6, 1}));
    // Out on the first release, back in at the end on the second press.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::ControlModifier, at(6));
    QCOMPARE(selectionOf(grid), std::vector<int>({2, 1, 6}));
    // A quick plain double-click leaves the thumbnail alone in the selection.
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(4));
    QCOMPARE(selectionOf(grid), std::vector<int>({4}));
}

void ThumbnailGridTest::mouseDragSelectsRun() {
    ThumbnailGrid grid;
    grid.resize(892, 625);
    for (int i = 0; i < 12; ++i) grid.appendImage(QImage());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QWidget* vp = grid.viewport();
    auto move = [&](int i) {
        QMouseEvent ev(QEvent::MouseMove, centreOf(grid, i), vp->mapToGlobal(centreOf(grid, i)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
    };
    QTest::mousePress(vp, Qt::LeftButton, {}, centreOf(grid, 3));
    move(4);
    move(8);
    QCOMPARE(selectionOf(grid), std::vector<int>({3, 4, 5, 6, 7, 8}));
    move(1);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, centreOf(grid, 1));
    QCOMPARE(selectionOf(grid), std::vector<int>({3, 2, 1}));
}

void ThumbnailGridTest::keysMoveSelection() {
    ThumbnailGrid grid;
    grid.resize(892, 625);  // 5 columns
    for (int i = 0; i < 12; ++i) grid.appendImage(QImage());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTest::keyClick(&grid, Qt::Key_Right);  // nothing current yet: the first
    QCOMPARE(selectionOf(grid), std::vector<int>({0}));
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Right);
    QCOMPARE(selectionOf(grid), std::vector<int>({6}));
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);  // to 11, from the anchor 6
    QCOMPARE(selectionOf(grid), std::vector<int>({6, 7, 8, 9, 10, 11}));
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(selectionOf(grid), std::vector<int>({6, 7, 8, 9, 10, 11, 0}));
    QTest::keyClick(&grid, Qt::Key_Right, Qt::AltModifier);  // not the grid's
    QTest::keyClick(&grid, Qt::Key_End);
    QCOMPARE(selectionOf(grid), std::vector<int>({11}));
    QTest::keyClick(&grid, Qt::Key_Up);
    QTest::keyClick(&grid, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(selectionOf(grid), std::vector<int>({6, 5}));
}

void ThumbnailGridTest::paintsFramesAndBackground() {
    ThumbnailGrid grid;
    grid.resize(892, 625);
    QImage img(100, 80, QImage::Format_RGB32);
    img.fill(Qt::blue);
    grid.appendImage(img, {}, "one.jpg");
    grid.appendImage(img, {}, "two.jpg");
    grid.selectAll();
    grid.deselectAll();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 1));
    const QImage shot = grid.viewport()->grab().toImage();
    const QRect c0 = grid.cellRectInViewport(0);
    const QRect c1 = grid.cellRectInViewport(1);
    QCOMPARE(shot.pixelColor(2, 2), QColor(0x57, 0x57, 0x57));
    QCOMPARE(shot.pixelColor(c0.left(), c0.center().y()), QColor(0x99, 0xa0, 0xa8));
    QCOMPARE(shot.pixelColor(c0.left() + 1, c0.center().y()), QColor(0x57, 0x57, 0x57));
    for (int d = 0; d < 3; ++d)
        QCOMPARE(shot.pixelColor(c1.left() + d, c1.center().y()), QColor(Qt::yellow));
    QCOMPARE(shot.pixelColor(c1.left() + 3, c1.center().y()), QColor(0x57, 0x57, 0x57));
    // Smaller than the cell: drawn at its own size, centred in the picture area.
    const QSize box = grid.thumbBox();
    const QPoint centre(c0.left() + 3 + box.width() / 2, c0.top() + 3 + box.height() / 2);
    QCOMPARE(shot.pixelColor(centre), QColor(Qt::blue));
    QCOMPARE(shot.pixelColor(centre.x() - 52, centre.y()), QColor(0x57, 0x57, 0x57));
}

QTEST_MAIN(ThumbnailGridTest)
#include "ThumbnailGridTest.moc"
