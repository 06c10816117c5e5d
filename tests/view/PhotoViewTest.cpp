#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "imaging/core/Resample.h"
#include "platform/view/BitmapImage.h"
#include "platform/view/PhotoView.h"

using platform::PhotoView;

namespace {

QImage solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A picture with detail everywhere, so that the resampling filter shows in every pixel.
QImage pattern(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x / 3 + y / 3) % 2) * 255));
    return image;
}

int maxDifference(const QImage& a, const QImage& b) {
    int diff = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            diff = std::max({diff, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return diff;
}

// A view of a fixed size on screen, with a clock the test moves.
struct Fixture {
    PhotoView view;
    qint64 now = 0;
    explicit Fixture(QSize size = {800, 600}) {
        view.resize(size);
        view.setClock([this] { return now; });
        view.show();
    }
};

}  // namespace

class PhotoViewTest : public QObject {
    Q_OBJECT

private slots:
    void fitsLargerPhotosAndCentresSmallerOnes();
    void clickZoomSteps();
    void wheelDoesNothingWhenDisabled();
    void rectangleZoom();
    void drawsTheZoomWithLanczos3();
    void reducedDecodeStandsForTheFullPhoto();
    void refineKeepsTheSharpPictureUntilItsOwnIsReady();
    void detailIsAskedForOnlyBeyondThePictureHeld();
    void viewChangeIsSynchronous();
    void pressGivesFocusAndEventsReachTheForm();
    void transitionFollowsElapsedTime();
    void newTransitionEndsThePlayingOne();
    void resizeEndsTransitionAndFitsAgain();
    void transitionFromAZoomedView();
    void nothingPlaysWithoutSizeOrPreparation();
};

void PhotoViewTest::fitsLargerPhotosAndCentresSmallerOnes() {
    Fixture f;
    f.view.setBackground(QColor(0x50, 0x50, 0x50));
    f.view.setImage(solid({400, 300}, Qt::red));
    QCOMPARE(f.view.zoom(), 100.0);
    QImage shown = f.view.renderView();
    QCOMPARE(shown.size(), QSize(800, 600));
    QCOMPARE(shown.pixel(200, 150), qRgb(255, 0, 0));
    QCOMPARE(shown.pixel(599, 449), qRgb(255, 0, 0));
    QCOMPARE(shown.pixel(199, 150), qRgb(0x50, 0x50, 0x50));
    QCOMPARE(shown.pixel(600, 449), qRgb(0x50, 0x50, 0x50));

    f.view.setImage(solid({3200, 1200}, Qt::blue));
    QCOMPARE(f.view.zoom(), 25.0);
    QVERIFY(!f.view.horizontalScrollBar()->isVisible());
    QVERIFY(!f.view.verticalScrollBar()->isVisible());
    shown = f.view.renderView();
    QCOMPARE(shown.pixel(0, 150), qRgb(0, 0, 255));
    QCOMPARE(shown.pixel(799, 449), qRgb(0, 0, 255));
    QCOMPARE(shown.pixel(400, 149), qRgb(0x50, 0x50, 0x50));

    f.view.clear();
    QVERIFY(!f.view.hasImage());
    QCOMPARE(f.view.renderView().pixel(400, 300), qRgb(0x50, 0x50, 0x50));
}

void PhotoViewTest::clickZoomSteps() {
    Fixture f;
    f.view.setImage(pattern({1600, 1200}));
    QCOMPARE(f.view.zoom(), 50.0);
    const QPoint mouse(300, 250);
    const QPointF photoPoint = f.view.zoomState().viewToPhoto(mouse);
    auto click = [&](Qt::MouseButton button, double expected) {
        QTest::mouseClick(f.view.viewport(), button, {}, mouse);
        QCOMPARE(f.view.zoom(), expected);
        const QPointF under = f.view.zoomState().viewToPhoto(mouse);
        QVERIFY2(
            std::abs(under.x() - photoPoint.x()) <= 2 && std::abs(under.y() - photoPoint.y()) <= 2,
            qPrintable(QString("zoom %1: %2,%3").arg(expected).arg(under.x()).arg(under.y())));
        const bool larger = f.view.zoom() > 50.0;
        QCOMPARE(f.view.horizontalScrollBar()->isVisible(), larger);
        QCOMPARE(f.view.verticalScrollBar()->isVisible(), larger);
    };
    click(Qt::LeftButton, 75);
    click(Qt::LeftButton, 100);
    click(Qt::LeftButton, 200);
    click(Qt::RightButton, 100);
    click(Qt::RightButton, 75);
    click(Qt::MiddleButton, 75);
    click(Qt::RightButton, 50);

    // A click on the background beside a small photo does nothing.
    f.view.setImage(solid({100, 100}, Qt::green));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(f.view.zoom(), 100.0);
}

void PhotoViewTest::wheelDoesNothingWhenDisabled() {
    Fixture f;
    f.view.setImage(pattern({1600, 1200}));
    f.view.setZoom(200);
    const QPoint scroll = f.view.scrollPosition();
    QSignalSpy changes(&f.view, &PhotoView::viewChange);
    auto turn = [&] {
        QWheelEvent wheel(QPointF(400, 300), f.view.viewport()->mapToGlobal(QPointF(400, 300)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.view.viewport(), &wheel);
    };
    f.view.setWheelEnabled(false);
    turn();
    QCOMPARE(f.view.zoom(), 200.0);
    QCOMPARE(f.view.scrollPosition(), scroll);
    QCOMPARE(changes.count(), 0);

    f.view.setWheelEnabled(true);  // the same turn scrolls when the wheel is on
    turn();
    QVERIFY(f.view.scrollPosition() != scroll);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), int(PhotoView::ChangeScroll));
}

