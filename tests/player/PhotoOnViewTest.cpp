// Caption, name label, "Select This Photo", the marks and the zoom belong to the photo on view.
// A step's photo is decoded off the user-interface thread, held here by a gate: each action is
// tried before the key, in the gap between the key and the photo's arrival, and after it.

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/player/BrowserSupport.h"

using player::SlideShowState;
using player::TfrmBrowser;

namespace {

enum class Moment { BeforeKey, InGap, AfterArrival };
enum class Action { BoxClick, ZoomClick, SlideTick, ThumbnailWindow, Escape };

void press(QWidget* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
}

// Caption, label and box describe photo `index` of `list` with mark `marked`.
bool describes(const TfrmBrowser& w, const std::vector<showfile::Photo>& list, int index,
               bool marked) {
    const QString name = list[size_t(index)].name;
    return w.windowTitle().endsWith(
               QStringLiteral("(%1 of %2) File: %3").arg(index + 1).arg(list.size()).arg(name)) &&
           w.lblFileName->toolTip() == name && w.chkSelectPhoto->isChecked() == marked;
}

}  // namespace

Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Action)

class PhotoOnViewTest : public QObject, public BrowserFixture {
    Q_OBJECT

private slots:
    // Photo 0 unmarked is on view, photo 1 is marked; the slideshow box is checked with an
    // interval no real timer reaches, and transitions run on a clock the test moves.
    void actionsFollowThePhotoOnView_data() {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("photo");          // on view at the end
        QTest::addColumn<QStringList>("marks");  // at the end
        QTest::addColumn<bool>("zoomed");        // the photo on view shown beyond its fit
        QTest::addColumn<bool>("closed");
        QTest::addColumn<SlideShowState>("slideshow");
        using M = Moment;
        using A = Action;
        const QStringList unchanged{"0", "1", "0", "0"};
        const auto run = SlideShowState::Running, halted = SlideShowState::Halted;
        // The box marks the photo it shows: photo 0 before the key and in the gap.
        QTest::newRow("box, before the key")
            << M::BeforeKey << A::BoxClick << 1 << QStringList{"1", "1", "0", "0"} << false << false
            << run;
        QTest::newRow("box, in the gap")
            << M::InGap << A::BoxClick << 1 << QStringList{"1", "1", "0", "0"} << false << false
            << run;
        QTest::newRow("box, after arrival")
            << M::AfterArrival << A::BoxClick << 1 << QStringList{"0", "0", "0", "0"} << false
            << false << run;
        // A zoom zooms the photo on view; the next photo comes in fitted.
        QTest::newRow("zoom, before the key")
            << M::BeforeKey << A::ZoomClick << 1 << unchanged << false << false << run;
        QTest::newRow("zoom, in the gap")
            << M::InGap << A::ZoomClick << 1 << unchanged << false << false << run;
        QTest::newRow("zoom, after arrival")
            << M::AfterArrival << A::ZoomClick << 1 << unchanged << true << false << run;
        // A tick steps on from the photo asked for: photo 2 in every case.
        QTest::newRow("tick, before the key")
            << M::BeforeKey << A::SlideTick << 2 << unchanged << false << false << run;
        QTest::newRow("tick, in the gap")
            << M::InGap << A::SlideTick << 2 << unchanged << false << false << run;
        QTest::newRow("tick, after arrival")
            << M::AfterArrival << A::SlideTick << 2 << unchanged << false << false << run;
        // The thumbnail window halts the slideshow; the photo still arrives behind it.
        QTest::newRow("thumbnails, before the key")
            << M::BeforeKey << A::ThumbnailWindow << 1 << unchanged << false << false << halted;
        QTest::newRow("thumbnails, in the gap")
            << M::InGap << A::ThumbnailWindow << 1 << unchanged << false << false << halted;
        QTest::newRow("thumbnails, after arrival")
            << M::AfterArrival << A::ThumbnailWindow << 1 << unchanged << false << false << halted;
        // Esc ends the player: a photo still on its way never arrives.
        QTest::newRow("Esc, before the key")
            << M::BeforeKey << A::Escape << 0 << unchanged << false << true << run;
        QTest::newRow("Esc, in the gap")
            << M::InGap << A::Escape << 0 << unchanged << false << true << run;
        QTest::newRow("Esc, after arrival")
            << M::AfterArrival << A::Escape << 1 << unchanged << false << true << run;
    }
    void actionsFollowThePhotoOnView() {
        QFETCH(Moment, moment);
        QFETCH(Action, action);
        QFETCH(int, photo);
        QFETCH(QStringList, marks);
        QFETCH(bool, zoomed);
        QFETCH(bool, closed);
        QFETCH(SlideShowState, slideshow);

        auto list = showfile::photos(4);
        for (auto& p : list) p = {p.name, 1200, 900, p.colour};  // one fit zoom for all
        auto w = openShown(showfile::make(list));
        QVERIFY(w);
        qint64 now = 1000 * 1000;  // past every transition begun on the real clock
        w->ieMain->setClock([&now] { return now; });
        w->FileNamesSelected[1] = QStringLiteral("1");
        w->timerSlide->setInterval(3600 * 1000);
        w->chkRunSlideShow->click();
        const double fitZoom = w->ieMain->zoom();
        QVERIFY(fitZoom < 100);
        QVERIFY(describes(*w, list, 0, false));

        DecodeGate gate(w->decoder(), DecodeGate::before(DecodeGate::Kind::Fit));
        const auto act = [&] {
            switch (action) {
                case Action::BoxClick:
                    QTest::mouseClick(w->chkSelectPhoto, Qt::LeftButton);
                    break;
                case Action::ZoomClick:
                    QTest::mouseClick(w->ieMain->viewport(), Qt::LeftButton, {},
                                      w->ieMain->viewport()->rect().center());
                    break;
                case Action::SlideTick:
                    QVERIFY(
                        QMetaObject::invokeMethod(w->timerSlide, "timeout", Qt::DirectConnection));
                    break;
                case Action::ThumbnailWindow: {
                    auto shown = testing_support::answerNextModal([](QWidget* m) { m->close(); });
                    QTest::mouseClick(w->btnThumbnailView, Qt::LeftButton);
                    QCOMPARE(shown->count, 1);
                    break;
                }
                case Action::Escape:
                    press(w->ieMain, Qt::Key_Escape);
                    break;
            }
        };
        // Opens the gate and waits until the photos asked for are on view, their transitions
        // played to the end on the test's clock.
        const auto arrive = [&] {
            gate.open();
            QVERIFY(settled(*w));
            now += 1000;
            QTRY_VERIFY_WITH_TIMEOUT(!w->ieMain->isTransitionRunning(), 20000);
        };

        if (moment == Moment::BeforeKey) act();
        if (!(moment == Moment::BeforeKey && action == Action::Escape)) {
            press(w->ieMain, Qt::Key_Right);
        }
        if (moment == Moment::InGap) {
            QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, 20000);
            QCOMPARE(w->shownIndex(), 0);
            act();
            // In the gap everything still describes photo 0, whose mark the box shows.
            QCOMPARE(w->shownIndex(), 0);
            QVERIFY(describes(*w, list, 0, w->FileNamesSelected[0] == QLatin1String("1")));
            if (action == Action::ZoomClick)
                QCOMPARE(w->ieMain->zoom(), platform::ZoomState::zoomInStep(fitZoom));
        }
        arrive();
        if (moment == Moment::AfterArrival) {
            QCOMPARE(w->shownIndex(), 1);
            act();
            arrive();
        }

        QCOMPARE(w->shownIndex(), photo);
        QVERIFY(holds(*w, list[size_t(photo)]));
        QCOMPARE(w->FileNamesSelected, marks);
        QVERIFY2(describes(*w, list, photo, marks[photo] == QLatin1String("1")),
                 qPrintable(w->windowTitle()));
        QCOMPARE(w->ieMain->zoom() > fitZoom, zoomed);
        QCOMPARE(!w->isVisible(), closed);
        if (!closed) QCOMPARE(w->slideShowState(), slideshow);
    }
};

QObject* makePhotoOnViewTest() { return new PhotoOnViewTest; }

#include "PhotoOnViewTest.moc"
