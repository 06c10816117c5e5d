// Stepping through the photos by button, key and timer; closing; the handlers wired to the
// thumbnail window and the selection list.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/grid/ThumbnailGrid.h"
#include "player/PictureButton.h"
#include "player/selection/SelectionList.h"
#include "player/thumbnails/BrowseThumbnailsForm.h"
#include "tests/player/BrowserSupport.h"

using player::SlideShowState;
using player::TfrmBrowser;

// Lets Qt::KeyboardModifiers be a QTest data column, as keys_data adds and keys fetches.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// Counts the presses of `key` that reach a widget, after the application's hook has seen them.
class KeyCounter : public QObject {
public:
    KeyCounter(QWidget* target, int key) : key_(key) { target->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false passes every event on to the target, so counting never changes what the
    // widget receives. Each press of key_ adds one, whether it is auto-repeated or not.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_)
            ++count;
        return false;
    }

private:
    int key_;
};

// Both events go straight to the target through QApplication::sendEvent, so every handler has run
// by the time the call returns. autoRepeat marks the press and its release as repeats, as a held
// key would.
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           bool autoRepeat = false) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &up);
}

}  // namespace

// A Qt Test case. Each private slot is a test, and each slot ending in _data feeds the test of the
// same name one row at a time.
class BrowserNavigationTest : public QObject, public BrowserFixture {
    Q_OBJECT

private slots:
    void stepTable_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("to");
        // Each row gives the photo count, the starting index, the step and the expected index.
        // Next and previous wrap round the ends, and first or last on the photo already shown
        // leaves the index as it is.
        QTest::newRow("next on the last shows the first") << 5 << 4 << "next" << 0;
        QTest::newRow("previous on the first shows the last") << 5 << 0 << "previous" << 4;
        QTest::newRow("next") << 5 << 1 << "next" << 2;
        QTest::newRow("previous") << 5 << 3 << "previous" << 2;
        QTest::newRow("first while the first is shown") << 5 << 0 << "first" << 0;
        QTest::newRow("last while the last is shown") << 5 << 4 << "last" << 4;
        QTest::newRow("first") << 5 << 3 << "first" << 0;
        QTest::newRow("last") << 5 << 1 << "last" << 4;
        // With one photo, every step lands on index 0.
        for (const char* step : {"next", "previous", "first", "last"})
            QTest::addRow("one photo, %s", step) << 1 << 0 << step << 0;
    }
    void stepTable() {
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(QString, step);
        QFETCH(int, to);
        const auto list = showfile::photos(count);
        auto w = openShown(showfile::make(list));
        QVERIFY(w);
        // The index is set and shown directly, then that transition is stopped, so the check below
        // sees the step begin a transition of its own.
        w->ImageIndex = from;
        w->ShowPhoto();
        QVERIFY(settled(*w));
        w->ieMain->stopTransition();

        // Maps the step name from the row to its handler. at() throws on a name that is not in the
        // map.
        const std::map<QString, std::function<void()>> steps = {
            {QStringLiteral("next"), [&] { w->imgNextClick(); }},
            {QStringLiteral("previous"), [&] { w->imgPrevClick(); }},
            {QStringLiteral("first"), [&] { w->imgFirstClick(); }},
            {QStringLiteral("last"), [&] { w->imgLastClick(); }},
        };
        steps.at(step)();
        QCOMPARE(w->ImageIndex, to);
        QVERIFY(settled(*w));
        QVERIFY(holds(*w, list[to]));
        // A fresh transition, even when the index did not change.
        QVERIFY(w->ieMain->isTransitionRunning());
    }

    // Real mouse clicks on the four picture buttons, starting at index 0. Last gives 3, Previous
    // 2, a right click on Next changes nothing, Next gives 3 again and First gives 0.
    void pictureButtonsStepOnClick() {
        auto w = openShown(showfile::make(showfile::photos(4)));
        QVERIFY(w);
        QTest::mouseClick(w->imgLast, Qt::LeftButton);
        QCOMPARE(w->ImageIndex, 3);
        QTest::mouseClick(w->imgPrev, Qt::LeftButton);
        QCOMPARE(w->ImageIndex, 2);
        QTest::mouseClick(w->imgNext, Qt::RightButton);  // the left button only
        QCOMPARE(w->ImageIndex, 2);
        QTest::mouseClick(w->imgNext, Qt::LeftButton);
        QCOMPARE(w->ImageIndex, 3);
        QTest::mouseClick(w->imgFirst, Qt::LeftButton);
        QCOMPARE(w->ImageIndex, 0);
    }

    // The keys act whatever modifier is held, in any control, and go on to it afterwards.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("to");
        // Every row starts at index 2 of 5 photos. Right gives 3, Left 1, Up 0 and Down 4, with or
        // without modifiers or the keypad flag. A and Page Down leave the index at 2.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << 3;
        QTest::newRow("Shift+Right")
            << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 3;
        QTest::newRow("Ctrl+Right")
            << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier) << 3;
        QTest::newRow("Alt+Right")
            << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::AltModifier) << 3;
        QTest::newRow("Left") << int(Qt::Key_Left) << none << 1;
        QTest::newRow("Ctrl+Left")
            << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ControlModifier) << 1;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << 0;
        QTest::newRow("Shift+Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << 0;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << 4;
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier)
                                  << 4;
        QTest::newRow("keypad Right")
            << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 3;
        QTest::newRow("A") << int(Qt::Key_A) << none << 2;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << 2;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, to);
        auto w = openShown(showfile::make(showfile::photos(5)));
        QVERIFY(w);
        // The same press is tried on the view, a check box and a push button. The index is reset
        // to 2 before each one, so every target starts from the same place.
        for (QWidget* target :
             {static_cast<QWidget*>(w->ieMain), static_cast<QWidget*>(w->chkSelectPhoto),
              static_cast<QWidget*>(w->btnThumbnailView)}) {
            w->ImageIndex = 2;
            // The counter is local to the loop body, so it is destroyed at the end of each pass,
            // and Qt drops the filter of a destroyed object. Each counter therefore sees only its
            // own target's press.
            KeyCounter reached(target, key);
            press(target, key, modifiers);
            QCOMPARE(w->ImageIndex, to);
            QCOMPARE(reached.count, 1);  // never consumed
            // The window stays visible, so none of these keys closes it.
            QVERIFY(w->isVisible());
        }
    }

    void everyAutoRepeatSteps() {
        auto w = openShown(showfile::make(showfile::photos(6)));
        QVERIFY(w);
        // With six photos, one plain press and three auto-repeats take the index from 0 to 4, so
        // each repeat counts as a step. Three more repeats go 5, 0, 1.
        press(w->ieMain, Qt::Key_Right);
        for (int k = 0; k < 3; ++k) press(w->ieMain, Qt::Key_Right, Qt::NoModifier, true);
        QCOMPARE(w->ImageIndex, 4);
        for (int k = 0; k < 3; ++k) press(w->ieMain, Qt::Key_Right, Qt::NoModifier, true);
        QCOMPARE(w->ImageIndex, 1);  // wrapped after the last
    }

    void escapeCloses_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("photo view") << "ieMain";
        QTest::newRow("Select This Photo") << "chkSelectPhoto";
        QTest::newRow("Save Selection List") << "cmdSaveSelList";
    }
    void escapeCloses() {
        QFETCH(QString, control);
        auto w = openShown(showfile::make(showfile::photos(2)));
        QVERIFY(w);
        // findChild looks the control up by object name, so the data rows must use the names the
        // window gives its controls.
        auto* target = w->findChild<QWidget*>(control);
        QVERIFY(target);
        int closes = 0;
        KeyCounter reached(target, Qt::Key_Escape);
        // Counts the Close events that reach the window without stopping them. It is declared
        // after w, so it is destroyed first, and Qt removes its filter from the window.
        class CloseCounter : public QObject {
        public:
            int* n;
            explicit CloseCounter(int* count) : n(count) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Close) ++*n;
                return false;
            }
        } counter(&closes);
        w->installEventFilter(&counter);
        press(target, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(reached.count, 1);
        QVERIFY(closes >= 1);
        // Posted events run before the check below, so an error box queued by the close would
        // already be showing.
        testing_support::runPostedEvents();
        QVERIFY(!QApplication::activeModalWidget());  // no error box
    }

    void doubleClickCloses() {
        auto w = openShown(showfile::make(showfile::photos(2)));
        QVERIFY(w);
        // The double click goes to the view's viewport, where a scroll area receives its mouse
        // events, at a point inside it.
        QTest::mouseDClick(w->ieMain->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
        QVERIFY(!w->isVisible());
    }

    // One tick of the slideshow timer, fired at once through the timer's own signal.
    static void fireSlideTick(TfrmBrowser& w) {
        // Invoking the signal by name with a direct connection emits timeout synchronously. If the
        // check fails, QVERIFY returns from this helper only, and the test carries on after it
        // with the failure recorded.
        QVERIFY(QMetaObject::invokeMethod(w.timerSlide, "timeout", Qt::DirectConnection));
    }

    // The ticks are fired by the test; an hour-long interval keeps the real timer from firing.
    // Each tick's interval starts once its photo is on view and its transition is over, on a
    // clock the test moves.
    void slideshowTicksAFullIntervalAfterChecking() {
        auto w = openShown(showfile::make(showfile::photos(3)));
        QVERIFY(w);
        qint64 now = 1000 * 1000;  // past every transition begun on the real clock
        // The view's clock reads `now` by reference, so advancing `now` is the only thing that
        // moves its transitions on.
        w->ieMain->setClock([&now] { return now; });
        constexpr int kHour = 3600 * 1000;
        w->timerSlide->setInterval(kHour);
        w->chkRunSlideShow->click();
        QCOMPARE(w->slideShowState(), SlideShowState::Running);
        QCOMPARE(w->ImageIndex, 0);  // not at once
        QVERIFY(w->timerSlide->isActive());
        QVERIFY(w->timerSlide->remainingTime() > kHour - 60 * 1000);  // a full interval
        // After the last the first.
        for (int photo : {1, 2, 0}) {
            {
                // A slow decode: no interval runs while the photo is on its way.
                DecodeGate gate(w->decoder());
                // The tick raises the index at once. With the decode held by the gate, the state
                // stays TickInProgress and the timer stays stopped, even after 10 s on the test
                // clock.
                fireSlideTick(*w);
                QCOMPARE(w->ImageIndex, photo);
                // Waits up to 20 s of real time for the gate to report one decode waiting.
                QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, 20000);
                now += 10 * 1000;
                QCoreApplication::processEvents();
                QCOMPARE(w->slideShowState(), SlideShowState::TickInProgress);
                QVERIFY(!w->timerSlide->isActive());
            }
            // Once the block ends and the gate is gone, the photo arrives and becomes the shown
            // index while its transition is still running.
            QVERIFY(settled(*w));
            QCOMPARE(w->shownIndex(), photo);
            QVERIFY(w->ieMain->isTransitionRunning());
            QCOMPARE(w->slideShowState(), SlideShowState::TickInProgress);  // its step goes on
            // 600 ms on the test clock ends the transition, and only then does the state go back
            // to Running with a fresh interval.
            now += 600;
            QTRY_COMPARE_WITH_TIMEOUT(w->slideShowState(), SlideShowState::Running, 20000);
            QVERIFY(w->timerSlide->remainingTime() > kHour - 60 * 1000);  // a new full interval
        }

        // Unchecking the box turns the slideshow Off and stops the timer. Processing events
        // afterwards shows that no late tick moves the index off 0.
        w->chkRunSlideShow->click();
        QCOMPARE(w->slideShowState(), SlideShowState::Off);
        QVERIFY(!w->timerSlide->isActive());  // no tick can come any more
        QCoreApplication::processEvents();
        QCOMPARE(w->ImageIndex, 0);
    }

    // The real timer drives the steps: with a short interval they follow one another.
    void slideshowTimerStepsByItself() {
        auto w = openShown(showfile::make(showfile::photos(3)));
        QVERIFY(w);
        // With a real 50 ms interval, the index goes 1, 2 and wraps to 0 without any tick from the
        // test. Each wait allows up to 20 s.
        w->timerSlide->setInterval(50);
        w->chkRunSlideShow->click();
        QTRY_COMPARE_WITH_TIMEOUT(w->ImageIndex, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(w->ImageIndex, 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(w->ImageIndex, 0, 20000);
        w->chkRunSlideShow->click();
        QVERIFY(!w->timerSlide->isActive());
    }

    void keyStepsDoNotTouchTheCountdown() {
        auto w = openShown(showfile::make(showfile::photos(5)));
        QVERIFY(w);
        constexpr int kHour = 3600 * 1000;
        w->timerSlide->setInterval(kHour);
        w->chkRunSlideShow->click();
        // Some of the interval has gone; a restart would bring it back to the full hour.
        QTRY_VERIFY_WITH_TIMEOUT(w->timerSlide->remainingTime() < kHour - 20, 20000);
        const int before = w->timerSlide->remainingTime();
        // A key step during a run moves the index but leaves the countdown running without a
        // restart. The next tick then carries on from index 1 to 2.
        press(w->ieMain, Qt::Key_Right);
        QCOMPARE(w->ImageIndex, 1);
        QVERIFY(w->timerSlide->isActive());
        QVERIFY(w->timerSlide->remainingTime() <= before);  // not restarted
        fireSlideTick(*w);
        QCOMPARE(w->ImageIndex, 2);  // the tick steps on from where the key left it
    }

    void thumbnailWindowHaltsTheSlideshow() {
        const auto list = showfile::photos(4);
        auto w = openShown(showfile::make(list));
        QVERIFY(w);
        w->timerSlide->setInterval(3600 * 1000);  // no real tick before the window opens
        w->chkRunSlideShow->click();
        int thumbnails = -1;
        // The callback runs when the next modal window appears. It records the thumbnail count,
        // sends Right to the modal and closes it. The returned log's count tells how many modals
        // were answered.
        auto shown = testing_support::answerNextModal([&](QWidget* modal) {
            if (auto* window = qobject_cast<player::TfrmBrowserThumbnails*>(modal))
                thumbnails = window->iemPhotos->count();
            // Right in the thumbnail window steps the main window behind it.
            press(modal, Qt::Key_Right);
            modal->close();
        });
        QTest::mouseClick(w->btnThumbnailView, Qt::LeftButton);
        QCOMPARE(shown->count, 1);
        QCOMPARE(thumbnails, 4);
        QCOMPARE(w->ImageIndex, 1);
        QVERIFY(settled(*w));
        QVERIFY(holds(*w, list[1]));
        QVERIFY(w->chkRunSlideShow->isChecked());
        // After the thumbnail window closes, the box stays checked but the state is Halted with no
        // timer running. Unchecking gives Off, and checking again gives Running, so with 50 ms the
        // next step arrives.
        QCOMPARE(w->slideShowState(), SlideShowState::Halted);
        QVERIFY(!w->timerSlide->isActive());  // no tick while halted
        QCoreApplication::processEvents();
        QCOMPARE(w->ImageIndex, 1);

        w->chkRunSlideShow->click();
        QCOMPARE(w->slideShowState(), SlideShowState::Off);
        w->timerSlide->setInterval(50);
        w->chkRunSlideShow->click();
        QCOMPARE(w->slideShowState(), SlideShowState::Running);
        QTRY_COMPARE_WITH_TIMEOUT(w->ImageIndex, 2, 20000);
    }

    void escapeInTheThumbnailWindowEndsThePlayer() {
        auto w = openShown(showfile::make(showfile::photos(3)));
        QVERIFY(w);
        bool modalClosed = false;
        auto shown = testing_support::answerNextModal([&](QWidget* modal) {
            press(modal, Qt::Key_Escape);
            // Records whether Escape alone hid the thumbnail window. If it did not, the window is
            // closed here so its modal loop cannot hold up the test.
            modalClosed = !modal->isVisible();
            if (!modalClosed) modal->close();
        });
        QTest::mouseClick(w->btnThumbnailView, Qt::LeftButton);
        QCOMPARE(shown->count, 1);
        QVERIFY(modalClosed);
        // Escape in the thumbnail window closes the main window too.
        QVERIFY(!w->isVisible());
    }

    void marksAndTheSelectionList() {
        auto list = showfile::photos(3);
        list[2].name = QStringLiteral("my photo.jpg");
        auto w = openShown(showfile::make(list));
        QVERIFY(w);
        // FileNamesSelected holds one "1" or "0" per photo, in photo order. Ticking or unticking
        // the box writes the entry of the photo on view.
        w->chkSelectPhoto->click();  // photo 0
        QCOMPARE(w->FileNamesSelected, (QStringList{"1", "0", "0"}));
        w->imgNextClick();
        QVERIFY(settled(*w));
        QVERIFY(!w->chkSelectPhoto->isChecked());
        w->chkSelectPhoto->click();  // photo 1, then taken back
        w->chkSelectPhoto->click();
        w->imgNextClick();
        QVERIFY(settled(*w));
        w->chkSelectPhoto->click();  // photo 2
        QCOMPARE(w->FileNamesSelected, (QStringList{"1", "0", "1"}));
        w->imgFirstClick();
        QVERIFY(settled(*w));
        QVERIFY(w->chkSelectPhoto->isChecked());  // marks survive navigation

        // The dialog is given "picks" with no suffix, and the file is expected at picks.bat, so
        // the dialog's default suffix must have been applied.
        const QString target = path(QStringLiteral("picks.bat"));
        std::shared_ptr<testing_support::ModalLog> box;
        auto dialog = testing_support::answerNextModal([&](QWidget* modal) {
            auto* dlg = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Save Photo List"));
            // This answer is armed inside the dialog's callback, so it catches the message box
            // that follows the accept rather than the dialog itself.
            box = testing_support::answerNextModal();  // the message that follows
            auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(path(QStringLiteral("picks")));  // the suffix comes from the dialog
            static_cast<QDialog*>(dlg)->accept();
        });
        QTest::mouseClick(w->cmdSaveSelList, Qt::LeftButton);
        QCOMPARE(dialog->count, 1);
        QVERIFY(box);
        QCOMPARE(box->count, 1);
        QCOMPARE(box->className, QStringLiteral("QMessageBox"));
        const QString message = box->text;
        QCOMPARE(message, QStringLiteral("Selection information Saved to file!"));

        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The expected bytes are built by the same two helpers from the ticked names, photos 0 and
        // 2. The contains checks add that photo01 is listed and the unticked photo02 is not.
        const std::string expected =
            player::selectionListBytes(player::selectionLines({list[0].name, list[2].name}));
        QCOMPARE(bytes, QByteArray::fromStdString(expected));
        QVERIFY(bytes.contains("photo01.jpg"));
        QVERIFY(!bytes.contains("photo02.jpg"));
        QCOMPARE(w->ComboBox1->count(), 2);  // the line buffer keeps the last save's lines
        QCOMPARE(w->FileNamesSelected, (QStringList{"1", "0", "1"}));
    }

    void cancelledSaveWritesNothing() {
        auto w = openShown(showfile::make(showfile::photos(2)));
        QVERIFY(w);
        // A stale line in the buffer lets the check below show that it is cleared even when the
        // save is cancelled. The reject must write nothing and leave no box open afterwards.
        w->ComboBox1->addItem(QStringLiteral("old line"));
        auto dialog = testing_support::answerNextModal(
            [](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        QTest::mouseClick(w->cmdSaveSelList, Qt::LeftButton);
        QCOMPARE(dialog->count, 1);
        QCOMPARE(w->ComboBox1->count(), 0);  // emptied before the dialog
        testing_support::runPostedEvents();
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// Returns a new heap instance, and the caller takes it.
QObject* makeBrowserNavigationTest() { return new BrowserNavigationTest; }

#include "BrowserNavigationTest.moc"