void PhotoViewTest::rectangleZoom() {
    Fixture f;
    f.view.setImage(pattern({1600, 1200}));
    QCOMPARE(f.view.zoom(), 50.0);
    // View (100,100)-(300,250) is photo (200,200)-(600,500): 400 x 300.
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(f.view.viewport(), QPoint(200, 180));
    QTest::mouseMove(f.view.viewport(), QPoint(300, 250));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, QPoint(300, 250));
    const QSize room = f.view.zoomState().viewport();
    QCOMPARE(f.view.zoom(), 100.0 * std::min(room.width() / 400.0, room.height() / 300.0));
    const QPointF middle = f.view.zoomState().photoToView(QPointF(400, 350));
    QVERIFY(std::abs(middle.x() - room.width() / 2.0) <= 1);
    QVERIFY(std::abs(middle.y() - room.height() / 2.0) <= 1);

    // Under 2 photo pixels wide: ignored.
    f.view.setZoom(400);
    const QPoint scroll = f.view.scrollPosition();
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(f.view.viewport(), QPoint(104, 160));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, QPoint(104, 160));
    QCOMPARE(f.view.zoom(), 400.0);
    QCOMPARE(f.view.scrollPosition(), scroll);
}

void PhotoViewTest::drawsTheZoomWithLanczos3() {
    Fixture f({300, 200});
    const QImage photo = pattern({640, 480});
    f.view.setImage(photo);
    QTRY_VERIFY_WITH_TIMEOUT(f.view.isPictureFinal(), 20000);
    const QSize zoomed = f.view.zoomState().zoomedSize();
    QCOMPARE(zoomed, QSize(267, 200));
    const QImage expected = platform::toQImage(imaging::resample(
        platform::toBitmap(photo), zoomed.width(), zoomed.height(), imaging::Filter::Lanczos3));
    const QImage shown = f.view.renderView().copy(QRect(f.view.zoomState().origin(), zoomed));
    QCOMPARE(maxDifference(shown, expected), 0);

    // After a click zoom the quick picture is replaced by the Lanczos one of the visible part.
    QSignalSpy ready(&f.view, &PhotoView::pictureReady);
    f.view.zoomAt(QPoint(150, 100), true);
    QTRY_VERIFY_WITH_TIMEOUT(f.view.isPictureFinal(), 20000);
    QVERIFY(ready.count() >= 1);
    const QImage full = platform::toQImage(
        imaging::resample(platform::toBitmap(photo), f.view.zoomState().zoomedSize().width(),
                          f.view.zoomState().zoomedSize().height(), imaging::Filter::Lanczos3));
    const QRect visible = f.view.zoomState().visibleZoomedRect();
    // The visible part is cut from the photo before resampling: the middle matches closely.
    const QRect inner = visible.adjusted(20, 20, -20, -20);
    const QImage shownInner =
        f.view.renderView().copy(inner.translated(f.view.zoomState().origin()));
    QVERIFY(maxDifference(shownInner, full.copy(inner)) <= 8);
}

