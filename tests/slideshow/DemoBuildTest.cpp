// The build end to end through the main window: the real windows and dialogs, answered from a
// timer, on the offscreen platform.

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

#include "BuildFixtures.h"
#include "builder/Forms.h"
#include "builder/TfrmDemo.h"
#include "builder/TfrmResize.h"
#include "builder/slideshow/BuildRules.h"
#include "platform/app/Application.h"
#include "platform/grid/ThumbnailGrid.h"
#include "platform/io/CodePage.h"
#include "platform/io/FileStream.h"
#include "tests/app/ModalAnswer.h"

using namespace buildtest;
using builder::TfrmDemo;
using builder::TfrmResize;

namespace {

// The success box's text; the tests prefix it with the window title and compare whole boxes.
const QString kSuccess =
    QStringLiteral("All selected photos are protected and compiled to Slide Show EXE");

// Answers modal dialogs in turn, each step with the dialog it expects.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    // Polls every 5 ms from construction on, so a script must exist before the click that opens
    // its first dialog.
    ModalScript() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    // `kind`: "save", "options" or "box".
    ModalScript& then(const char* kind, Step step) {
        // Steps are answered first in, first out; then returns the script, so calls can be
        // chained.
        steps_.push_back({kind, std::move(step)});
        return *this;
    }

    // runBuild waits until this is true, that is, until every step has been taken.
    bool done() const { return steps_.empty(); }
    // One entry for each dialog that was not the kind expected; that dialog is closed instead of
    // answered.
    QStringList problems;
    QStringList boxes;  // texts of the message boxes answered, with their captions

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        // The dialog answered last is left alone while it is still the active modal, so no dialog
        // is answered twice.
        if (handled_ && handled_->isVisible() && modal == handled_) return;
        handled_ = nullptr;
        if (!modal || !modal->isVisible()) {
            candidate_ = nullptr;
            return;
        }
        // Answer a dialog only once it has been the active one on two ticks in a row: a dialog
        // whose nested question was just answered may still show for a moment while it closes.
        if (modal != candidate_) {
            candidate_ = modal;
            return;
        }
        candidate_ = nullptr;
        // The step is used up before the kind is checked, so a wrong dialog still consumes its
        // step.
        auto [kind, step] = std::move(steps_.front());
        steps_.pop_front();
        if (steps_.empty()) timer_.stop();  // a later script answers what follows
        const QString found = qobject_cast<QFileDialog*>(modal)   ? QStringLiteral("save")
                              : qobject_cast<TfrmResize*>(modal)  ? QStringLiteral("options")
                              : qobject_cast<QMessageBox*>(modal) ? QStringLiteral("box")
                                                                  : QStringLiteral("other");
        handled_ = modal;
        // A mismatch is recorded and the dialog rejected or closed, so the build goes on instead
        // of waiting for an answer that never comes.
        if (found != QLatin1String(kind)) {
            problems << QStringLiteral("expected %1, found %2").arg(QLatin1String(kind), found);
            close(modal);
            return;
        }
        // A message box is recorded as "title: text" before its step runs, so a step that closes
        // it cannot lose the text.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QString text = box->windowTitle() + QStringLiteral(": ") + box->text();
            // A box with a list: its lines follow the text.
            if (auto* list = box->findChild<QPlainTextEdit*>(QStringLiteral("list")))
                text += QLatin1Char('\n') + list->toPlainText();
            boxes << text;
        }
        // Run outside this timer's slot, so that a dialog the step opens can be answered too.
        QTimer::singleShot(0, modal, [step = std::move(step), modal] { step(modal); });
    }

    // Dialogs are rejected so that exec returns; other windows are just closed.
    static void close(QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer timer_;
    std::deque<std::pair<const char*, Step>> steps_;
    // QPointer becomes null when the widget is deleted, so a dialog that is gone is never used.
    QPointer<QWidget> handled_;
    QPointer<QWidget> candidate_;
};

