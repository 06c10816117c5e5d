// The main window on slide-show files made in the test: reading the store, loading photos,
// the window's design and the display step.

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <set>

#include "platform/io/FileStream.h"
#include "player/PictureButton.h"
#include "tests/player/BrowserSupport.h"

using player::PictureButton;
using player::TfrmBrowser;

// A Qt Test case on the browser window over slide-show files that showfile builds in the test,
// covering the store, decoding, layout and the display step.
class BrowserStoreTest : public QObject, public BrowserFixture {
    Q_OBJECT

private slots:
    void readsTheIndex() {
        const auto list = showfile::photos(12);
        // With twelve photos, the window reports 12 files starting at index 0, the names in order,
        // every photo unselected and one offset per photo.
        const showfile::Show show = showfile::make(list);
        auto w = open(show);
        QVERIFY(w->storeRead());
        QCOMPARE(w->NrOfFiles, 12);
        QCOMPARE(w->ImageIndex, 0);
        QCOMPARE(w->FileNames.size(), 12);
        for (int i = 0; i < 12; ++i) QCOMPARE(w->FileNames[i], list[i].name);
        QCOMPARE(w->FileNamesSelected, QStringList(12, QStringLiteral("0")));
        QCOMPARE(w->FileOffsets.size(), size_t(12));
        // Entry 0 holds the store's base position, while entries 1 to 11 equal the offsets written
        // into the store.
        QCOMPARE(w->FileOffsets[0], show.basePosition);
        for (int i = 1; i < 12; ++i) QCOMPARE(w->FileOffsets[i], show.offsets[i]);
        // Read positions lie 12 bytes before each JPEG, the first on the zero reserved words.
        for (int i = 0; i < 12; ++i) QCOMPARE(w->readPosition(i) + 12, show.jpegStarts[i]);
        QCOMPARE(show.bytes.substr(show.basePosition, 12), std::string(12, '\0'));
        QCOMPARE(w->windowTitle(), QStringLiteral("Halvern Tarnwick"));
    }

    void loadsEveryPhotoFromItsReadPosition() {
        const auto list = showfile::photos(6);
        auto w = open(showfile::make(list));
        // In an order that never goes forward by one, so nothing carries over from a load.
        for (int i : {5, 0, 3, 1, 4, 2, 0}) {
            // The failure message names the index that did not load.
            w->LoadImage(i);
            QVERIFY(settled(*w));
            QVERIFY2(holds(*w, list[i]), qPrintable(QStringLiteral("photo %1").arg(i)));
        }
    }

    // A photo larger than the view is shown from a reduced decode; it is decoded larger only
    // when a zoom needs it, and the sharper picture then replaces the softer one.
    void largePhotoIsDecodedLargerOnlyForAZoom() {
        // A 2400x1800 photo in a 600x400 view. imageSize reports the full size while image() holds
        // a narrower decode.
        auto list = showfile::photos(2);
        list[0].width = 2400;
        list[0].height = 1800;
        auto w = open(showfile::make(list));
        w->ieMain->resize(600, 400);
        using Kind = DecodeGate::Kind;
        // Full decodes are counted from this point, so any begun before this test's load are left
        // out.
        const int fulls = w->decoder().decodesStarted(Kind::Full);
        w->LoadImage(0);
        QVERIFY(settled(*w));
        QCOMPARE(w->ieMain->imageSize(), QSize(2400, 1800));
        const int fitWidth = w->ieMain->image().width();
        QVERIFY(fitWidth < 2400);
        QCOMPARE(w->decoder().decodesStarted(Kind::Full), fulls);  // nothing ahead of need
        w->ieMain->fit();  // fitting again needs nothing more
        QVERIFY(settled(*w));
        QCOMPARE(w->decoder().decodesStarted(Kind::Full), fulls);
        {
            // The gate stops a full decode before it starts, and a zoom to 100% must start one.
            DecodeGate detail(w->decoder(), DecodeGate::before(Kind::Full));
            w->ieMain->setZoom(100);
            QTRY_COMPARE_WITH_TIMEOUT(detail.waiting(), 1, 20000);
            QCOMPARE(w->ieMain->image().width(), fitWidth);  // the softer one stays meanwhile
        }
        // Releasing the gate lets exactly one full decode run, and the 2400-pixel image replaces
        // the reduced one.
        QVERIFY(settled(*w));
        QCOMPARE(w->decoder().decodesStarted(Kind::Full), fulls + 1);
        QCOMPARE(w->ieMain->image().width(), 2400);
        QVERIFY(holds(*w, list[0]));

        // A smaller photo loaded afterwards is shown at its own size.
        w->LoadImage(1);
        QVERIFY(settled(*w));
        QVERIFY(holds(*w, list[1]));
        QCOMPARE(w->ieMain->image().size(), QSize(list[1].width, list[1].height));
    }