void PhotoViewTest::reducedDecodeStandsForTheFullPhoto() {
    Fixture f({400, 300});
    // A quarter-size decode of a 1600 x 1200 photo: left half red, right half blue.
    QImage reduced = solid({400, 300}, Qt::red);
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x) reduced.setPixel(x, y, qRgb(0, 0, 255));
    f.view.setBitmap(platform::toBitmap(reduced), QSize(1600, 1200));
    QCOMPARE(f.view.imageSize(), QSize(1600, 1200));
    QCOMPARE(f.view.zoom(), 25.0);
    QTRY_VERIFY_WITH_TIMEOUT(f.view.isPictureFinal(), 20000);
    QCOMPARE(f.view.renderView().pixel(100, 150), qRgb(255, 0, 0));

    f.view.zoomAt(QPoint(300, 150), true);  // 33 %: photo pixel 1200 stays under x 300
    QCOMPARE(f.view.zoom(), 33.0);
    QVERIFY(std::abs(f.view.zoomState().viewToPhoto(QPoint(300, 150)).x() - 1200) <= 4);
    QTRY_VERIFY_WITH_TIMEOUT(f.view.isPictureFinal(), 20000);
    const QPointF border = f.view.zoomState().photoToView(QPointF(800, 600));
    QCOMPARE(f.view.renderView().pixel(int(border.x()) - 6, 150), qRgb(255, 0, 0));
    QCOMPARE(f.view.renderView().pixel(int(border.x()) + 6, 150), qRgb(0, 0, 255));

    // The full decode arrives: same view, more detail, no notification. The picture on screen
    // stays until the new one's rescale for this view is ready.
    QSignalSpy changes(&f.view, &PhotoView::viewChange);
    const QPoint scroll = f.view.scrollPosition();
    const QImage before = f.view.renderView();
    f.view.refineBitmap(platform::toBitmap(solid({1600, 1200}, Qt::green)));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(f.view.zoom(), 33.0);
    QCOMPARE(f.view.scrollPosition(), scroll);
    QCOMPARE(f.view.renderView(), before);
    QTRY_VERIFY_WITH_TIMEOUT(f.view.isPictureFinal(), 20000);
    QCOMPARE(f.view.renderView().pixel(200, 150), qRgb(0, 255, 0));
    // A picture no larger than the one held is no refinement.
    f.view.refineBitmap(platform::toBitmap(solid({800, 600}, Qt::red)));
    QCOMPARE(f.view.image().width(), 1600);
}

// Never a worse picture after a better one: a sharper decode of a detailed photo shows first as
// the Lanczos rescale of the softer one, never as a nearest-neighbour picture of itself.
void PhotoViewTest::refineKeepsTheSharpPictureUntilItsOwnIsReady() {
    Fixture f({300, 200});
    const QImage photo = pattern({1200, 800});
    const QImage reduced = platform::toQImage(
        imaging::resample(platform::toBitmap(photo), 600, 400, imaging::Filter::Lanczos3));
    f.view.setBitmap(platform::toBitmap(reduced), photo.size());
    f.view.setZoom(33);
    QTRY_VERIFY_WITH_TIMEOUT(f.view.isPictureFinal(), 20000);
    const QImage soft = f.view.renderView();
    f.view.refineBitmap(platform::toBitmap(photo));
    QCOMPARE(maxDifference(f.view.renderView(), soft), 0);
    QVERIFY(!f.view.isPictureFinal());
    QTRY_VERIFY_WITH_TIMEOUT(f.view.isPictureFinal(), 20000);
    const QRect visible = f.view.zoomState().visibleZoomedRect();
    const QSize zoomed = f.view.zoomState().zoomedSize();
    const QImage sharp = platform::toQImage(imaging::resample(
        platform::toBitmap(photo), zoomed.width(), zoomed.height(), imaging::Filter::Lanczos3));
    const QRect inner = visible.adjusted(20, 20, -20, -20);
    const QImage shown = f.view.renderView().copy(inner.translated(f.view.zoomState().origin()));
    QVERIFY(maxDifference(shown, sharp.copy(inner)) <= 8);
    QVERIFY(maxDifference(f.view.renderView(), soft) > 8);
}

// The view asks for a larger decode only when its zoom shows the photo larger than the picture
// held, once per larger scale, and never once it holds the photo in full.
void PhotoViewTest::detailIsAskedForOnlyBeyondThePictureHeld() {
    Fixture f({400, 300});
    QSignalSpy asked(&f.view, &PhotoView::detailWanted);
    f.view.setBitmap(platform::toBitmap(solid({400, 300}, Qt::red)), QSize(1600, 1200));
    QCOMPARE(asked.count(), 0);  // fitted: the picture held is enough
    struct Step {
        double zoom;
        int asks;          // in all, after the step
        double lastScale;  // of the last ask
    };
    const Step steps[] = {
        {33, 1, 0.33}, {50, 2, 0.5}, {25, 2, 0.5},  // back to the fit: nothing
        {33, 2, 0.5},                               // less than asked for already
        {200, 3, 1.0},                              // beyond 100 %: the full photo
        {300, 3, 1.0},
    };
    for (const Step& s : steps) {
        f.view.setZoom(s.zoom);
        QCOMPARE(asked.count(), s.asks);
        QVERIFY(std::abs(asked.last().at(0).toDouble() - s.lastScale) < 0.01);
    }
    f.view.refineBitmap(platform::toBitmap(solid({1600, 1200}, Qt::red)));
    f.view.setZoom(400);
    QCOMPARE(asked.count(), 3);
    // A new photo starts over.
    f.view.setBitmap(platform::toBitmap(solid({400, 300}, Qt::red)), QSize(1600, 1200));
    f.view.setZoom(33);
    QCOMPARE(asked.count(), 4);
}