ModalScript::Step saveAs(const std::string& path) {
    // Points the dialog at the target's folder, enters the bare file name and accepts.
    return [path](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        const QFileInfo file(QString::fromStdString(path));
        dialog->setDirectory(file.absolutePath());
        // Typed into the name box, as a user would: selectFile() races the folder's listing.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(file.fileName());
        else
            dialog->selectFile(file.fileName());
        // accept is virtual, so this runs the file dialog's own check of the name, which can
        // refuse it and show a box.
        static_cast<QDialog*>(dialog)->accept();
    };
}

ModalScript::Step cancel() {
    // Rejects the dialog; used for the save dialog.
    return [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); };
}

ModalScript::Step options(int itemIndex, std::function<void()> alsoDo = {}) {
    // Picks the size item, runs alsoDo while the dialog is still open, then presses OK.
    return [itemIndex, alsoDo](QWidget* modal) {
        auto* dialog = static_cast<TfrmResize*>(modal);
        dialog->cboImageSize->setCurrentIndex(itemIndex);
        if (alsoDo) alsoDo();
        dialog->cmdOK->click();
    };
}

ModalScript::Step optionsCancel(std::function<void()> alsoDo = {}) {
    // Runs alsoDo, then presses Cancel; the tests expect every photo stored at its own size then.
    return [alsoDo](QWidget* modal) {
        if (alsoDo) alsoDo();
        static_cast<TfrmResize*>(modal)->cmdCancel->click();
    };
}

ModalScript::Step ok(std::function<void()> alsoDo = {}) {
    // Presses Yes when the box has that button, as the overwrite question does, and otherwise ends
    // the box with Ok.
    return [alsoDo](QWidget* modal) {
        if (alsoDo) alsoDo();
        auto* box = static_cast<QMessageBox*>(modal);
        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->done(QMessageBox::Ok);
    };
}

}  // namespace

// One window and one options dialog serve all test functions, which run in the order declared;
// each test selects its own photos first.
class DemoBuildTest : public QObject {
    Q_OBJECT

private:
    // Held in optionals so they are made in initTestCase and removed in a set order in
    // cleanupTestCase.
    std::optional<ScratchDir> tmp, builderDir, photoDir, outDir;
    std::optional<ScopedEnv> tmpdir;
    TfrmDemo* form = nullptr;
    TfrmResize* dialog = nullptr;
    // The player copy written to the builder's folder; photosOf requires every built file to begin
    // with these bytes.
    std::string playerBytes = std::string(
                                  "\x7f"
                                  "ELF",
                                  4) +
                              std::string(4096, 'Q');

    std::string tempFolder() const {
        // The build's temporary folder inside the private TMPDIR, one per user id; tests check
        // that it is left empty, or block it with a file.
        return tmp->path() + "/tarnwick-" + std::to_string(::getuid());
    }
    int gridIndex(const std::string& name) const {
        // Matches on "/" plus the name at the end of the path; -1 when no photo matches.
        for (int i = 0; i < form->iemPhotos->count(); ++i)
            if (form->iemPhotos->imagePath(i).endsWith(QByteArray::fromStdString("/" + name)))
                return i;
        return -1;
    }
    // Selects the named photos in this order, as clicks and Ctrl+clicks would.
    void select(const std::vector<std::string>& names) {
        QWidget* viewport = form->iemPhotos->viewport();
        bool first = true;
        for (const std::string& name : names) {
            const int i = gridIndex(name);
            // QVERIFY2 returns from this helper only; the calling test goes on.
            QVERIFY2(i >= 0, name.c_str());
            form->iemPhotos->ensureVisible(i);
            QTest::mouseClick(viewport, Qt::LeftButton,
                              first ? Qt::NoModifier : Qt::ControlModifier,
                              form->iemPhotos->cellRectInViewport(i).center());
            first = false;
        }
        QCOMPARE(form->iemPhotos->multiSelectedImagesCount(), int(names.size()));
        for (size_t k = 0; k < names.size(); ++k)
            QCOMPARE(form->iemPhotos->multiSelectedImage(int(k)), gridIndex(names[k]));
    }
    // Clicks Save To EXE and waits until the script has run out.
    void runBuild(ModalScript& script) {
        form->btnSaveExe->click();  // returns when the build has ended
        // Steps still pending once the click returns get up to 20 seconds to be answered.
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 20000);
        QVERIFY2(script.problems.isEmpty(), qPrintable(script.problems.join(QStringLiteral("; "))));
    }
    // The window is idle once the top panel and the grid are enabled again and the progress panel
    // is hidden.
    void expectIdle() {
        QVERIFY(form->pnlTop->isEnabled());
        QVERIFY(form->iemPhotos->isEnabled());
        QVERIFY(!form->pnlProcess->isVisible());
    }
    std::vector<StoredPhoto> photosOf(const std::string& path) {
        SlideShow show = readSlideShow(path, playerBytes);
        if (!show.problems.empty()) qWarning("%s", show.problems.front().c_str());
        // QVERIFY returns from the lambda only, so this function can still return the photos; the
        // first problem is logged first to explain the failure.
        [&] { QVERIFY(show.problems.empty()); }();
        return std::move(show.photos);
    }

