/*
 * Drives platform::Slider through its public API and synthetic key and mouse events: value
 * clamping and change signals, keyboard steps, click-and-hold stepping on the track toward the
 * pointer, and dragging the thumb. Some repeat ticks are called directly through repeatStep so the
 * number of steps is exact; others are left to the slider's own timer.
 */
#include <QSignalSpy>
#include <QTest>

#include "platform/app/Slider.h"

using platform::Slider;

class SliderTest : public QObject {
    Q_OBJECT

    static void setUp(Slider& s) {
        s.setRange(5, 300);
        s.setSingleStep(1);
        s.setValue(72);
        s.resize(214, 32);
        s.show();
    }

private slots:
    void valueIsClampedAndOnlyChangesAreSignalled() {
        Slider s;
        setUp(s);
        QSignalSpy spy(&s, &Slider::valueChanged);
        // Setting the current value again must not signal. The two out-of-range values clamp to
        // the ends and each signals once, which gives a count of 2.
        s.setValue(72);
        QCOMPARE(spy.count(), 0);
        s.setValue(1000);
        QCOMPARE(s.value(), 300);
        s.setValue(-3);
        QCOMPARE(s.value(), 5);
        QCOMPARE(spy.count(), 2);
    }

    void keysStepAndJumpToTheEnds() {
        Slider s;
        setUp(s);
        s.setFocus();
        QSignalSpy spy(&s, &Slider::valueChanged);
        QTest::keyClick(&s, Qt::Key_Right);
        QCOMPARE(s.value(), 73);
        QTest::keyClick(&s, Qt::Key_Left);
        QTest::keyClick(&s, Qt::Key_Left);
        QCOMPARE(s.value(), 71);
        QTest::keyClick(&s, Qt::Key_End);
        QCOMPARE(s.value(), 300);
        QTest::keyClick(&s, Qt::Key_Home);
        QCOMPARE(s.value(), 5);
        QTest::keyClick(&s, Qt::Key_Left);  // at the end: nothing changes, nothing is signalled
        // Five signals in all: 73, 72, 71, 300 and 5. The last Left press at the minimum adds
        // none.
        QCOMPARE(spy.count(), 5);
    }

    void holdingTheTrackStepsTowardThePointerAndStopsThere() {
        Slider s;
        setUp(s);
        QVector<int> seen;
        connect(&s, &Slider::valueChanged, [&](int v) { seen << v; });
        // This point is 40 pixels right of the thumb, so a press there hits the track. Its value
        // must lie well above 72 so that the stepping below takes many ticks.
        const int x = s.thumbRect().right() + 40;
        const int target = s.valueAt(x);
        QVERIFY(target > 90);

        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(x, s.height() / 2));
        QCOMPARE(s.value(), 73);  // one increment at once
        QVERIFY(s.isRepeating());
        QCOMPARE(s.repeatDelay(), Slider::kFirstRepeatMs);
        // The timer's ticks, driven one by one: each steps once, at the shorter delay.
        for (int i = 0; i < 10; ++i) s.repeatStep();
        QCOMPARE(s.value(), 83);
        QVERIFY(s.isRepeating());
        QCOMPARE(s.repeatDelay(), Slider::kRepeatMs);
        QVERIFY(!s.thumbRect().contains(x, s.height() / 2));
        // The real timer carries on until the thumb is under the pointer, then stops.
        QTRY_VERIFY_WITH_TIMEOUT(!s.isRepeating(), 20000);
        QVERIFY(s.thumbRect().contains(x, s.height() / 2));
        const int reached = s.value();
        QVERIFY2(reached > 83 && reached <= target, qPrintable(QString::number(reached)));
        s.repeatStep();  // a late tick moves nothing once the thumb is under the pointer
        QCOMPARE(s.value(), reached);
        QVERIFY(!s.isRepeating());
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(x, s.height() / 2));
        // Every value on the way was signalled, one increment at a time.
        QCOMPARE(seen.size(), reached - 72);
        for (int i = 0; i < seen.size(); ++i) QCOMPARE(seen[i], 73 + i);
    }

    void holdingTheTrackLeftOfTheThumbStepsDown() {
        Slider s;
        setUp(s);
        const int x = 3;
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(x, s.height() / 2));
        QCOMPARE(s.value(), 71);
        int ticks = 0;
        // The cap of 1000 ticks keeps the loop finite if stepping never stops. From x = 3 the
        // thumb may reach the minimum before it covers the pointer, hence the either-or check
        // below.
        while (s.isRepeating() && ticks < 1000) {
            s.repeatStep();
            ++ticks;
        }
        QVERIFY(!s.isRepeating());
        QVERIFY(s.thumbRect().contains(x, s.height() / 2) || s.value() == s.minimum());
        QVERIFY2(s.value() < 71 - 10, qPrintable(QString::number(s.value())));
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(x, s.height() / 2));
    }

    void releasingTheTrackStopsTheStepping() {
        Slider s;
        setUp(s);
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(3, s.height() / 2));
        QCOMPARE(s.value(), 71);
        QVERIFY(s.isRepeating());
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(3, s.height() / 2));
        QVERIFY(!s.isRepeating());  // no tick can come any more
        // Any timer tick that was already queued would be delivered here, and the value must still
        // be 71.
        QCoreApplication::processEvents();
        QCOMPARE(s.value(), 71);
    }

    void draggingTheThumbFollowsThePointer() {
        Slider s;
        setUp(s);
        QVector<int> seen;
        connect(&s, &Slider::valueChanged, [&](int v) { seen << v; });
        const QPoint start = s.thumbRect().center();
        QTest::mousePress(&s, Qt::LeftButton, {}, start);
        QCOMPARE(s.value(), 72);  // a press on the thumb moves nothing
        QTest::mouseMove(&s, QPoint(s.width() - 1, start.y()));
        QCOMPARE(s.value(), 300);
        QTest::mouseMove(&s, QPoint(0, start.y()));
        QCOMPARE(s.value(), 5);
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(0, start.y()));
        // Moves jump straight to the pointer's value, so only the two end values are signalled and
        // none in between.
        QCOMPARE(seen, (QVector<int>{300, 5}));
    }
};

// A factory, so that main can run the class without a header for it.
QObject* makeSliderTest() { return new SliderTest; }

#include "SliderTest.moc"
