/*
 * Qt tests of the thumbnail window. Each test builds a store in a temporary directory with
 * StoreFixture, opens it the way the player opens its own file, and drives the window with clicks,
 * keys and answers to modal dialogs. Handlers queued with whenModal act on the next modal widget
 * that opens. cleanup cancels any that were left, so one test's answers cannot reach the next.
 */
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "StoreFixture.h"
#include "platform/grid/ThumbnailGrid.h"
#include "platform/io/CodePage.h"
#include "platform/io/FileStream.h"
#include "player/thumbnails/BrowseThumbnailsForm.h"
#include "tests/app/ModalAnswer.h"
#include "tests/app/PlayerTestMain.h"

using namespace testing_support;

class ThumbnailWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Allows 12 levels per channel for JPEG loss and thumbnail scaling.
    static bool near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
               std::abs(a.blue() - b.blue()) <= 12;
    }

    // Scrolls the cell into view first, so its centre lies inside the viewport when the click
    // lands.
    static void click(platform::ThumbnailGrid* grid, int i, Qt::KeyboardModifiers mods = {}) {
        grid->ensureVisible(i);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods,
                          grid->cellRectInViewport(i).center());
    }

    QString storePath(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    // A store of `count` photos (photo `unrecognised` no JPEG, when given), written as `name`
    // and opened as the player opens its own file.
    struct OpenStore {
        StoreFixture store;
        // A stream of its own, kept with the fixture so that it stays open for as long as the
        // window reads from it.
        std::unique_ptr<platform::FileStream> file;
    };
    std::unique_ptr<OpenStore> openStore(const char* name, int count, int unrecognised = -1) {
        auto open = std::make_unique<OpenStore>();
        const std::string path = storePath(name).toStdString();
        open->store.write(path, count, unrecognised);
        open->file = std::make_unique<platform::FileStream>(path, platform::FileMode::OpenRead);
        return open;
    }

    // A thumbnail window that has loaded the store's photos.
    static std::unique_ptr<player::TfrmBrowserThumbnails> loadedWindow(OpenStore& open) {
        auto form = std::make_unique<player::TfrmBrowserThumbnails>(open.store.names);
        // Passes the offsets as readStore returns them: the first is a file position, the rest are
        // relative to it.
        form->loadPhotos(*open.file, open.store.index.fileOffsets);
        return form;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void cleanup() { cancelModalAnswers(); }

    // Checks the fixed properties of a window made with no names.
    void design() {
        player::TfrmBrowserThumbnails form({});
        QCOMPARE(form.windowTitle(), QStringLiteral("Halvern Tarnwick"));
        QVERIFY(form.windowState() & Qt::WindowMaximized);
        QCOMPARE(form.iemPhotos->thumbWidth(), 310);
        QCOMPARE(form.iemPhotos->thumbHeight(), 168);
        QVERIFY(!form.iemPhotos->showText());
        QCOMPARE(form.cmdSaveSelList->text(), QStringLiteral("Save Selection List"));
        QCOMPARE(form.btnClose->text(), QStringLiteral("Close"));
        QVERIFY(!form.ComboBox1->isVisibleTo(&form));
        QCOMPARE(form.dlgSave->windowTitle(), QStringLiteral("Save Photo List"));
        QCOMPARE(form.dlgSave->defaultSuffix(), QStringLiteral("bat"));
    }

    void thumbnailsInStoreOrder() {
        const auto open = openStore("show.bin", 7);
        const StoreFixture& store = open->store;
        const auto window = loadedWindow(*open);
        player::TfrmBrowserThumbnails& form = *window;
        QCOMPARE(form.iemPhotos->count(), 7);
        QCOMPARE(form.iemPhotos->multiSelectedImagesCount(), 0);
        const QSize box = form.iemPhotos->thumbBox();
        for (int i = 0; i < 7; ++i) {
            const QImage t = form.iemPhotos->thumbnail(i);
            QVERIFY2(!t.isNull(), qPrintable(QString::number(i)));
            // 640 x 480 fitted into the cell.
            QVERIFY(t.width() <= box.width() && t.height() <= box.height());
            QVERIFY(t.width() == box.width() || t.height() == box.height());
            const QColor c = t.pixelColor(t.width() / 2, t.height() / 2);
            QVERIFY2(near(c, store.colours[size_t(i)]),
                     qPrintable(QStringLiteral("photo %1: %2").arg(i).arg(c.name())));
        }
    }

    void unrecognisedPhotoKeepsItsPosition() {
        const auto open = openStore("gap.bin", 5, 2);
        const StoreFixture& store = open->store;
        const auto window = loadedWindow(*open);
        player::TfrmBrowserThumbnails& form = *window;
        QCOMPARE(form.iemPhotos->count(), 5);
        // Photo 2 is junk: its cell has no thumbnail, and photos 3 and 4 still sit in cells 3 and
        // 4.
        QVERIFY(form.iemPhotos->thumbnail(2).isNull());
        for (int i : {0, 1, 3, 4}) {
            const QImage t = form.iemPhotos->thumbnail(i);
            QVERIFY(near(t.pixelColor(t.width() / 2, t.height() / 2), store.colours[size_t(i)]));
        }
    }

    // Loaded on every core, the thumbnails still stand in store order, the failed one empty.
    void parallelLoadKeepsStoreOrder() {
        // More photos than threads and not a multiple of them. For example, 8 threads give 35
        // photos, with photo 17 failing.
        const int count = 4 * std::max(2, QThread::idealThreadCount()) + 3;
        const int failed = count / 2;
        const auto open = openStore("many.bin", count, failed);
        const StoreFixture& store = open->store;
        const auto window = loadedWindow(*open);
        player::TfrmBrowserThumbnails& form = *window;
        QCOMPARE(form.iemPhotos->count(), count);
        for (int i = 0; i < count; ++i) {
            const QImage t = form.iemPhotos->thumbnail(i);
            if (i == failed) {
                QVERIFY(t.isNull());
                continue;
            }
            QVERIFY2(!t.isNull(), qPrintable(QString::number(i)));
            const QColor c = t.pixelColor(t.width() / 2, t.height() / 2);
            QVERIFY2(near(c, store.colours[size_t(i)]),
                     qPrintable(QStringLiteral("cell %1: %2").arg(i).arg(c.name())));
        }
    }

    void listFollowsSelectionOrder() {
        const auto open = openStore("order.bin", 7);
        const auto window = loadedWindow(*open);
        player::TfrmBrowserThumbnails& form = *window;
        form.dlgSave->setDirectory(dir_.path());
        form.show();
        // Clicks only reach the grid once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        click(form.iemPhotos, 5);
        // Photo 5 is chosen before photo 1, and the saved list must keep that order rather than
        // index order.
        click(form.iemPhotos, 1, Qt::ControlModifier);
        QCOMPARE(form.iemPhotos->multiSelectedImagesCount(), 2);

        QString message;
        // The file dialog's handler queues a second one for the message box that follows the save.
        // It is registered before accept, so it is in place when that box opens.
        whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            QVERIFY(dlg);
            // With the default suffix "bat", the name "grid" saves as grid.bat.
            dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("grid");
            whenModal([&](QWidget* box) { answerMessage(box, &message); }, dlg, "QMessageBox");
            static_cast<QDialog*>(dlg)->accept();  // as the Save button does
        });
        form.cmdSaveSelList->click();

        QCOMPARE(message, QStringLiteral("Selection information Saved to file!"));
        QFile f(dir_.filePath(QStringLiteral("grid.bat")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bom =
            platform::isUtf8CodePage(platform::systemCodePage()) ? "\xEF\xBB\xBF" : "";
        QCOMPARE(f.readAll(), bom +
                                  "rename \"p5.jpg\" \"_removep5.jpg\"\r\n"
                                  "rename \"p1.jpg\" \"_removep1.jpg\"\r\n");
        // The combo box ends up holding the two saved lines.
        QCOMPARE(form.ComboBox1->count(), 2);
    }

    void nothingSelectedShowsMessageAndNoDialog() {
        player::TfrmBrowserThumbnails form({"a.jpg"});
        // A line left over from before, to show that the click clears the combo box.
        form.ComboBox1->addItem(QStringLiteral("old line"));
        QString message;
        whenModal([&](QWidget* w) { answerMessage(w, &message); });
        form.cmdSaveSelList->click();
        QCOMPARE(message, QStringLiteral("Please select photos you want to print"));
        QCOMPARE(form.ComboBox1->count(), 0);
    }

    // The main window's click: timer off, hourglass only while loading, shown modally, freed;
    // Esc and Close both end it; every opening starts afresh.
    void openingAndClosing() {
        const auto open = openStore("open.bin", 4);
        const StoreFixture& store = open->store;
        platform::FileStream& file = *open->file;
        QWidget owner;
        // A running slide timer, so the test can show that opening the window stops it and closing
        // does not restart it.
        QTimer timerSlide;
        timerSlide.setInterval(4000);
        timerSlide.start();

        // A QPointer becomes null once the window is deleted, which shows it was freed.
        QPointer<player::TfrmBrowserThumbnails> shown;
        bool timerWasOff = false, cursorWasBack = false;
        int countShown = -1;
        whenModal([&](QWidget* w) {
            shown = qobject_cast<player::TfrmBrowserThumbnails*>(w);
            QVERIFY(shown);
            timerWasOff = !timerSlide.isActive();
            cursorWasBack = QGuiApplication::overrideCursor() == nullptr;
            countShown = shown->iemPhotos->count();
            // Selects a photo before leaving, so the second opening can show that nothing carries
            // over.
            click(shown->iemPhotos, 2);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        player::showThumbnailWindow(file, store.index.fileOffsets, store.names, &timerSlide,
                                    &owner);
        QVERIFY(timerWasOff);
        QVERIFY(cursorWasBack);
        QCOMPARE(countShown, 4);
        QVERIFY(shown.isNull());  // freed
        QVERIFY(!timerSlide.isActive());

        // Again, closed with "Close": all thumbnails back, nothing selected.
        int selectedAtStart = -1;
        whenModal([&](QWidget* w) {
            shown = qobject_cast<player::TfrmBrowserThumbnails*>(w);
            QVERIFY(shown);
            countShown = shown->iemPhotos->count();
            selectedAtStart = shown->iemPhotos->multiSelectedImagesCount();
            shown->btnClose->click();
        });
        // No timer this time: a null timer is accepted.
        player::showThumbnailWindow(file, store.index.fileOffsets, store.names, nullptr, &owner);
        QCOMPARE(countShown, 4);
        QCOMPARE(selectedAtStart, 0);
        QVERIFY(shown.isNull());
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    // An error while the photos load ends the click: no hourglass, no window left behind.
    void loadErrorReleasesCursorAndWindow() {
        // Every seek throws, so loading fails on the first photo.
        struct BrokenStream final : common::ByteSource {
            uint64_t size() const override { return 1000; }
            uint64_t position() const override { return 0; }
            void seek(uint64_t) override { throw std::runtime_error("Stream read error"); }
            size_t read(void*, size_t) override { return 0; }
        } broken;
        bool shown = false;
        whenModal([&](QWidget* w) {
            shown = true;
            w->close();
        });
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            player::showThumbnailWindow(broken, {100, 20}, {"a.jpg", "b.jpg"}, nullptr, nullptr));
        // Processes posted events first, so a window scheduled for deletion would be gone before
        // the check.
        runPostedEvents();
        QVERIFY(!shown);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<player::TfrmBrowserThumbnails*>(w));
    }

    // Both Close and Esc end exec with Rejected, and the same form can run again after each.
    void closeEndsWithCancel() {
        player::TfrmBrowserThumbnails form({});
        whenModal([&](QWidget*) { form.btnClose->click(); });
        QCOMPARE(form.exec(), int(QDialog::Rejected));
        whenModal([&](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QCOMPARE(form.exec(), int(QDialog::Rejected));
    }
};

#include "ThumbnailWindowTest.moc"

int main(int argc, char** argv) {
    // Runs the tests under the player's application set-up.
    return runUnderPlayerApplication<ThumbnailWindowTest>(argc, argv);
}