private slots:
    void initTestCase() {
        // TMPDIR is set before the window exists, so the build's temporary folder lies inside this
        // scratch folder.
        tmp.emplace("gui-tmp");
        tmpdir.emplace("TMPDIR", tmp->path());
        builderDir.emplace("gui-builder");
        photoDir.emplace("gui-photos");
        outDir.emplace("gui-out");
        writeAll(*builderDir / "Brindlecast.bin", playerBytes);
        ::chmod((*builderDir / "Brindlecast.bin").c_str(), 0755);
        writeJpeg(*photoDir / "A.jpg", pattern(1030, 773, 110, 200));
        writePng(*photoDir / "B.png", pattern(773, 1030, 72, 72));
        writeTiff(*photoDir / "C.tif", pattern(300, 300, 300, 300));
        // Text under a JPEG name, so loading it fails.
        writeAll(*photoDir / "D.jpg", "not a picture");
        writeJpeg(*photoDir / "caf\xE9.jpg", pattern(640, 480, 96, 96));  // a Latin-1 name

        form = new TfrmDemo;
        // The globals are set here and cleared in cleanupTestCase before the windows are deleted.
        builder::frmDemo = form;
        dialog = new TfrmResize(form);
        builder::frmResize = dialog;
        form->setBuilderFolder(QString::fromStdString(builderDir->path()));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->iemPhotos->fillFromDirectory(QByteArray::fromStdString(photoDir->path()));
        // Five files were written above, so all five, including the unreadable one, must be
        // listed.
        QCOMPARE(form->iemPhotos->count(), 5);
    }

    // TMPDIR is restored before its scratch folder is removed, and the globals are cleared before
    // the windows are deleted.
    void cleanupTestCase() {
        builder::frmResize = nullptr;
        builder::frmDemo = nullptr;
        delete dialog;
        delete form;
        outDir.reset();
        photoDir.reset();
        builderDir.reset();
        tmpdir.reset();
        tmp.reset();
    }

    // With nothing selected, only a message box appears and no save dialog opens.
    void noSelectionShowsTheMessageOnly() {
        form->iemPhotos->deselectAll();
        ModalScript script;
        script.then("box", ok());
        runBuild(script);
        QCOMPARE(script.boxes, QStringList{QStringLiteral(
                                   "Tarnwick 2: Please selecte Photos you want to Save to EXE")});
        expectIdle();
    }

    // At 55%: B.png 773 x 1030 becomes 424 x 566 at 40 dpi (72 * 0.55 = 39.6); A.jpg 1030 x 773
    // becomes 566 x 424 at 60 dpi (110 * 0.55 = 60.5, to even); C.tif becomes 165 x 165 at 165
    // dpi.
    void shrunkInSelectionOrderThenAtOwnSize() {
        select({"B.png", "A.jpg", "C.tif"});
        const std::string target = *outDir / "show.exe";
        bool busyWhileReporting = false;
        QPoint panelAt;
        ModalScript script;
        script.then("save", saveAs(target))
            .then("options", options(9))  // "55%"
            .then("box", ok([&] {
                      // The success box shows while the build is still busy: the controls are
                      // disabled and the progress stands at 3 of 3.
                      busyWhileReporting =
                          !form->pnlTop->isEnabled() && !form->iemPhotos->isEnabled() &&
                          form->pnlProcess->isVisible() &&
                          form->lblProgress->text() == QStringLiteral("Generating Fianl EXE") &&
                          form->pbProgress->maximum() == 3 && form->pbProgress->value() == 3;
                      panelAt = form->pnlProcess->pos();
                  }));
        runBuild(script);
        QCOMPARE(script.boxes, QStringList{QStringLiteral("Tarnwick 2: ") + kSuccess});
        QVERIFY(busyWhileReporting);
        // 322 x 63 is the panel's size, centred on the window's outer frame.
        const QSize outer = form->frameGeometry().size();
        QCOMPARE(panelAt, QPoint(builder::panelPosition(outer.width(), 322),
                                 builder::panelPosition(outer.height(), 63)));
        expectIdle();
        // The temporary folder is left empty after a successful build.
        QVERIFY(entriesOf(tempFolder()).empty());

        std::vector<StoredPhoto> stored = photosOf(target);
        QCOMPARE(stored.size(), size_t(3));
        QCOMPARE(stored[0].name, std::string("B.png"));
        QCOMPARE(stored[1].name, std::string("A.jpg"));
        QCOMPARE(stored[2].name, std::string("C.tif"));
        QCOMPARE(QSize(stored[0].width, stored[0].height), QSize(424, 566));
        QCOMPARE(QSize(stored[1].width, stored[1].height), QSize(566, 424));
        QCOMPARE(QSize(stored[2].width, stored[2].height), QSize(165, 165));
        QCOMPARE(QPoint(stored[0].dpiX, stored[0].dpiY), QPoint(40, 40));
        QCOMPARE(QPoint(stored[1].dpiX, stored[1].dpiY), QPoint(60, 60));
        QCOMPARE(QPoint(stored[2].dpiX, stored[2].dpiY), QPoint(165, 165));
        struct stat st {};
        ::stat(target.c_str(), &st);
        // The built file gets the same mode as the player copy.
        QCOMPARE(st.st_mode & 0777, 0755u);

        // Again into the same target, with Cancel in the options: every photo at its own size.
        // The options dialog still shows the size chosen last.
        int shownIndex = -1;
        ModalScript again;
        again.then("save", saveAs(target))
            .then("box", ok())  // the overwrite question
            .then("options",
                  optionsCancel([&] { shownIndex = dialog->cboImageSize->currentIndex(); }))
            .then("box", ok());
        runBuild(again);
        // Index 9 is the size chosen in the first build.
        QCOMPARE(shownIndex, 9);
        stored = photosOf(target);
        QCOMPARE(stored.size(), size_t(3));
        QCOMPARE(QSize(stored[0].width, stored[0].height), QSize(773, 1030));
        QCOMPARE(QSize(stored[1].width, stored[1].height), QSize(1030, 773));
        QCOMPARE(QPoint(stored[1].dpiX, stored[1].dpiY), QPoint(110, 200));
        QCOMPARE(QSize(stored[2].width, stored[2].height), QSize(300, 300));
        expectIdle();
    }

    // A cancelled save ends the build with no file; posted events are run so that any dialog
    // queued after the cancel would show.
    void cancelledSaveDialogEndsWithoutAnything() {
        select({"A.jpg"});
        const std::string target = *outDir / "never.exe";
        ModalScript script;
        script.then("save", cancel());
        runBuild(script);
        testing_support::runPostedEvents();
        QVERIFY(!QApplication::activeModalWidget());  // no further dialog follows
        QCOMPARE(script.problems, QStringList());
        QVERIFY(!exists(target));
        expectIdle();
    }

    // The file dialog itself refuses a path into a missing folder: a box appears while the save
    // dialog is still visible, and the same dialog is then cancelled.
    void aNameInAMissingFolderIsRefusedByTheSaveDialog() {
        select({"A.jpg"});
        const std::string target = *outDir / "missing/show.exe";
        bool stillOpen = false;
        ModalScript script;
        script
            .then("save",
                  [&](QWidget* modal) {
                      auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                      QVERIFY(name);
                      name->setText(QString::fromStdString(target));
                      static_cast<QDialog*>(modal)->accept();
                  })
            .then("box", ok([&] { stillOpen = form->dlgSave->isVisible(); }))
            .then("save", cancel());
        runBuild(script);
        QVERIFY(stillOpen);
        QCOMPARE(script.boxes.size(), 1);
        QVERIFY2(script.boxes.front().contains(QStringLiteral("The path does not exist")),
                 qPrintable(script.boxes.front()));
        QVERIFY(!exists(target));
        expectIdle();
    }

    // The unreadable photo does not stop the build: the success box comes first, then a second box
    // naming the file. The photo is still stored under its own name and passes photosOf's JPEG
    // checks; options(0) keeps A.jpg at 1030.
    void aPhotoThatFailsToLoadIsStoredAsAValidJpeg() {
        select({"D.jpg", "A.jpg"});
        const std::string target = *outDir / "broken.exe";
        ModalScript script;
        script.then("save", saveAs(target))
            .then("options", options(0))
            .then("box", ok())
            .then("box", ok());
        runBuild(script);
        const QString unread = QStringLiteral(
                                   "Tarnwick 2: 1 photo could not be read; the slide show shows a "
                                   "black picture in its place:\n") +
                               QString::fromStdString(*photoDir / "D.jpg") + " (";
        QCOMPARE(script.boxes.size(), 2);
        QCOMPARE(script.boxes[0], QStringLiteral("Tarnwick 2: ") + kSuccess);
        QVERIFY2(script.boxes[1].startsWith(unread), qPrintable(script.boxes[1]));
        const std::vector<StoredPhoto> stored = photosOf(target);
        QCOMPARE(stored.size(), size_t(2));
        QCOMPARE(stored[0].name, std::string("D.jpg"));
        QCOMPARE(stored[1].width, 1030);
        expectIdle();
    }

    // Each error ends the build: the box shows it naming the file, the window is idle again, and
    // the target and its folder are as they were.
    void errorsRestoreTheWindowAndShowTheError_data() {
        // The fault blocks the temporary folder with a file (0), holds the target open (1) or
        // makes the target one of the selected photos (2); %1 and %2 are filled in with the
        // temporary folder and the target.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("temporary folder not a folder")
            << 0 << QStringLiteral("The temporary folder \"%1\" is not a folder of this user");
        QTest::newRow("target held open")
            << 1 << QStringLiteral("Cannot open file \"%2\". Device or resource busy.");
        QTest::newRow("target is a selected photo")
            << 2
            << QStringLiteral("Cannot create the slide show \"%2\": it is one of the selected");
    }
    void errorsRestoreTheWindowAndShowTheError() {
        QFETCH(int, fault);
        QFETCH(QString, error);
        select({"C.tif", "A.jpg"});
        const std::string target =
            fault == 2 ? *photoDir / "A.jpg" : *outDir / ("error" + std::to_string(fault) + ".exe");
        // For fault 2 the target is A.jpg itself, so its current bytes are what must survive.
        const std::string before = fault == 2 ? readAll(target) : "an older slide show";
        if (fault != 2) writeAll(target, before);
        const std::vector<std::string> folderBefore =
            entriesOf(fault == 2 ? photoDir->path() : outDir->path());
        std::optional<platform::FileStream> holder;
        // The temporary folder is removed and a file is put in its place.
        if (fault == 0) {
            ::rmdir(tempFolder().c_str());
            writeAll(tempFolder(), "in the way");
        }
        if (fault == 1) holder.emplace(target, platform::FileMode::OpenRead);
        ModalScript script;
        script.then("save", saveAs(target)).then("box", ok());  // the overwrite question
        // With the target held open, no options dialog appears, so the error box follows the
        // overwrite question directly.
        if (fault != 1) script.then("options", options(9));
        script.then("box", ok([&] { expectIdle(); }));
        runBuild(script);
        // The holder is closed after the build, before the target is read and its folder listed.
        holder.reset();
        QCOMPARE(script.boxes.size(), 2);
        const QString expected =
            QStringLiteral("Tarnwick 2: ") +
            QString(error)
                .replace(QStringLiteral("%1"), QString::fromStdString(tempFolder()))
                .replace(QStringLiteral("%2"), QString::fromStdString(target));
        QVERIFY2(script.boxes[1].startsWith(expected), qPrintable(script.boxes[1]));
        expectIdle();
        QCOMPARE(readAll(target), before);
        QCOMPARE(entriesOf(fault == 2 ? photoDir->path() : outDir->path()), folderBefore);
        // Removes the blocking file so that later tests get a temporary folder again.
        if (fault == 0) ::unlink(tempFolder().c_str());
    }

    // A name that is not UTF-8: listed with a visible replacement, its thumbnail loaded, and its
    // photo stored with its pixels under a name of the code page.
    void aNameThatIsNotUtf8IsShownLoadedAndStored() {
        if (!platform::isUtf8CodePage(platform::systemCodePage()))
            QSKIP("the expected name is that of a UTF-8 or C locale");
        const int i = gridIndex("caf\xE9.jpg");
        QVERIFY(i >= 0);
        QCOMPARE(form->iemPhotos->imagePath(i),
                 QByteArray::fromStdString(*photoDir / "caf\xE9.jpg"));
        // The byte that is not UTF-8 is shown as the replacement character.
        QCOMPARE(form->iemPhotos->imageText(i), QString::fromUtf8("caf\xEF\xBF\xBD.jpg"));
        form->iemPhotos->ensureVisible(i);
        // Thumbnails load in the background: this waits until the state leaves Waiting, then
        // requires Loaded rather than failed.
        QTRY_VERIFY_WITH_TIMEOUT(
            form->iemPhotos->thumbState(i) != platform::ThumbnailGrid::ThumbState::Waiting, 20000);
        QCOMPARE(form->iemPhotos->thumbState(i), platform::ThumbnailGrid::ThumbState::Loaded);

        select({"caf\xE9.jpg", "A.jpg"});
        const std::string target = *outDir / "latin1.exe";
        ModalScript script;
        script.then("save", saveAs(target)).then("options", optionsCancel()).then("box", ok());
        runBuild(script);
        QCOMPARE(script.boxes, QStringList{QStringLiteral("Tarnwick 2: ") + kSuccess});
        const std::vector<StoredPhoto> stored = photosOf(target);
        QCOMPARE(stored.size(), size_t(2));
        // The name block holds the unencodable byte as '?'.
        QCOMPARE(stored[0].name, std::string("caf?.jpg"));
        QCOMPARE(QSize(stored[0].width, stored[0].height), QSize(640, 480));
        QCOMPARE(stored[1].name, std::string("A.jpg"));
    }

    void panelOfAWindow1601PixelsWideStartsAt640() {
        select({"C.tif"});
        form->setWindowState(Qt::WindowNoState);
        // The frame's width is subtracted, so the outer width comes to 1601: (1601 - 322) / 2 =
        // 639.5, which rounds to 640.
        const int frame = form->frameGeometry().width() - form->width();
        form->resize(1601 - frame, 700);
        QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry().width(), 1601, 20000);
        int left = -1;
        ModalScript script;
        script.then("save", saveAs(*outDir / "wide.exe"))
            .then("options", optionsCancel())
            .then("box", ok([&] { left = form->pnlProcess->x(); }));
        runBuild(script);
        QCOMPARE(left, 640);
    }

    // Last: closing the main window ends the run once the build is over.
    void closingDuringABuildLetsItFinishThenCloses() {
        // The close is posted from the options step, so it arrives while the build lets messages
        // through; the window must still show at the final box and close afterwards.
        select({"A.jpg", "C.tif"});
        const std::string target = *outDir / "closing.exe";
        bool stillShownAtTheEnd = false;
        ModalScript script;
        script.then("save", saveAs(target))
            .then("options", optionsCancel([&] {
                      // Arrives while the build lets messages through.
                      QTimer::singleShot(0, form, [&] { form->close(); });
                  }))
            .then("box", ok([&] { stillShownAtTheEnd = form->isVisible(); }));
        runBuild(script);
        QVERIFY(stillShownAtTheEnd);
        QCOMPARE(photosOf(target).size(), size_t(2));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 20000);
    }
};

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    // The title is the caption of every box, so it begins each expected box text.
    app.setTitle(QStringLiteral("Tarnwick 2"));
    // The window's close ends the run only after the last test.
    app.setQuitOnLastWindowClosed(false);
    DemoBuildTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DemoBuildTest.moc"