void PhotoViewTest::viewChangeIsSynchronous() {
    Fixture f;
    QSignalSpy changes(&f.view, &PhotoView::viewChange);
    f.view.setImage(pattern({1600, 1200}));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.takeFirst().at(0).toInt(), int(PhotoView::ChangeView));

    f.view.zoomAt(QPoint(300, 250), true);  // a zoom about a point also moves the shown part
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(0).at(0).toInt(), int(PhotoView::ChangeView));
    QCOMPARE(changes.at(1).at(0).toInt(), int(PhotoView::ChangeScroll));
    changes.clear();

    f.view.horizontalScrollBar()->setValue(f.view.horizontalScrollBar()->value() + 30);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.takeFirst().at(0).toInt(), int(PhotoView::ChangeScroll));
    QCOMPARE(f.view.scrollPosition().x(), f.view.horizontalScrollBar()->value());

    f.view.resize(640, 480);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.takeFirst().at(0).toInt(), int(PhotoView::ChangeView));
    QCOMPARE(f.view.zoom(), 40.0);
}

void PhotoViewTest::pressGivesFocusAndEventsReachTheForm() {
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* view = new PhotoView(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(view);
    layout->addWidget(edit);
    form.resize(400, 300);
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    view->setImage(solid({50, 50}, Qt::white));
    edit->setFocus();
    QVERIFY(edit->hasFocus());

    QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(2, 2));
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, QPoint(2, 2));
    QVERIFY(view->hasFocus());

    QSignalSpy keys(view, &PhotoView::keyDown);
    QTest::keyClick(view, Qt::Key_Escape, Qt::ShiftModifier);
    // QTest presses Shift first; the last key down is Esc with Shift held.
    QVERIFY(!keys.isEmpty());
    QCOMPARE(keys.last().at(0).toInt(), int(Qt::Key_Escape));
    QCOMPARE(keys.last().at(1).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);

    // The cursor set on the view shows over the photo.
    view->setCursor(Qt::OpenHandCursor);
    QCOMPARE(view->viewport()->cursor().shape(), Qt::OpenHandCursor);

    QSignalSpy doubles(view, &PhotoView::doubleClicked);
    const QPoint middle = view->viewport()->rect().center();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, middle);
    QCOMPARE(doubles.count(), 1);
}

void PhotoViewTest::transitionFollowsElapsedTime() {
    Fixture f({200, 100});
    f.view.setImage(solid({200, 100}, Qt::black));
    f.view.prepareTransition();
    f.view.setImage(solid({200, 100}, Qt::white));
    f.view.runTransition(platform::iettCrossDissolve, 600);
    QVERIFY(f.view.isTransitionRunning());
    QCOMPARE(f.view.renderView().pixel(100, 50), qRgb(0, 0, 0));  // starts on the old picture

    // The clock jumps: the first frame drawn already stands at 3/4, whatever the frame count.
    f.now = 450;
    QTRY_COMPARE_WITH_TIMEOUT(f.view.transitionProgress(), 0.75, 20000);
    const int grey = qRed(f.view.renderView().pixel(100, 50));
    QVERIFY2(grey > 150 && grey < 230, qPrintable(QString::number(grey)));

    f.now = 600;
    QTRY_VERIFY_WITH_TIMEOUT(!f.view.isTransitionRunning(), 20000);
    QCOMPARE(f.view.renderView().pixel(100, 50), qRgb(255, 255, 255));

    // A duration below 1 counts as 1.
    f.view.prepareTransition();
    f.view.runTransition(platform::iettCrossDissolve, 0);
    QVERIFY(f.view.isTransitionRunning());
    f.now += 1;
    QTRY_VERIFY_WITH_TIMEOUT(!f.view.isTransitionRunning(), 20000);
}

