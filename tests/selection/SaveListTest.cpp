/*
 * Drives player::saveSelectionList and its helpers as a user would: each test queues answers with
 * whenModal before the blocking call, so the file dialog, the overwrite question and the closing
 * message are each handled from inside their own exec() loop. init builds a fresh line buffer and
 * a save dialog aimed at a temporary folder, and cleanup drops unused answers and deletes every
 * file left there. The checks read back the bytes written, the message text and the buffer's item
 * count.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "platform/io/FileStream.h"
#include "player/selection/SelectionList.h"
#include "tests/app/ModalAnswer.h"
#include "tests/app/PlayerTestMain.h"

using namespace testing_support;

// The save step shared by both windows, driven through its dialog and boxes.
class SaveListTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The dialog is created as a child of this widget, so resetting it in cleanup deletes the
    // dialog too; both raw pointers below are set again by each init.
    std::unique_ptr<QWidget> window_;
    QComboBox* buffer_ = nullptr;
    QFileDialog* dialog_ = nullptr;

    static QByteArray contents(const QString& path) {
        QFile f(path);
        // The marker makes a missing file fail loudly, where an empty array would match the empty
        // CP1252 file that nothingListedGivesEmptyFileAndTheMessage expects.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Types `name` into the save dialog and confirms it; an overwrite question gets `overwrite`;
    // the closing message's text lands in `message`.
    void answerDialog(const QString& name, QString* message,
                      QMessageBox::StandardButton overwrite = QMessageBox::Yes,
                      QString* question = nullptr) {
        // The box answer is queued before accept(), because the overwrite question opens inside
        // accept() and the closing message opens later from saveSelectionList; passing dlg as the
        // previous window keeps the answer off the file dialog itself.
        whenModal([=](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Save Photo List"));
            auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(name);
            whenModal(
                [=](QWidget* box) {
                    auto* mb = qobject_cast<QMessageBox*>(box);
                    // Any box not starting with the success text is taken to be the file dialog's
                    // overwrite question.
                    if (mb && !mb->text().startsWith(
                                  QStringLiteral("Selection information Saved to file!"))) {
                        // The dialog's own question before it replaces a file.
                        if (question) *question = mb->text();
                        // Queued before the click so it is already waiting when the closing
                        // message opens; passing `box` as the previous window stops it from
                        // answering the question a second time.
                        if (overwrite == QMessageBox::Yes)
                            whenModal([=](QWidget* next) { answerMessage(next, message); }, box,
                                      "QMessageBox");
                        answerMessage(box, nullptr, overwrite);
                        // Refusing the question leaves the file dialog open, so it is rejected
                        // here to end the exec() the test is blocked in.
                        if (overwrite != QMessageBox::Yes) dlg->reject();
                        return;
                    }
                    answerMessage(box, message);
                },
                dlg, "QMessageBox");
            // accept() is virtual, so this still reaches the file dialog's own accept, which
            // checks the name and asks before it replaces a file.
            static_cast<QDialog*>(dlg)->accept();  // as the Save button does
        });
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        window_ = std::make_unique<QWidget>();
        buffer_ = player::createLineBuffer(window_.get());
        dialog_ = new QFileDialog(window_.get());
        player::designSaveDialog(*dialog_);
        dialog_->setDirectory(dir_.path());
    }

    // The default suffix is what turns "picks" into picks.bat below, and leaving
    // DontConfirmOverwrite off is what makes the overwrite question appear at all.
    void design() {
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("Save Photo List"));
        QCOMPARE(dialog_->nameFilters(),
                 QStringList{QStringLiteral("Photo Selection List (*.bat)")});
        QCOMPARE(dialog_->defaultSuffix(), QStringLiteral("bat"));
        QCOMPARE(dialog_->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(!dialog_->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(buffer_->objectName(), QStringLiteral("ComboBox1"));
        QVERIFY(!buffer_->isVisibleTo(window_.get()));
        QVERIFY(!buffer_->isEnabled());
        QCOMPARE(buffer_->currentText(), QStringLiteral("ComboBox1"));
    }

    void savesWithSuffixThenReplacesWholeFileAfterQuestion() {
        QString message;
        answerDialog(QStringLiteral("picks"), &message);
        // Each name becomes one CRLF-ended line, rename "n" "_removen"; the quotes keep "b c.jpg"
        // as one argument, and the count of 3 shows the buffer holds one item per written line.
        player::saveSelectionList(
            *buffer_, *dialog_,
            [] {
                return QStringList{"a.jpg", "b c.jpg", "d.jpg"};
            },
            "CP1252");
        const QString path = dir_.filePath(QStringLiteral("picks.bat"));
        QCOMPARE(message, QStringLiteral("Selection information Saved to file!"));
        QCOMPARE(contents(path), QByteArray("rename \"a.jpg\" \"_removea.jpg\"\r\n"
                                            "rename \"b c.jpg\" \"_removeb c.jpg\"\r\n"
                                            "rename \"d.jpg\" \"_removed.jpg\"\r\n"));
        QCOMPARE(buffer_->count(), 3);

        // The same name again: asked first, then no line of the first save remains.
        QString question;
        message.clear();
        // The name already carries the suffix, and the file holds only the z.jpg line afterwards,
        // so a second save replaces the file rather than appending to it.
        answerDialog(QStringLiteral("picks.bat"), &message, QMessageBox::Yes, &question);
        player::saveSelectionList(
            *buffer_, *dialog_, [] { return QStringList{"z.jpg"}; }, "CP1252");
        QVERIFY2(question.contains(QStringLiteral("picks.bat")), qPrintable(question));
        QCOMPARE(message, QStringLiteral("Selection information Saved to file!"));
        QCOMPARE(contents(path), QByteArray("rename \"z.jpg\" \"_removez.jpg\"\r\n"));
    }

    void namesLeftOutAreNamedInTheMessage() {
        QString message;
        answerDialog(QStringLiteral("some"), &message);
        player::saveSelectionList(
            *buffer_, *dialog_,
            [] {
                return QStringList{"a.jpg", "b?.jpg", "c\r\n.jpg", "d.jpg"};
            },
            "CP1252");
        // The carriage return and line feed in "c\r\n.jpg" show as two U+FFFD replacement
        // characters, each EF BF BD in UTF-8, so control characters never reach the message raw.
        QCOMPARE(message, QString::fromUtf8("Selection information Saved to file!\n\n"
                                            "2 marked photos were left out: their names cannot be "
                                            "written safely as commands.\n"
                                            "b?.jpg (holds a wildcard, * or ?)\n"
                                            "c\xEF\xBF\xBD\xEF\xBF\xBD.jpg (holds a control "
                                            "character)"));
        QCOMPARE(contents(dir_.filePath(QStringLiteral("some.bat"))),
                 QByteArray("rename \"a.jpg\" \"_removea.jpg\"\r\n"
                            "rename \"d.jpg\" \"_removed.jpg\"\r\n"));
    }

    void refusingTheQuestionKeepsTheFile() {
        const QString path = dir_.filePath(QStringLiteral("keep.bat"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier\r\n");
        }
        QString message;
        bool asked = false;
        // No code page is passed here, so this also runs saveSelectionList with its default.
        answerDialog(QStringLiteral("keep.bat"), &message, QMessageBox::No, nullptr);
        player::saveSelectionList(*buffer_, *dialog_, [&] {
            asked = true;
            return QStringList{"x.jpg"};
        });
        // The names callback is only asked after a file has been chosen, and an empty message
        // shows that no closing box was shown.
        QVERIFY(!asked);
        QVERIFY(message.isEmpty());
        QCOMPARE(contents(path), QByteArray("earlier\r\n"));
    }

    void cancelWritesNothingButEmptiesTheBuffer() {
        buffer_->addItem(QStringLiteral("left from last time"));
        bool shownOther = false;
        whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            QVERIFY(dlg);
            whenModal([&](QWidget*) { shownOther = true; }, dlg);
            dlg->reject();
        });
        player::saveSelectionList(*buffer_, *dialog_, [] { return QStringList{"a.jpg"}; });
        // Posted events are run after the call returns, so a box that opened late would still set
        // shownOther.
        runPostedEvents();
        QVERIFY(!shownOther);
        // The buffer is empty after a cancel even though it held an item from an earlier save.
        QCOMPARE(buffer_->count(), 0);
        QVERIFY(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
    }

    void nothingListedGivesEmptyFileAndTheMessage_data() {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CP1252") << "CP1252" << QByteArray();
        // A UTF-8 list starts with its three-byte byte-order mark even when there are no lines,
        // while CP1252 writes zero bytes.
        QTest::newRow("UTF-8") << "UTF-8" << QByteArray("\xEF\xBB\xBF");
    }
    void nothingListedGivesEmptyFileAndTheMessage() {
        QFETCH(QString, codePage);
        QFETCH(QByteArray, bytes);
        QString message;
        answerDialog(QStringLiteral("none"), &message);
        player::saveSelectionList(
            *buffer_, *dialog_, [] { return QStringList(); }, codePage.toStdString());
        QCOMPARE(message, QStringLiteral("Selection information Saved to file!"));
        QCOMPARE(contents(dir_.filePath(QStringLiteral("none.bat"))), bytes);
    }

    void fileErrorPropagatesWithoutTheMessage() {
        buffer_->addItem(QStringLiteral("rename \"a.jpg\" \"_removea.jpg\""));
        bool shown = false;
        whenModal([&](QWidget* w) {
            shown = true;
            w->close();
        });
        const QString path = dir_.filePath(QStringLiteral("no-such-folder/list.bat"));
        // Calling writeSelectionList directly with a path into a folder that does not exist must
        // throw platform::StreamError, show no box and create no file.
        QVERIFY_THROWS_EXCEPTION(platform::StreamError, player::writeSelectionList(*buffer_, path));
        runPostedEvents();
        QVERIFY(!shown);
        QVERIFY(!QFile::exists(path));
    }

    void cleanup() {
        // Unused answers are cancelled first so a leftover timer cannot answer a window in the
        // next test, and the files are removed so each test starts with an empty folder, which
        // cancelWritesNothingButEmptiesTheBuffer relies on.
        cancelModalAnswers();
        window_.reset();
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files))
            QFile::remove(dir_.filePath(f));
    }
};

#include "SaveListTest.moc"

int main(int argc, char** argv) { return runUnderPlayerApplication<SaveListTest>(argc, argv); }
