// The player's decode scheduling: steps that come faster than photos decode land on the photo
// the steps point to, with a bounded number of decodes. Decodes are held back by a gate, so
// "faster" never depends on the machine's speed.

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QTest>
#include <atomic>
#include <fstream>
#include <new>
#include <string>

#include "HostileFiles.h"
#include "tests/player/BrowserSupport.h"

using player::DecodeScheduler;
using Kind = DecodeScheduler::Kind;
using Stage = DecodeScheduler::Stage;

namespace {

// Photos larger than the view, so that each is shown from a reduced decode and then decoded in
// full.
std::vector<showfile::Photo> largePhotos(int count) {
    auto list = showfile::photos(count);
    for (int i = 0; i < count; ++i) {
        list[i].width = 1600 + 8 * i;
        list[i].height = 1200 + 8 * i;
    }
    return list;
}

// The peak resident size since the last reset (kB).
long residentPeakKb() {
    long kb = -1;
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) kb = std::stol(line.substr(6));
    }
    return kb;
}

// Starts a new peak at the present resident size, and returns it.
long resetResidentPeakKb() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return residentPeakKb();
}

// A held key's repeat, as the window system delivers it.
void repeat(QWidget* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(target, &down);
}

}  // namespace

class DecodeSchedulingTest : public QObject, public BrowserFixture {
    Q_OBJECT

private slots:
    // Every decode is held while the keys come: the first step's decode waits at the gate and
    // is not superseded; once the gate opens it finishes and shows, then the photo the keys
    // point to is decoded. Nothing queues behind it, and nothing is decoded for zooming in.
    void heldKeyKeepsTheViewMoving_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("first");  // the photo the first press asked for
        QTest::addColumn<int>("photo");  // the one the last press asked for
        QTest::addColumn<int>("fits");   // decodes in all
        QTest::newRow("Right once") << int(Qt::Key_Right) << 1 << 1 << 1 << 1;
        QTest::newRow("Right 20 times, around the end") << int(Qt::Key_Right) << 20 << 1 << 2 << 2;
        QTest::newRow("Left 9 times, around the start") << int(Qt::Key_Left) << 9 << 5 << 3 << 2;
        QTest::newRow("Down 5 times: one photo asked for") << int(Qt::Key_Down) << 5 << 5 << 5 << 1;
    }
    void heldKeyKeepsTheViewMoving() {
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(int, first);
        QFETCH(int, photo);
        QFETCH(int, fits);
        const auto list = largePhotos(6);
        auto w = openShown(showfile::make(list));
        QVERIFY(w);
        QCOMPARE(w->shownIndex(), 0);
        DecodeScheduler& decoder = w->decoder();
        const int fitsBefore = decoder.decodesStarted(Kind::Fit);
        const int fullsBefore = decoder.decodesStarted(Kind::Full);
        std::vector<int> arrivals;
        QObject::connect(w->ieMain, &platform::PhotoView::viewChange, w.get(), [&](int) {
            if (arrivals.empty() || arrivals.back() != w->shownIndex())
                arrivals.push_back(w->shownIndex());
        });
        {
            DecodeGate gate(decoder);
            repeat(w->ieMain, key);
            QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, 20000);
            for (int k = 1; k < presses; ++k) repeat(w->ieMain, key);
            QCOMPARE(w->ImageIndex, photo);
            QCOMPARE(w->shownIndex(), 0);  // nothing decoded yet
        }
        QVERIFY(settled(*w));
        QCOMPARE(w->shownIndex(), photo);
        QVERIFY(holds(*w, list[photo]));
        QVERIFY(w->ieMain->image().width() < list[photo].width);  // the fit decode only
        QVERIFY(w->windowTitle().endsWith(
            QStringLiteral("(%1 of 6) File: %2").arg(photo + 1).arg(list[photo].name)));
        QCOMPARE(arrivals.front(), first);
        QCOMPARE(arrivals.back(), photo);
        QCOMPARE(decoder.decodesStarted(Kind::Fit) - fitsBefore, fits);
        QCOMPARE(decoder.decodesStarted(Kind::Full) - fullsBefore, 0);
    }

    // A zoom beyond what the fit decode holds asks for a larger decode of the photo on view. A
    // step stops it: held before it starts, it never starts; held while it runs, it stops at its
    // next check (the running decode is given the step's cancel). It never lands on the new photo.
    void stepStopsADetailDecode_data() {
        QTest::addColumn<bool>("running");
        QTest::newRow("held before it starts") << false;
        QTest::newRow("held while it runs") << true;
    }
    void stepStopsADetailDecode() {
        QFETCH(bool, running);
        const auto list = largePhotos(3);
        auto w = openShown(showfile::make(list));
        QVERIFY(w);
        DecodeScheduler& decoder = w->decoder();
        const int fulls = decoder.decodesStarted(Kind::Full);
        const int stopped = decoder.decodesStopped();
        {
            // While it runs: at its third check, past the start, between batches of scanlines.
            DecodeGate gate(decoder, [running, checks = 0](Kind kind, int, Stage stage) mutable {
                if (kind != Kind::Full) return false;
                if (!running) return stage == Stage::Before;
                return stage == Stage::Running && ++checks == 3;
            });
            w->ieMain->setZoom(100);
            QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, 20000);
            QVERIFY(w->ieMain->image().width() < list[0].width);  // the fit decode stays meanwhile
            w->imgNextClick();
        }
        QVERIFY(settled(*w));
        QCOMPARE(w->shownIndex(), 1);
        QVERIFY(holds(*w, list[1]));
        QVERIFY(w->ieMain->image().width() < list[1].width);
        QCOMPARE(decoder.decodesStarted(Kind::Full) - fulls, running ? 1 : 0);
        QCOMPARE(decoder.decodesStopped() - stopped, running ? 1 : 0);
    }

    // A job that throws (out of memory while reading or decoding) passes the barrier: the error
    // is reported, the step still ends on its photo (as a failed one), the scheduler is not left
    // marked running, and the next request decodes.
    void anErrorInAJobIsReportedAndTheSchedulerGoesOn() {
        const auto list = showfile::photos(1);
        const std::string bytes = std::string(12, '\0') + showfile::jpeg(list[0]);
        std::atomic<int> reads{0};
        DecodeScheduler decoder([&](DecodeScheduler::Range) -> std::string {
            if (++reads == 1) throw std::bad_alloc();
            return bytes;
        });
        std::vector<std::string> errors;
        std::vector<QSize> arrived;
        decoder.setHandlers([&](int, imaging::Bitmap bitmap,
                                QSize) { arrived.push_back(QSize(bitmap.width, bitmap.height)); },
                            {}, [&](const std::string& message) { errors.push_back(message); });
        decoder.request(0, {}, QSize(800, 600));
        QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), size_t(1), 20000);
        QCOMPARE(errors, std::vector<std::string>{"Out of memory"});
        QCOMPARE(arrived[0], QSize(1, 1));  // the failed-load picture
        QVERIFY(decoder.idle());
        decoder.request(0, {}, QSize(800, 600));
        QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), size_t(2), 20000);
        QCOMPARE(arrived[1], QSize(list[0].width, list[0].height));
        QCOMPARE(errors.size(), size_t(1));
    }

    // A photo whose header claims far more than its data holds costs what the decode budget
    // allows and shows as a failed photo does; the steps go on past it.
    void hostilePhotoShowsAsFailed() {
        const auto list = showfile::photos(3);
        const std::vector<uint8_t> bomb = imaging::hostile::progressiveJpeg(16384, 16384);
        // Photo 1 replaced by the bomb: the store is written again around it.
        std::vector<std::string> jpegs = {showfile::jpeg(list[0]),
                                          std::string(bomb.begin(), bomb.end()),
                                          showfile::jpeg(list[2])};
        auto w = openShown(showfile::make(list, 3000, jpegs));
        QVERIFY(w);
        const long before = resetResidentPeakKb();
        w->imgNextClick();
        QVERIFY(settled(*w));
        QCOMPARE(w->shownIndex(), 1);
        QCOMPARE(w->ieMain->imageSize(), QSize(1, 1));  // the failed-load picture
        QVERIFY(w->windowTitle().endsWith(list[1].name));
        QVERIFY2(residentPeakKb() - before < 256 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 kB").arg(residentPeakKb() - before)));
        w->imgNextClick();
        QVERIFY(settled(*w));
        QCOMPARE(w->shownIndex(), 2);
        QVERIFY(holds(*w, list[2]));
    }

    // Steps that each wait for their photo show every photo in turn, caption, box and
    // transition included.
    void slowStepsShowEveryPhoto() {
        const auto list = largePhotos(4);
        auto w = openShown(showfile::make(list));
        QVERIFY(w);
        w->FileNamesSelected[2] = QStringLiteral("1");
        for (int photo : {1, 2, 3, 0}) {
            repeat(w->ieMain, Qt::Key_Right);
            QVERIFY(settled(*w));
            QCOMPARE(w->shownIndex(), photo);
            QVERIFY(holds(*w, list[photo]));
            QVERIFY(w->windowTitle().endsWith(list[photo].name));
            QCOMPARE(w->chkSelectPhoto->isChecked(), photo == 2);
            QVERIFY(w->lastEffect() >= 1);
        }
    }
};

QObject* makeDecodeSchedulingTest() { return new DecodeSchedulingTest; }

#include "DecodeSchedulingTest.moc"