    // A store of a single photo has one name and one offset, and that photo loads.
    void onePhotoStore() {
        const auto list = showfile::photos(1);
        auto w = open(showfile::make(list));
        QCOMPARE(w->NrOfFiles, 1);
        QCOMPARE(w->FileOffsets.size(), size_t(1));
        w->LoadImage(0);
        QVERIFY(settled(*w));
        QVERIFY(holds(*w, list[0]));
    }

    void holdsItsFileUnshared() {
        auto w = open(showfile::make(showfile::photos(2)));
        // open writes the show to Show.exe unless told otherwise, as the caption checked at the
        // end of this file shows. While the window holds the file, a second FileStream must throw
        // StreamError. After reset destroys the window, the file opens again and is not empty.
        const std::string file = path(QStringLiteral("Show.exe")).toStdString();
        QVERIFY_THROWS_EXCEPTION(platform::StreamError,
                                 platform::FileStream(file, platform::FileMode::OpenRead));
        w.reset();
        platform::FileStream again(file, platform::FileMode::OpenRead);
        QVERIFY(again.size() > 0);
    }

    // Files without a well-formed store: one error box captioned with the title, and the
    // window reports that it read nothing. An empty message: either of the store's texts.
    void rejectsFilesWithoutAStore_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const showfile::Show show = showfile::make(showfile::photos(3));
        const std::string& b = show.bytes;
        // The size is passed explicitly, so zero bytes inside the string are kept.
        auto row = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };

        QTest::newRow("bare player")
            << row(showfile::playerBytes(5000)) << QStringLiteral("This file holds no slide show.");
        QTest::newRow("empty file")
            << QByteArray() << QStringLiteral("This file holds no slide show.");
        std::string cut = b.substr(0, b.size() - 100);  // the slide show cut short
        QTest::newRow("cut") << row(cut) << QString();
        // Keeps everything before the base position and the file's last four bytes, dropping what
        // lies between.
        std::string cutKeepEnd = b.substr(0, show.basePosition) + b.substr(b.size() - 4);
        QTest::newRow("cut inside the store") << row(cutKeepEnd) << QString();
        std::string wrapped = b;  // base + offset wraps past 2^32 to land before the store
        // The word 4 bytes before the base becomes 0xFFFFFF00. Taken modulo 2^32, base +
        // 0xFFFFFF00 is base - 256, which lies before the store.
        showfile::putWord(wrapped, show.basePosition - 4, 0xFFFFFF00u);
        QTest::newRow("wrapped offset")
            << row(wrapped)
            << QStringLiteral("The slide show is damaged: photo 3 lies outside the photo data.");
        // Build a store whose name block holds two lines for three photos.
        showfile::Bytes file;
        // A 3000-byte player is followed by three copies of one JPEG, so offsets 0, one and 2*one
        // each start a copy exactly, while the name block lists only two names.
        file.bytes = showfile::playerBytes(3000);
        file.seek(file.bytes.size());
        showfile::Bytes data;
        data.bytes = showfile::jpeg(showfile::photos(1)[0]) +
                     showfile::jpeg(showfile::photos(1)[0]) +
                     showfile::jpeg(showfile::photos(1)[0]);
        const uint32_t one = uint32_t(data.bytes.size() / 3);
        store::appendStore(file,
                           showfile::nameBlock({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}),
                           {0, one, 2 * one}, data, data.bytes.size());
        QTest::newRow("names unlike the count")
            << row(file.bytes)
            << QStringLiteral(
                   "The slide show is damaged: its name list does not match its photo count.");
    }
    void rejectsFilesWithoutAStore() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString file = path(QStringLiteral("Bad.exe"));
        // The answer is armed before the window is built, so a box raised at any point from
        // construction on is caught.
        showfile::write(file, bytes.toStdString());
        auto box = testing_support::answerNextModal();
        TfrmBrowser w(file);
        QVERIFY(!w.storeRead());
        QTRY_COMPARE_WITH_TIMEOUT(box->count, 1, 20000);
        QCOMPARE(box->title, QStringLiteral("SlideShow v2.2.0"));
        if (message.isEmpty())
            QVERIFY(box->text.startsWith(QStringLiteral("This file holds no slide show")) ||
                    box->text.startsWith(QStringLiteral("The slide show is damaged")));
        else
            QCOMPARE(box->text, message);
    }

    // A missing file gives a box that starts with "Cannot open file" and the quoted path. A file
    // that another window holds open gives a box starting the same way.
    void fileErrorsKeepTheirTexts() {
        const QString missing = path(QStringLiteral("missing.exe"));
        {
            auto box = testing_support::answerNextModal();
            TfrmBrowser w(missing);
            QVERIFY(!w.storeRead());
            QTRY_COMPARE_WITH_TIMEOUT(box->count, 1, 20000);
            QVERIFY2(box->text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)),
                     qPrintable(box->text));
        }
        // A file that another program holds without sharing.
        auto first = open(showfile::make(showfile::photos(2)), QStringLiteral("Held.exe"));
        auto box = testing_support::answerNextModal();
        TfrmBrowser second(path(QStringLiteral("Held.exe")));
        QVERIFY(!second.storeRead());
        QTRY_COMPARE_WITH_TIMEOUT(box->count, 1, 20000);
        QVERIFY(box->text.startsWith(QStringLiteral("Cannot open file")));
    }

    void designOfTheWindow() {
        auto w = open(showfile::make(showfile::photos(2)));
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        QCOMPARE(w->objectName(), QStringLiteral("frmBrowser"));
        // Fixed design values: a 53-pixel bar, a 4000 ms interval with the timer stopped, and both
        // boxes unticked.
        QCOMPARE(w->Panel1->height(), 53);
        QCOMPARE(w->timerSlide->interval(), 4000);
        QVERIFY(!w->timerSlide->isActive());
        QVERIFY(!w->chkRunSlideShow->isChecked());
        QVERIFY(!w->chkSelectPhoto->isChecked());
        QCOMPARE(w->chkRunSlideShow->text(), QStringLiteral("Run Slideshow"));
        QCOMPARE(w->chkSelectPhoto->text(), QStringLiteral("Select This Photo"));
        QCOMPARE(w->cmdSaveSelList->text(), QStringLiteral("Save Selection List"));
        QCOMPARE(w->btnThumbnailView->text(), QStringLiteral("Thumbnail View"));
        QVERIFY(w->lblFileName->text().isEmpty());
        // The ComboBox1 line buffer is hidden and disabled. marksAndTheSelectionList reads its
        // lines after a save.
        QVERIFY(!w->ComboBox1->isVisibleTo(w.get()));
        QVERIFY(!w->ComboBox1->isEnabled());
        QCOMPARE(w->dlgSave->windowTitle(), QStringLiteral("Save Photo List"));
        QCOMPARE(w->dlgSave->defaultSuffix(), QStringLiteral("bat"));
        QCOMPARE(w->dlgSave->nameFilters(),
                 QStringList{QStringLiteral("Photo Selection List (*.bat)")});

        const struct {
            player::PictureButton* image;
            QString hint;
            QPoint inPicture, arrowTip;  // a pixel of the arrow's body, and the tip's side
        } pictures[] = {
            {w->imgFirst, QStringLiteral("Jump to First Photo (Up Arrow Key)"), {16, 20}, {16, 4}},
            {w->imgPrev,
             QStringLiteral("Jump to Previous Photo (Left Arrow Key)"),
             {20, 16},
             {4, 16}},
            {w->imgNext,
             QStringLiteral("Jump to Next Photo (Right Arrow Key)"),
             {12, 16},
             {27, 16}},
            {w->imgLast, QStringLiteral("Jump to Last Photo (Down Arrow Key)"), {16, 12}, {16, 27}},
        };
        // Each arrow image is 32x32 with alpha and transparent at its corner. Both sample points
        // must be opaque, with blue above red by more than 80. None of the buttons takes focus.
        for (const auto& p : pictures) {
            QCOMPARE(p.image->toolTip(), p.hint);
            QCOMPARE(p.image->focusPolicy(), Qt::NoFocus);
            const QImage picture = p.image->pixmap().toImage();
            QCOMPARE(picture.size(), QSize(32, 32));
            QVERIFY(picture.hasAlphaChannel());
            QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);  // transparent around the arrow
            for (QPoint at : {p.inPicture, p.arrowTip}) {
                const QColor c = picture.pixelColor(at);
                QVERIFY2(c.alpha() == 255 && c.blue() > c.red() + 80, qPrintable(p.hint));
            }
        }
        QCOMPARE(w->imgFirst->geometry(), QRect(16, 9, 33, 35));
        QCOMPARE(w->imgLast->geometry(), QRect(143, 9, 33, 35));

        // Right anchoring: in a wider bar the three right controls keep their distance.
        w->setWindowState(Qt::WindowNoState);
        w->resize(1300, 400);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Waits until the bar has grown to the window's full width after the resize.
        QTRY_COMPARE_WITH_TIMEOUT(w->Panel1->width(), w->width(), 20000);
        const int right = w->Panel1->width();
        // Measured from the bar's right edge, Save Selection List starts 327+156 = 483 pixels in
        // and Thumbnail View 165+156 = 321. The check box keeps (305, 18) from the left, and the
        // label ends 6 pixels short of the right edge.
        QCOMPARE(right - w->cmdSaveSelList->geometry().left(), 327 + 156);
        QCOMPARE(right - w->btnThumbnailView->geometry().left(), 165 + 156);
        QCOMPARE(w->chkSelectPhoto->geometry().topLeft(), QPoint(305, 18));
        QCOMPARE(right - (w->lblFileName->geometry().right() + 1), 6);

        // Tab order: the view, then the bar's controls; "Run Slideshow" is passed by.
        const QList<QWidget*> designed = {w->ieMain,         w->chkRunSlideShow,
                                          w->chkSelectPhoto, w->cmdSaveSelList,
                                          w->ComboBox1,      w->btnThumbnailView};
        // Walks once round the focus chain from the view, keeping the designed controls in the
        // order met. nextInFocusChain visits widgets whatever their focus policy, so the run box
        // shows up in the chain. It is passed by on Tab because its policy lacks TabFocus, as
        // checked below.
        QList<QWidget*> chain;
        QWidget* at = w->ieMain;
        do {
            if (designed.contains(at)) chain << at;
            at = at->nextInFocusChain();
        } while (at != w->ieMain);
        QCOMPARE(chain, designed);
        QVERIFY(!(w->chkRunSlideShow->focusPolicy() & Qt::TabFocus));
    }

    void viewAfterCreation() {
        const auto list = showfile::photos(2);
        auto w = open(showfile::make(list));
        // Wheel handling is off, and the viewport carries a 32x32 bitmap cursor with its hot spot
        // at (8, 9).
        QVERIFY(!w->ieMain->wheelEnabled());
        const QCursor cursor = w->ieMain->viewport()->cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.hotSpot(), QPoint(8, 9));
        const QImage hand = cursor.pixmap().toImage();
        QCOMPARE(hand.size(), QSize(32, 32));
        // Monochrome: every pixel black, white or transparent.
        std::set<QRgb> colours;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = hand.pixelColor(x, y);
                // Every fully transparent pixel counts as 0 whatever its colour bits, so the set
                // can hold only transparent, black and white.
                colours.insert(c.alpha() == 0 ? 0 : c.rgba());
            }
        QCOMPARE(colours, (std::set<QRgb>{0, qRgb(0, 0, 0), qRgb(255, 255, 255)}));

        // The wheel changes nothing.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Zoom 300 leaves room to scroll. A Ctrl+wheel delta of -240 must change neither the zoom
        // nor the scroll position.
        w->ieMain->setZoom(300);
        const double zoom = w->ieMain->zoom();
        const QPoint scroll = w->ieMain->scrollPosition();
        const QPointF at(20, 20);
        QWheelEvent wheel(at, w->ieMain->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->ieMain->viewport(), &wheel);
        QCOMPARE(w->ieMain->zoom(), zoom);
        QCOMPARE(w->ieMain->scrollPosition(), scroll);
    }

    // The caption names the running file, the photo's place and its name.
    void captionOfThePhotoOnView_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        // The place counts from 1, so index 2 of 12 reads "3 of 12".
        QTest::newRow("third of twelve")
            << QStringLiteral("Holiday.exe") << 2
            << QStringLiteral("Holiday.exe - (3 of 12) File: beach.jpg");
        QTest::newRow("first, renamed")
            << QStringLiteral("Trip 2015.exe") << 0
            << QStringLiteral("Trip 2015.exe - (1 of 12) File: photo01.jpg");
        QTest::newRow("last") << QStringLiteral("Holiday.exe") << 11
                              << QStringLiteral("Holiday.exe - (12 of 12) File: photo12.jpg");
    }
    // A name far wider than the label's room is shortened inside it, whole in its tooltip and in
    // the caption; the bar's buttons stay clickable.
    void longNameStaysInTheLabelsArea() {
        auto list = showfile::photos(3);
        // Each name is 196 copies of one letter plus ".jpg", 200 characters in all, with a
        // different letter for each photo.
        for (int i = 0; i < 3; ++i)
            list[i].name = QString(196, QChar(u'a' + i)) + QStringLiteral(".jpg");
        auto w = open(showfile::make(list));
        w->setWindowState(Qt::WindowNoState);
        w->resize(1300, 400);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE_WITH_TIMEOUT(w->Panel1->width(), w->width(), 20000);

        // True once both the end of the caption and the label's tooltip carry photo i's full name.
        const auto onView = [&w, &list](int i) {
            return w->windowTitle().endsWith(QStringLiteral(" File: ") + list[i].name) &&
                   w->lblFileName->toolTip() == list[i].name;
        };
        QTRY_VERIFY_WITH_TIMEOUT(onView(0), 20000);
        const int right = w->Panel1->width();
        const QRect label = w->lblFileName->geometry();
        QCOMPARE(right - (label.right() + 1), 6);
        QVERIFY(label.left() > w->btnThumbnailView->geometry().right());
        // The label's text is shorter than the name but keeps its .jpg ending.
        QVERIFY(w->lblFileName->text().size() < list[0].name.size());
        QVERIFY(w->lblFileName->text().contains(QChar(0x2026)));  // shortened in the middle
        QVERIFY(w->lblFileName->text().endsWith(QStringLiteral(".jpg")));

        // Clicks land where the user sees them, through the window.
        struct Click {
            PictureButton* button;
            int photo;
        };
        for (const Click& c : {Click{w->imgNext, 1}, Click{w->imgPrev, 0}, Click{w->imgLast, 2},
                               Click{w->imgFirst, 0}}) {
            // childAt first confirms the button is topmost at its centre, so the long label cannot
            // be covering it. The click then goes through the window handle at that point.
            const QPoint at = c.button->mapTo(w.get(), c.button->rect().center());
            QCOMPARE(w->childAt(at), c.button);
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
            QTRY_COMPARE_WITH_TIMEOUT(w->ImageIndex, c.photo, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(onView(c.photo), 20000);
            QVERIFY(w->lblFileName->geometry().left() > w->btnThumbnailView->geometry().right());
        }
        // The buttons at the right answer too.
        const QPoint thumbs =
            w->btnThumbnailView->mapTo(w.get(), w->btnThumbnailView->rect().center());
        QCOMPARE(w->childAt(thumbs), w->btnThumbnailView);
    }

    void captionOfThePhotoOnView() {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QString, caption);
        auto list = showfile::photos(12);
        list[2].name = QStringLiteral("beach.jpg");
        auto w = openShown(showfile::make(list), file);
        QVERIFY(w);
        // Right after opening, photo 0 is captioned as 1 of 12.
        QCOMPARE(w->windowTitle(), file + QStringLiteral(" - (1 of 12) File: ") + list[0].name);
        w->ImageIndex = index;
        w->ShowPhoto();
        QVERIFY(settled(*w));
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->lblFileName->text(), list[index].name);
        QCOMPARE(w->ieMain->background(), QColor(0x50, 0x50, 0x50));
        // A zoom raises the view-change step again, which writes the same values.
        w->ieMain->setZoom(200);
        QCOMPARE(w->windowTitle(), caption);
    }

    void boxFollowsTheMarks() {
        auto w = openShown(showfile::make(showfile::photos(4)));
        QVERIFY(w);
        w->FileNamesSelected[1] = QStringLiteral("1");
        const QStringList marks = w->FileNamesSelected;
        QSignalSpy clicks(w->chkSelectPhoto, &QCheckBox::toggled);
        // Photo 1 is marked directly beforehand. Showing 1 ticks the box (one toggle), showing 1
        // again changes nothing, 2 unticks it (two), 3 leaves it unticked, and 1 ticks it again
        // (three). The marks themselves never change.
        const struct {
            int index;
            bool ticked;
            int clicks;  // raised only when the box's state changes
        } steps[] = {{1, true, 1}, {1, true, 1}, {2, false, 2}, {3, false, 2}, {1, true, 3}};
        for (const auto& s : steps) {
            w->ImageIndex = s.index;
            w->ShowPhoto();
            QVERIFY(settled(*w));
            QCOMPARE(w->chkSelectPhoto->isChecked(), s.ticked);
            QCOMPARE(clicks.size(), s.clicks);
            QCOMPARE(w->FileNamesSelected, marks);
        }
    }

    void drawsEveryEffectAndNoOther() {
        auto w = openShown(showfile::make(showfile::photos(2)));
        QVERIFY(w);
        // Each step draws the view twice: a small window keeps the 4000 steps cheap.
        w->resize(w->minimumSize().expandedTo(QSize(160, 120)));
        QVERIFY(settled(*w));
        std::set<int> seen;
        // Each ShowPhoto must report an effect from 1 to 162, and across 4000 steps all 162 must
        // come up.
        for (int k = 0; k < 4000; ++k) {
            w->ShowPhoto();
            const int e = w->lastEffect();
            QVERIFY2(e >= 1 && e <= 162, qPrintable(QString::number(e)));
            seen.insert(e);
        }
        QCOMPARE(seen.size(), size_t(162));
        QVERIFY(settled(*w));
        QVERIFY(w->ieMain->isTransitionRunning());
        QCOMPARE(w->ieMain->background(), QColor(0x50, 0x50, 0x50));
    }

    void secondStepWithinTheTransitionEndsOnIt() {
        const auto list = showfile::photos(3);
        auto w = openShown(showfile::make(list));
        QVERIFY(w);
        qint64 now = 0;  // the transitions run by this clock, in milliseconds
        w->ieMain->setClock([&now] { return now; });
        // The opening transition is stopped, so the first Next starts its own transition on the
        // test clock.
        w->ieMain->stopTransition();
        w->imgNextClick();
        QVERIFY(settled(*w));
        QVERIFY(w->ieMain->isTransitionRunning());
        now += 100;
        QTRY_VERIFY_WITH_TIMEOUT(w->ieMain->transitionProgress() > 0,
                                 20000);  // a frame at 100 ms was drawn
        // Stepping again 100 ms in moves to index 2 and replaces the running transition.
        w->imgNextClick();
        QCOMPARE(w->ImageIndex, 2);
        QVERIFY(settled(*w));
        QVERIFY(w->ieMain->isTransitionRunning());
        QCOMPARE(w->ieMain->transitionProgress(), 0.0);  // the new one starts from its beginning
        // At 599 ms the transition is just short of its end and still running, and the next
        // millisecond ends it, so a transition lasts 600 ms on this clock.
        now += 599;
        QTRY_VERIFY_WITH_TIMEOUT(w->ieMain->transitionProgress() > 0.99, 20000);
        QVERIFY(w->ieMain->isTransitionRunning());
        now += 1;
        QTRY_VERIFY_WITH_TIMEOUT(!w->ieMain->isTransitionRunning(), 20000);
        QVERIFY(holds(*w, list[2]));
        // What is on screen is photo 2 on the dark grey.
        const QImage screen = w->ieMain->renderView();
        // The centre pixel shows photo 2's colour, and pixel (1, 1) shows the dark grey
        // background.
        QVERIFY(near(screen.pixelColor(screen.width() / 2, screen.height() / 2), list[2].colour));
        QVERIFY(near(screen.pixelColor(1, 1), QColor(0x50, 0x50, 0x50), 0));
        QCOMPARE(w->windowTitle(), QStringLiteral("Show.exe - (3 of 3) File: photo03.jpg"));
    }
};

// Returns a new heap instance, and the caller takes it.
QObject* makeBrowserStoreTest() { return new BrowserStoreTest; }

#include "BrowserStoreTest.moc"