void PhotoViewTest::newTransitionEndsThePlayingOne() {
    Fixture f({200, 100});
    f.view.setImage(solid({200, 100}, Qt::black));
    f.view.prepareTransition();
    f.view.setImage(solid({200, 100}, Qt::white));
    f.view.runTransition(platform::iettCrossDissolve, 600);
    f.now = 300;
    QTRY_COMPARE_WITH_TIMEOUT(f.view.transitionProgress(), 0.5, 20000);
    const QRgb middle = f.view.renderView().pixel(100, 50);

    // The second step starts from what was on screen, the half-way frame.
    f.view.prepareTransition();
    f.view.setImage(solid({200, 100}, Qt::red));
    f.view.runTransition(platform::iettCrossDissolve, 600);
    QVERIFY(f.view.isTransitionRunning());
    QCOMPARE(f.view.transitionProgress(), 0.0);
    QCOMPARE(f.view.renderView().pixel(100, 50), middle);
    f.now = 600;  // the first would have ended now; the second is half-way
    QTRY_COMPARE_WITH_TIMEOUT(f.view.transitionProgress(), 0.5, 20000);
    f.now = 900;
    QTRY_VERIFY_WITH_TIMEOUT(!f.view.isTransitionRunning(), 20000);
    QCOMPARE(f.view.renderView().pixel(100, 50), qRgb(255, 0, 0));
}

void PhotoViewTest::resizeEndsTransitionAndFitsAgain() {
    Fixture f({400, 300});
    f.view.setImage(solid({800, 600}, Qt::blue));
    QCOMPARE(f.view.zoom(), 50.0);
    f.view.prepareTransition();
    f.view.setImage(solid({1600, 600}, Qt::green));
    f.view.runTransition(platform::iettCrossDissolve, 600);
    QVERIFY(f.view.isTransitionRunning());
    QSignalSpy changes(&f.view, &PhotoView::viewChange);
    f.view.resize(800, 300);
    QVERIFY(!f.view.isTransitionRunning());
    QCOMPARE(f.view.zoom(), 50.0);
    QCOMPARE(f.view.zoomState().origin(), QPoint(0, 0));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(f.view.renderView().pixel(400, 150), qRgb(0, 255, 0));

    // A zoom ends a playing transition too: the view shows what it now holds.
    f.view.prepareTransition();
    f.view.runTransition(platform::iettCrossDissolve, 600);
    QVERIFY(f.view.isTransitionRunning());
    f.view.zoomAt(QPoint(400, 150), true);
    QVERIFY(!f.view.isTransitionRunning());
}

void PhotoViewTest::transitionFromAZoomedView() {
    // Zoomed in, with scroll bars, the next photo still comes in with its effect.
    Fixture f({400, 300});
    f.view.setImage(solid({800, 600}, Qt::blue));
    f.view.setZoom(200);
    QVERIFY(f.view.verticalScrollBar()->isVisible());
    f.view.prepareTransition();
    f.view.setImage(solid({400, 300}, Qt::green));
    QVERIFY(!f.view.verticalScrollBar()->isVisible());
    f.view.runTransition(platform::iettCrossDissolve, 600);
    QVERIFY(f.view.isTransitionRunning());
    QCOMPARE(f.view.renderView().pixel(200, 150), qRgb(0, 0, 255));
    f.now = 600;
    QTRY_VERIFY_WITH_TIMEOUT(!f.view.isTransitionRunning(), 20000);
    QCOMPARE(f.view.renderView().pixel(200, 150), qRgb(0, 255, 0));
}

void PhotoViewTest::nothingPlaysWithoutSizeOrPreparation() {
    Fixture f({200, 100});
    f.view.setImage(solid({200, 100}, Qt::black));
    // Nothing prepared: the photo is simply shown.
    f.view.runTransition(platform::iettCrossDissolve, 600);
    QVERIFY(!f.view.isTransitionRunning());

    // Prepared, then the view lost its size.
    f.view.prepareTransition();
    f.view.resize(0, 0);
    f.view.setImage(solid({200, 100}, Qt::white));
    f.view.runTransition(platform::iettCrossDissolve, 600);
    QVERIFY(!f.view.isTransitionRunning());

    // No size while preparing.
    f.view.prepareTransition();
    f.view.runTransition(platform::iettCrossDissolve, 600);
    QVERIFY(!f.view.isTransitionRunning());
    QVERIFY(f.view.renderView().isNull());

    // The size comes back: the photo is fitted to it and shown.
    f.view.resize(100, 50);
    QCOMPARE(f.view.zoom(), 50.0);
    QCOMPARE(f.view.renderView().pixel(50, 25), qRgb(255, 255, 255));
}

QTEST_MAIN(PhotoViewTest)
#include "PhotoViewTest.moc"
