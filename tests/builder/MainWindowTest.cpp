/*
 * Drives the builder's main window through its buttons, keys and folder browser, and checks its
 * design values, layout and grid behaviour. initTestCase fills one shared temporary folder with
 * five photos and four other files. Most tests then register a browser answer with answerBrowser
 * before clicking Select Folder, because the browser is modal and the click only returns once it
 * closes. Each test builds its own window, so grid contents and selection never carry over between
 * tests. The FIFO test makes a folder of its own because it replaces one of the photos.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

#include "ModalAnswer.h"
#include "builder/TfrmDemo.h"
#include "builder/TfrmResize.h"
#include "platform/grid/ThumbnailGrid.h"

using builder::TfrmDemo;
using builder::TfrmResize;
using testing_support::answerNextModal;

namespace {

// A folder of small photos (drawn here) and a few files that are no photos.
void makePhotoFolder(const QString& dir, int photos) {
    // Photos alternate by index: odd i gives photoN.png saved as PNG, even i gives photoN.JPG
    // saved as JPEG. Five photos are therefore photo0, photo2 and photo4.JPG plus photo1 and
    // photo3.png, which mixes formats and suffix cases in one folder.
    for (int i = 0; i < photos; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        // The hue steps 50 degrees per photo and wraps at 360 (0, 50, 100, 150, 200), so
        // neighbouring photos differ in colour.
        image.fill(QColor::fromHsv(i * 50 % 360, 200, 220));
        const QString name =
            i % 2 ? QStringLiteral("photo%1.png").arg(i) : QStringLiteral("photo%1.JPG").arg(i);
        // A QVERIFY inside this void helper only returns from the helper; the failure is still
        // recorded against the test that called it.
        QVERIFY(image.save(dir + QLatin1Char('/') + name, i % 2 ? "PNG" : "JPG"));
    }
    // The non-photos include a file with no suffix, and the grid must list none of them: its count
    // stays at the number of photos.
    for (const char* other : {"notes.txt", "clip.avi", "paper.pdf", "noext"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(other));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
}

// Lists the grid's multi-selection in the order the grid reports it, so comparing against all(n)
// checks the order as well as the members.
QList<int> selection(const platform::ThumbnailGrid* grid) {
    QList<int> list;
    for (int k = 0; k < grid->multiSelectedImagesCount(); ++k) list << grid->multiSelectedImage(k);
    return list;
}

// Walks the focus chain past widgets that take no Tab focus, such as labels, to the next real Tab
// stop. It expects some widget in the chain to accept Tab focus.
QWidget* nextTabStop(QWidget* w) {
    do {
        w = w->nextInFocusChain();
    } while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
}

// Indices 0 to n-1 in order; for example, all(5) is {0, 1, 2, 3, 4}, the selection expected after
// Select All on the shared folder.
QList<int> all(int n) {
    QList<int> list;
    for (int i = 0; i < n; ++i) list << i;
    return list;
}

// Answers the folder browser with `folder`, typed into its name box as a user would, or cancels
// it when empty. (selectFile() leaves the name box alone while it has the focus, so it would
// choose the parent folder whenever the browser is already the active window.) A failed check
// still closes the browser, so the test fails instead of waiting on it.
std::shared_ptr<testing_support::ModalLog> answerBrowser(const QString& folder,
                                                         QString* caption = nullptr) {
    return answerNextModal([folder, caption](QWidget* modal) {
        auto closeOnFailure = qScopeGuard([modal] {
            if (modal->isVisible()) modal->close();
        });
        auto* browser = qobject_cast<QFileDialog*>(modal);
        QVERIFY(browser);
        if (caption) *caption = browser->windowTitle();
        // The browser must be a non-native folder picker, and it must not offer a New Folder
        // button. It being non-native is also what lets findChild reach its name box by object
        // name.
        QCOMPARE(browser->fileMode(), QFileDialog::Directory);
        QVERIFY(browser->testOption(QFileDialog::ShowDirsOnly));
        QVERIFY(browser->testOption(QFileDialog::DontUseNativeDialog));
        auto* newFolder = browser->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
        // A missing button passes as well as a hidden one.
        QVERIFY(!newFolder || !newFolder->isVisible());
        if (folder.isEmpty()) {
            browser->reject();
            return;
        }
        auto* name = browser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QDir::toNativeSeparators(folder));
        static_cast<QDialog*>(browser)->accept();  // as the Choose button does
        // If the browser stays open after the path is given, the failure message shows what was
        // left in the name box.
        QVERIFY2(!browser->isVisible(), qPrintable(name->text()));
    });
}

}  // namespace

// dir_ holds the shared photo folder; it is made once for the whole test object and is used by
// every test that opens the folder.
class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // Runs once before any test, so every test sees the same five photos and four other files.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        makePhotoFolder(dir_.path(), 5);
    }

    void design() {
        TfrmDemo frm;
        QCOMPARE(frm.windowTitle(), QStringLiteral("Halvern Tarnwick 2"));
        for (int size : {48, 32, 24, 16})
            QVERIFY2(frm.windowIcon().availableSizes().contains(QSize(size, size)),
                     qPrintable(QString::number(size)));

        // Components in declaration order, each named as designed.
        const QList<QWidget*> components{
            frm.pnlTop, frm.btnOpenImgs, frm.btnSaveExe, frm.btnExit,      frm.pnlProcess,
            frm.Label1, frm.lblProgress, frm.pbProgress, frm.btnSelectAll, frm.iemPhotos};
        const QStringList names{"pnlTop", "btnOpenImgs", "btnSaveExe", "btnExit",      "pnlProcess",
                                "Label1", "lblProgress", "pbProgress", "btnSelectAll", "iemPhotos"};
        // components and names pair up by index, so both lists must keep the same order.
        for (int i = 0; i < components.size(); ++i) QCOMPARE(components[i]->objectName(), names[i]);

        struct Button {
            QPushButton* button;
            const char* caption;
            const char* hint;
            int left;
            int width;
        };
        // Positions in pixels within the strip: a 6-pixel gap follows Select Folder (11 + 96 =
        // 107, next at 113). Save starts at 238, and Exit at 332 (238 + 88 + 6). Every button is
        // 25 high at y 10.
        const Button buttons[] = {
            {frm.btnOpenImgs, "Select F&older...", "Select Folder of Photos (Alt+O)", 11, 96},
            {frm.btnSelectAll, "Select &All", "Select All Photos (Ctrl+A)", 113, 88},
            {frm.btnSaveExe, "&Save To EXE...", "Save Selected Photos to EXE (Alt+S)", 238, 88},
            {frm.btnExit, "E&xit", "Close Tarnwick (Alt+X)", 332, 88},
        };
        for (const Button& b : buttons) {
            QCOMPARE(b.button->parentWidget(), static_cast<QWidget*>(frm.pnlTop));
            QCOMPARE(b.button->text(), QString::fromLatin1(b.caption));
            QCOMPARE(b.button->toolTip(), QString::fromLatin1(b.hint));
            QCOMPARE(b.button->geometry(), QRect(b.left, 10, b.width, 25));
            QVERIFY(!b.button->isDefault());
            QVERIFY(!b.button->autoDefault());
            QVERIFY(b.button->isEnabled());
        }

        // Tab order: Select Folder, Save To EXE, Exit, Select All.
        QCOMPARE(nextTabStop(frm.btnOpenImgs), static_cast<QWidget*>(frm.btnSaveExe));
        // Select All is placed second but is the last Tab stop, after Exit.
        QCOMPARE(nextTabStop(frm.btnSaveExe), static_cast<QWidget*>(frm.btnExit));
        QCOMPARE(nextTabStop(frm.btnExit), static_cast<QWidget*>(frm.btnSelectAll));

        // The progress panel: hidden, 322 x 63, above the grid, with its labels and bar.
        QVERIFY(frm.pnlProcess->isHidden());
        QCOMPARE(frm.pnlProcess->size(), QSize(322, 63));
        // A widget's children list follows its stacking order, with later children drawn on top,
        // so the panel must come after the grid to appear over it.
        const QObjectList& stack = frm.children();
        QVERIFY(stack.indexOf(frm.pnlProcess) > stack.indexOf(frm.iemPhotos));
        QCOMPARE(frm.Label1->text(), QStringLiteral("Processing Photo: "));
        QCOMPARE(frm.Label1->pos(), QPoint(14, 13));
        QVERIFY(frm.Label1->font().bold());
        QCOMPARE(frm.Label1->font().pixelSize(), 13);
        QCOMPARE(frm.lblProgress->text(), QStringLiteral("1 of 100"));
        QCOMPARE(frm.lblProgress->pos(), QPoint(149, 12));
        QCOMPARE(frm.pbProgress->geometry(), QRect(14, 32, 259, 17));
        QCOMPARE(frm.pbProgress->minimum(), 0);
        QCOMPARE(frm.pbProgress->maximum(), 100);

        // The save dialog.
        QCOMPARE(frm.dlgSave->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(frm.dlgSave->nameFilters(), QStringList{"Slide Show Executable (*.exe)"});
        QCOMPARE(frm.dlgSave->defaultSuffix(), QStringLiteral("exe"));
        // Overwrite confirmation must stay switched on.
        QVERIFY(!frm.dlgSave->testOption(QFileDialog::DontConfirmOverwrite));

        // The grid set-up.
        QCOMPARE(frm.iemPhotos->count(), 0);
        QCOMPARE(frm.iemPhotos->thumbWidth(), 155);
        QCOMPARE(frm.iemPhotos->thumbHeight(), 134);
        QCOMPARE(frm.iemPhotos->lookAhead(), 500);
        QVERIFY(frm.iemPhotos->showText());
        QCOMPARE(frm.iemPhotos->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // The window starts out maximised before it is ever shown; showNormal then restores the design
    // size, which can take the window manager some time, hence the 20-second wait.
    void layoutMaximisedAndRestored() {
        TfrmDemo frm;
        QVERIFY(frm.windowState() & Qt::WindowMaximized);
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        frm.showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(frm.size(), QSize(892, 666), 20000);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred, give or take the window frame.
        QVERIFY(std::abs(frm.geometry().center().x() - screen.center().x()) <= 8);
        QVERIFY(std::abs(frm.geometry().center().y() - screen.center().y()) <= 8);
        // The 41-pixel strip along the bottom, the grid above it.
        QCOMPARE(frm.pnlTop->geometry(), QRect(0, 625, 892, 41));
        QCOMPARE(frm.iemPhotos->geometry(), QRect(0, 0, 892, 625));
        frm.resize(1200, 700);
        QCOMPARE(frm.pnlTop->geometry(), QRect(0, 659, 1200, 41));
        QCOMPARE(frm.btnOpenImgs->x(), 11);  // the buttons stay at the left
        QCOMPARE(frm.iemPhotos->geometry(), QRect(0, 0, 1200, 659));
    }

    void selectFolderFillsTheGrid() {
        TfrmDemo frm;
        frm.show();
        QString caption;
        auto browser = answerBrowser(dir_.path(), &caption);
        frm.btnOpenImgs->click();
        QCOMPARE(browser->count, 1);
        QCOMPARE(caption, QStringLiteral("Select Folder"));
        // Five of the nine files: the four non-photos are left out.
        QCOMPARE(frm.iemPhotos->count(), 5);                // the photos only
        QCOMPARE(selection(frm.iemPhotos), QList<int>{4});  // the last one alone
        QVERIFY(!QGuiApplication::overrideCursor());
        // Each listed path must lie in the chosen folder; imagePath is decoded with
        // QFile::decodeName before the comparison.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(QFileInfo(QFile::decodeName(frm.iemPhotos->imagePath(i))).absolutePath(),
                     QFileInfo(dir_.path()).absoluteFilePath());
        // The thumbnails come from the imaging loader.
        QTRY_VERIFY_WITH_TIMEOUT(
            frm.iemPhotos->thumbState(0) == platform::ThumbnailGrid::ThumbState::Loaded, 20000);
        // Thumbnails load asynchronously, so the state is polled first and only then is the image
        // checked.
        QVERIFY(!frm.iemPhotos->thumbnail(0).isNull());
    }

    void cancelledBrowserChangesNothing() {
        TfrmDemo frm;
        frm.show();
        // Only the second browser's log is needed here.
        answerBrowser(dir_.path());
        frm.btnOpenImgs->click();
        frm.btnSelectAll->click();
        QCOMPARE(selection(frm.iemPhotos), all(5));
        // An empty folder makes the browser answer cancel instead of choosing.
        auto browser = answerBrowser(QString());
        frm.btnOpenImgs->click();
        QCOMPARE(browser->count, 1);
        QCOMPARE(frm.iemPhotos->count(), 5);
        // Cancelling must neither refill the grid nor reset the selection to the last photo.
        QCOMPARE(selection(frm.iemPhotos), all(5));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void errorWhileFillingShowsABoxAndRestoresTheCursor() {
        TfrmDemo frm;
        frm.show();
        // The filter throws on the first name it is asked about, so filling fails partway through
        // the listing.
        frm.iemPhotos->setFileFilter(
            [](const QString&) -> bool { throw std::runtime_error("Cannot read the folder"); });
        answerBrowser(dir_.path());
        // Registers an answer for the message box that records its title and text; the empty
        // handler does nothing more.
        auto box = answerNextModal({}, "QMessageBox");
        frm.btnOpenImgs->click();
        QTRY_COMPARE_WITH_TIMEOUT(box->count, 1, 20000);
        QCOMPARE(box->title, QStringLiteral("Tarnwick 2"));
        QCOMPARE(box->text, QStringLiteral("Cannot read the folder"));
        QVERIFY(!QGuiApplication::overrideCursor());
        // The program goes on.
        QVERIFY(frm.isVisible());
        // Only checks that the window still takes a click after the error.
        frm.btnSelectAll->click();
    }

    // A photo replaced by a FIFO between the listing and its load: the grid shows the empty cell
    // of a failed thumbnail instead of waiting for a writer, and Exit is not held up by it.
    void aFifoInAPhotosPlaceShowsAnEmptyCell() {
        // Its own folder, because one photo is swapped out: photo0.JPG, photo1.png and photo2.JPG.
        QTemporaryDir dir;
        makePhotoFolder(dir.path(), 3);
        const QString swapped = dir.path() + QStringLiteral("/photo1.png");
        auto* frm = new TfrmDemo;
        frm->show();
        // The filter runs while the folder is listed. On photo1.png it replaces the file with a
        // FIFO readable and writable by the owner alone, so the name is accepted but the later
        // load finds a FIFO with no writer. The suffix check then decides acceptance as usual.
        frm->iemPhotos->setFileFilter([swapped](const QString& name) {
            if (QFileInfo(swapped).fileName() == name) {
                QFile::remove(swapped);
                if (::mkfifo(QFile::encodeName(swapped).constData(), 0600) != 0)
                    throw std::runtime_error("mkfifo failed");
            }
            return name.endsWith(QStringLiteral(".png")) || name.endsWith(QStringLiteral(".JPG"));
        });
        answerBrowser(dir.path());
        frm->btnOpenImgs->click();
        QCOMPARE(frm->iemPhotos->count(), 3);
        using State = platform::ThumbnailGrid::ThumbState;
        for (int i = 0; i < 3; ++i) {
            const bool fifo = frm->iemPhotos->imagePath(i) == swapped;
            // Each cell gets up to 60 seconds to leave Waiting, so a load that blocked on the FIFO
            // would fail here instead of hanging the test.
            QTRY_VERIFY_WITH_TIMEOUT(frm->iemPhotos->thumbState(i) != State::Waiting, 60000);
            QCOMPARE(frm->iemPhotos->thumbState(i), fifo ? State::Failed : State::Loaded);
            QCOMPARE(frm->iemPhotos->thumbnail(i).isNull(), fifo);
        }
        // The window lives on the heap with WA_DeleteOnClose so its destruction can be watched. If
        // Exit waited on the stuck load, destroyed would not fire within 20 seconds.
        QSignalSpy destroyed(frm, &QObject::destroyed);
        frm->setAttribute(Qt::WA_DeleteOnClose);
        frm->btnExit->click();
        QTRY_COMPARE_WITH_TIMEOUT(destroyed.count(), 1, 20000);
    }

    void selectAllButton() {
        TfrmDemo frm;
        frm.show();
        // With an empty grid the click selects nothing.
        frm.btnSelectAll->click();  // empty grid: nothing
        QCOMPARE(frm.iemPhotos->multiSelectedImagesCount(), 0);
        answerBrowser(dir_.path());
        frm.btnOpenImgs->click();
        frm.btnSelectAll->click();
        QCOMPARE(selection(frm.iemPhotos), all(5));
        // A second click keeps everything selected, so the button does not toggle.
        frm.btnSelectAll->click();
        QCOMPARE(selection(frm.iemPhotos), all(5));
    }

    // Modifiers travel as int through the data column. Ctrl with Shift or Alt added still selects
    // all, while plain A and Shift+A do not.
    void ctrlASelectsEverything_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("selectsAll");
        QTest::newRow("Ctrl+A") << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift+A") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Alt+A") << int(Qt::ControlModifier | Qt::AltModifier) << true;
        QTest::newRow("A") << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+A") << int(Qt::ShiftModifier) << false;
    }

    void ctrlASelectsEverything() {
        QFETCH(int, modifiers);
        QFETCH(bool, selectsAll);
        TfrmDemo frm;
        frm.show();
        for (int i = 0; i < 4; ++i) frm.iemPhotos->appendImage(QImage(8, 8, QImage::Format_RGB32));
        QCOMPARE(frm.iemPhotos->multiSelectedImagesCount(), 0);
        // Focus sits on Exit, so the shortcut must work while the grid does not have the focus.
        frm.btnExit->setFocus();
        QTest::keyClick(frm.btnExit, Qt::Key_A, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(selection(frm.iemPhotos), selectsAll ? all(4) : QList<int>{});
        // The key must not close or hide the window.
        QVERIFY(frm.isVisible());
    }

    void ctrlAIsConsumedOnAnEmptyGrid() {
        TfrmDemo frm;
        frm.show();
        // Any window of the program: an edit box does not get the key.
        QLineEdit edit(QStringLiteral("abc"));
        edit.show();
        edit.setFocus();
        // Clearing the selection first makes hasSelectedText reflect only what Ctrl+A did.
        edit.deselect();
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!edit.hasSelectedText());
        QCOMPARE(edit.text(), QStringLiteral("abc"));
        QTest::keyClick(&edit, Qt::Key_A);  // the plain key goes through
        QCOMPARE(edit.text(), QStringLiteral("abca"));
    }

    void ctrlAWhileTheOptionsDialogIsShown() {
        TfrmDemo frm;
        frm.show();
        for (int i = 0; i < 3; ++i) frm.iemPhotos->appendImage(QImage(8, 8, QImage::Format_RGB32));
        // Even with the grid disabled, Ctrl+A pressed in the options dialog must select all three
        // images.
        frm.iemPhotos->setEnabled(false);  // as during a build
        TfrmResize dlg(&frm);
        QString text;
        bool textSelected = true;
        // Runs once ShowModal opens the dialog; it presses Ctrl+A in the DPI box and then clicks
        // OK, which is what lets ShowModal return mrOk.
        answerNextModal([&](QWidget*) {
            dlg.txtDPI->setFocus();
            dlg.txtDPI->deselect();
            QTest::keyClick(dlg.txtDPI, Qt::Key_A, Qt::ControlModifier);
            text = dlg.txtDPI->text();
            textSelected = dlg.txtDPI->hasSelectedText();
            dlg.cmdOK->click();
        });
        QCOMPARE(dlg.ShowModal(), TfrmResize::mrOk);
        QCOMPARE(selection(frm.iemPhotos), all(3));
        // The DPI box keeps its text and gets no selection, so the key went to the grid and not to
        // the box.
        QCOMPARE(text, QStringLiteral("72"));
        QVERIFY(!textSelected);
    }

    void ctrlAInTheFolderBrowserIsTheBrowsersOwn() {
        TfrmDemo frm;
        frm.show();
        for (int i = 0; i < 3; ++i) frm.iemPhotos->appendImage(QImage(8, 8, QImage::Format_RGB32));
        answerNextModal([](QWidget* modal) {
            // The dialog itself receives the key when no widget inside it has the focus.
            QWidget* focus = modal->focusWidget() ? modal->focusWidget() : modal;
            QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
            static_cast<QDialog*>(modal)->reject();
        });
        frm.btnOpenImgs->click();
        // Ctrl+A inside the browser stays with the browser, so the grid's selection is untouched.
        // Rejecting the browser leaves the grid as it was.
        QCOMPARE(frm.iemPhotos->multiSelectedImagesCount(), 0);
    }

    void mnemonicsPressTheButtons() {
        TfrmDemo frm;
        frm.show();
        // The window must be active, otherwise the Alt mnemonics have no window to reach.
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        for (int i = 0; i < 2; ++i) frm.iemPhotos->appendImage(QImage(8, 8, QImage::Format_RGB32));
        frm.iemPhotos->setFocus();
        // A mnemonic clicks its button the way the mouse does (after the button's press animation).
        QTest::keyClick(&frm, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(selection(frm.iemPhotos), all(2), 20000);
        QTest::keyClick(&frm, Qt::Key_X, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!frm.isVisible(), 20000);
    }

    // The keypad Enter key carries KeypadModifier, as keypad keys do.
    void enterPressesTheFocusedStripButton_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void enterPressesTheFocusedStripButton() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TfrmDemo frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        for (int i = 0; i < 3; ++i) frm.iemPhotos->appendImage(QImage(8, 8, QImage::Format_RGB32));
        const auto press = [&](QWidget* w) {
            w->setFocus();
            QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        };
        // With the grid focused Enter presses nothing; on a button it presses that button alone.
        press(frm.iemPhotos);
        QCOMPARE(frm.iemPhotos->multiSelectedImagesCount(), 0);
        QVERIFY(frm.isVisible());
        press(frm.btnSelectAll);
        QCOMPARE(selection(frm.iemPhotos), all(3));
        QVERIFY(frm.isVisible());
        press(frm.btnExit);
        // Enter on Exit hides the window at once, without the wait that the Alt mnemonics need.
        QVERIFY(!frm.isVisible());
    }

    void exitClosesTheWindow() {
        TfrmDemo frm;
        frm.show();
        frm.iemPhotos->appendImage(QImage(8, 8, QImage::Format_RGB32));
        frm.btnSelectAll->click();
        // A grid with a selection does not keep Exit from closing the window.
        frm.btnExit->click();
        QVERIFY(!frm.isVisible());
    }
};

QObject* makeMainWindowTest() { return new MainWindowTest; }

#include "MainWindowTest.moc"
