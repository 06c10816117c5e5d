/*
 * Qt Test cases for the platform Application and its helpers. They cover the shortcut hook that
 * sees keys before the focused widget, the idle handler, and guarded slots and event handlers that
 * turn an exception into an error box. They also cover the hourglass cursor, the shipped styles,
 * the owner and frame of a message box, file dialog completion and CJK glyphs. Modal boxes are
 * answered through answerNextModal, whose log gives the count, title and text of what it answered.
 * cleanup runs after every test function and empties the hook, the idle handler and the style
 * sheet, so no test's settings reach the next.
 */
#include <QCompleter>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "ModalAnswer.h"
#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/app/Guarded.h"
#include "platform/app/HourglassCursor.h"

using platform::Application;
using testing_support::answerNextModal;

namespace {

// A widget that logs the keys it receives into a shared log.
class KeyLogger : public QWidget {
public:
    // StrongFocus lets setFocus give this widget the keyboard, so QTest key clicks land on it.
    KeyLogger(QStringList* log, bool accept, QWidget* parent = nullptr)
        : QWidget(parent), log_(log), accept_(accept) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int k = e->key();
        // Modifier presses are skipped, so Ctrl+A leaves a single entry, for the A.
        if (k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt) return;
        *log_ << QStringLiteral("widget:%1").arg(objectName());
        // Qt passes an ignored key on to the parent widget. When parent and child both log into
        // the same list, this shows the order the key travelled in.
        if (accept_)
            e->accept();
        else
            e->ignore();
    }

private:
    QStringList* log_;
    bool accept_;
};

// The owner and frame of the next modal box, which it then accepts.
struct BoxSeen {
    // QPointer turns null if the owner is destroyed before the test compares it.
    QPointer<QWidget> owner;
    Qt::WindowFlags flags;
    std::shared_ptr<testing_support::ModalLog> answerNext() {
        // The parent and window flags are recorded before the box is accepted, so the test can
        // check them after the box has closed.
        return answerNextModal([this](QWidget* modal) {
            owner = modal->parentWidget();
            flags = modal->windowFlags();
            static_cast<QDialog*>(modal)->accept();
        });
    }
};

// The exception comes from an event handler rather than from a connected slot, so it must be
// caught while the application delivers the event.
class ThrowingWidget : public QWidget {
protected:
    void keyPressEvent(QKeyEvent*) override { throw std::runtime_error("key failed"); }
};

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        Application::instance()->setShortCutHandler({});
        Application::instance()->setIdleHandler({});
        qApp->setStyleSheet({});
    }

    // Each row pairs a Qt key and modifiers with the virtual-key code the hook must receive, and
    // says whether the hook consumes the key.
    void shortCutHookRunsBeforeTheFocusedWidget_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("virtualKey");
        QTest::addColumn<bool>("consume");
        QTest::newRow("Ctrl+A consumed")
            << int(Qt::Key_A) << int(Qt::ControlModifier) << 0x41 << true;
        QTest::newRow("A passed on") << int(Qt::Key_A) << int(Qt::NoModifier) << 0x41 << false;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << 27 << false;
        QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << 37 << true;
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 40 << false;
    }

    void shortCutHookRunsBeforeTheFocusedWidget() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, virtualKey);
        QFETCH(bool, consume);
        QStringList log;
        int seenKey = -1;
        Qt::KeyboardModifiers seenModifiers;
        Application::instance()->setShortCutHandler(
            [&](int vk, Qt::KeyboardModifiers mods, bool& handled) {
                // handled must start false, so the hook is the first to decide about the key.
                QVERIFY(!handled);
                if (vk == 0x10 || vk == 0x11 || vk == 0x12)
                    return;  // the modifier keys' own presses
                log << QStringLiteral("hook");
                seenKey = vk;
                seenModifiers = mods;
                // A true value stops the key before the widget. The expected log below has the
                // widget's entry only when consume is false.
                handled = consume;
            });
        QWidget window;
        auto* target = new KeyLogger(&log, true, &window);
        target->setObjectName(QStringLiteral("target"));
        window.show();
        target->setFocus();

        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(seenKey, virtualKey);
        QCOMPARE(seenModifiers, Qt::KeyboardModifiers(modifiers));
        QStringList expected{QStringLiteral("hook")};
        if (!consume) expected << QStringLiteral("widget:target");
        QCOMPARE(log, expected);
    }

    void shortCutHookConsumesAnEditorsKey() {
        Application::instance()->setShortCutHandler(
            [](int vk, Qt::KeyboardModifiers, bool& handled) { handled = vk == 0x41; });
        QWidget window;
        auto* edit = new QLineEdit(&window);
        window.show();
        edit->setFocus();
        // The hook consumes only 'a', so typing "xay" leaves "xy" in the line edit.
        QTest::keyClicks(edit, QStringLiteral("xay"));
        QCOMPARE(edit->text(), QStringLiteral("xy"));
    }

    void keyIgnoredByAChildReachesTheHookOnce() {
        QStringList log;
        int calls = 0;
        Application::instance()->setShortCutHandler(
            [&](int, Qt::KeyboardModifiers, bool&) { ++calls; });
        QWidget window;
        auto* parent = new KeyLogger(&log, true, &window);
        parent->setObjectName(QStringLiteral("parent"));
        auto* child = new KeyLogger(&log, false, parent);
        child->setObjectName(QStringLiteral("child"));
        window.show();
        child->setFocus();
        // The child ignores B and the parent accepts it, yet the hook runs once per key and not
        // once per widget the key passes. The second click shows the count keeps rising.
        QTest::keyClick(child, Qt::Key_B);
        QCOMPARE(calls, 1);
        QCOMPARE(log,
                 (QStringList{QStringLiteral("widget:child"), QStringLiteral("widget:parent")}));
        QTest::keyClick(child, Qt::Key_B);
        QCOMPARE(calls, 2);
    }

    void fileDialogsKeepTheirKeys() {
        int calls = 0;
        Application::instance()->setShortCutHandler([&](int, Qt::KeyboardModifiers, bool& handled) {
            ++calls;
            handled = true;
        });
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Falls back to the dialog itself when nothing in it has focus yet.
        QWidget* focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        // The hook would consume every key, yet keys typed into a file dialog never reach it.
        QCOMPARE(calls, 0);
    }

    void keysOfAModalFileDialogsPopupStayItsOwn() {
        int calls = 0;
        Application::instance()->setShortCutHandler(
            [&](int vk, Qt::KeyboardModifiers, bool& handled) {
                if (vk != 0x41) return;  // not the Ctrl key's own press
                ++calls;
                handled = true;
            });
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The dialog must be the running modal widget for the popup case below.
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(&dialog));
        // The name completer's list: a popup window without a parent, as QCompleter makes it.
        QStringList log;
        KeyLogger popup(&log, true);
        popup.setWindowFlag(Qt::Popup);
        popup.show();
        QTest::keyClick(&popup, Qt::Key_A, Qt::ControlModifier);
        // While a modal file dialog runs, a parentless popup's keys bypass the hook.
        QCOMPARE(calls, 0);
        QCOMPARE(log.size(), 1);  // the popup got the key
        popup.close();
        dialog.close();

        // Without a modal file dialog, the same popup's keys reach the hook.
        KeyLogger free(&log, true);
        free.setWindowFlag(Qt::Popup);
        free.show();
        QTest::keyClick(&free, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(calls, 1);
    }

    void idleHandlerRunsWhenTheLoopWaits() {
        // A loop that waits for its events (qWait only polls).
        auto waitInLoop = [] {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        };
        int calls = 0;
        Application::instance()->setIdleHandler([&] { ++calls; });
        waitInLoop();
        // The handler ran at least once while the loop waited for its timer.
        QVERIFY(calls > 0);
        Application::instance()->setIdleHandler({});
        const int before = calls;
        waitInLoop();
        // An empty handler turns idle calls off, so the count stays where it was.
        QCOMPARE(calls, before);

        // A handler set again runs once per wait, as the first did.
        int again = 0;
        // This handler is replaced before any wait, so only the next one may run.
        Application::instance()->setIdleHandler([&] { ++again; });
        int first = 0;
        QEventLoop loop;
        Application::instance()->setIdleHandler([&] {
            ++first;
            loop.quit();
        });
        // The loop ends on the handler's first call. first being 1 shows it ran once, and again
        // being 0 shows the replaced handler never ran.
        loop.exec();
        QCOMPARE(again, 0);
        QCOMPARE(first, 1);
    }

    void guardedHandlerShowsTheErrorAndTheProgramGoesOn() {
        QPushButton button;
        bool after = false;
        // guarded wraps the lambda, so an exception thrown in the slot becomes an error box
        // instead of leaving the event loop.
        QObject::connect(&button, &QPushButton::clicked, platform::guarded([&] {
            throw std::runtime_error("Cannot open file \"x\". No such file");
            after = true;
        }));
        auto box = answerNextModal();
        button.click();
        // One box was shown, with the title the tests expect from the application and the
        // exception's message as its text.
        QCOMPARE(box->count, 1);
        QCOMPARE(box->title, QStringLiteral("Test Title"));
        QCOMPARE(box->text, QStringLiteral("Cannot open file \"x\". No such file"));
        // The statement after the throw never ran.
        QVERIFY(!after);

        // The next event is handled as usual, and arguments reach the handler.
        QSpinBox spin;
        int got = -1;
        QObject::connect(&spin, &QSpinBox::valueChanged,
                         platform::guarded([&](int v) { got = v; }));
        spin.setValue(7);
        QCOMPARE(got, 7);
    }

    void errorInAWidgetsEventHandlerIsReported() {
        ThrowingWidget widget;
        widget.show();
        auto box = answerNextModal();
        // The exception leaves keyPressEvent, and the box carries its message.
        QTest::keyClick(&widget, Qt::Key_Q);
        QCOMPARE(box->count, 1);
        QCOMPARE(box->title, QStringLiteral("Test Title"));
        QCOMPARE(box->text, QStringLiteral("key failed"));
    }

    void hourglassIsRestoredOnEveryPath() {
        QVERIFY(!QGuiApplication::overrideCursor());
        try {
            // The hourglass is an override cursor that is held while this object lives. The throw
            // below leaves the scope, and the destructor removes the cursor.
            platform::HourglassCursor hourglass;
            QVERIFY(QGuiApplication::overrideCursor());
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            throw std::runtime_error("fill failed");
        } catch (const std::runtime_error&) {
        }
        // No override cursor remains once the exception has been caught.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void stylesAreShippedAndDistinct() {
        Application* app = Application::instance();
        QVERIFY(app->styleNames().contains(QStringLiteral("Amethyst Kamri")));
        QVERIFY(app->styleNames().contains(QStringLiteral("Auric")));
        QVERIFY(app->trySetStyle(QStringLiteral("Amethyst Kamri")));
        const QString amethyst = app->styleSheet();
        QVERIFY(amethyst.contains(QStringLiteral("QPushButton")));
        // Lower-case "auric" still selects the style.
        QVERIFY(app->trySetStyle(QStringLiteral("auric")));  // names match without regard to case
        QVERIFY(!app->styleSheet().isEmpty());
        // The two styles give different style sheets.
        QVERIFY(app->styleSheet() != amethyst);
    }

    void missingStyleShowsABoxAndKeepsTheLook() {
        Application* app = Application::instance();
        const QString before = app->styleSheet();
        auto box = answerNextModal();
        // An unknown name returns false, shows one box and leaves the style sheet as it was.
        QVERIFY(!app->trySetStyle(QStringLiteral("Nowhere Blue")));
        QCOMPARE(box->count, 1);
        QCOMPARE(box->title, QStringLiteral("Test Title"));
        QCOMPARE(box->text, QStringLiteral("Style 'Nowhere Blue' not found"));
        QCOMPARE(app->styleSheet(), before);

        // Without the error dialog: no box.
        auto none = answerNextModal();
        QVERIFY(!app->trySetStyle(QStringLiteral("Nowhere Blue"), false));
        // Posted events are run before the count is read, so a box posted rather than shown at
        // once would still be counted.
        testing_support::runPostedEvents();
        QCOMPARE(none->count, 0);
        none->cancel();
    }

    void messageBoxIsCaptionedWithTheTitle() {
        auto box = answerNextModal();
        platform::messageBox(QStringLiteral("Done"));
        QCOMPARE(box->count, 1);
        QCOMPARE(box->title, QStringLiteral("Test Title"));
        QCOMPARE(box->text, QStringLiteral("Done"));
    }

    // Who owns a box nobody named an owner for, and its frame: a dialog's, kept above a window
    // that stays on top.
    void messageBoxHasAnOwnerAndADialogFrame_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("onTop");
        // Every situation runs twice, once with a normal window and once with a window that stays
        // on top.
        for (bool onTop : {false, true}) {
            const char* top = onTop ? " (on top)" : "";
            QTest::newRow(qPrintable(QStringLiteral("asker's window%1").arg(top)))
                << QStringLiteral("asker") << onTop;
            QTest::newRow(qPrintable(QStringLiteral("active window%1").arg(top)))
                << QStringLiteral("active") << onTop;
            QTest::newRow(qPrintable(QStringLiteral("main window, nothing shown%1").arg(top)))
                << QStringLiteral("main") << onTop;
            QTest::newRow(qPrintable(QStringLiteral("window being made, none named%1").arg(top)))
                << QStringLiteral("unnamed") << onTop;
            QTest::newRow(qPrintable(QStringLiteral("running modal dialog%1").arg(top)))
                << QStringLiteral("modal") << onTop;
        }
    }
    void messageBoxHasAnOwnerAndADialogFrame() {
        QFETCH(QString, situation);
        QFETCH(bool, onTop);
        auto* app = Application::instance();
        QWidget window(nullptr, onTop ? Qt::Window | Qt::WindowStaysOnTopHint : Qt::Window);
        auto* child = new QPushButton(&window);
        QWidget* expected = &window;
        QWidget* asker = nullptr;
        // Only the "main" row names a main window; the other rows must find the owner without one.
        app->setMainWindow(situation == QLatin1String("main") ? &window : nullptr);
        if (situation == QLatin1String("asker")) asker = child;
        // The "active" row shows and activates the window so that it is the active window when the
        // box opens.
        if (situation == QLatin1String("active")) {
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }

        BoxSeen seen;
        auto box = seen.answerNext();
        QDialog dialog(&window);
        if (situation == QLatin1String("modal")) {
            // A dialog run modally over the window asks without naming itself.
            expected = &dialog;
            // The single shot runs inside dialog.exec()'s loop, so the box is asked for while the
            // dialog is the running modal, and reject then ends that loop.
            QTimer::singleShot(0, &dialog, [&dialog] {
                platform::messageBox(QStringLiteral("Saved"));
                dialog.reject();
            });
            dialog.exec();
        } else {
            platform::messageBox(QStringLiteral("Saved"), asker);
        }
        // Waits up to 20 seconds for the answered box to be counted.
        QTRY_COMPARE_WITH_TIMEOUT(box->count, 1, 20000);
        QCOMPARE(seen.owner.data(), expected);
        // The box stays on top exactly when its owner does. It has a dialog's frame: no minimise
        // or maximise button, a close button and customised frame hints.
        QCOMPARE(bool(seen.flags & Qt::WindowStaysOnTopHint), onTop);
        QVERIFY(!(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(seen.flags & Qt::WindowCloseButtonHint);
        QVERIFY(seen.flags & Qt::CustomizeWindowHint);
        // Clears the main window so later tests start without one.
        app->setMainWindow(nullptr);
    }

    // A kept file dialog completes names only while shown: when the name typed in it appears in
    // the folder after it closed (the file it saved), no completion list opens to take the keys
    // of the next box.
    void keptFileDialogCompletesOnlyWhileShown() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFileDialog dialog(nullptr, QStringLiteral("Save"), folder.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model);
        // Both names run through the same dialog, so the check covers a dialog that is kept and
        // shown again.
        for (const QString& name : {QStringLiteral("picks"), QStringLiteral("above")}) {
            bool completesWhileShown = false;
            QTimer::singleShot(0, &dialog, [&dialog, &completesWhileShown, name] {
                auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // While the dialog is shown, the completer must be attached to its file name edit.
                completesWhileShown = edit->completer()->widget() == edit;
                // A whole path typed: its name completes to nothing yet.
                const QString path = dialog.directory().filePath(name);
                edit->setText(path);
                edit->completer()->setCompletionPrefix(path);
                edit->completer()->complete();
                // Return accepts the dialog with the typed path, which ends execFileDialog.
                QTest::keyClick(edit, Qt::Key_Return);
            });
            QCOMPARE(platform::execFileDialog(dialog), int(QDialog::Accepted));
            QVERIFY(completesWhileShown);
            QFile saved(folder.filePath(name + QStringLiteral(".bat")));
            QVERIFY(saved.open(QIODevice::WriteOnly));
            saved.close();
            // Waits up to 30 seconds for the file system model to list the new file.
            QTRY_VERIFY_WITH_TIMEOUT(model->index(saved.fileName()).isValid(), 30000);
            // The folder's listing, late as on a busy machine, now holds the name typed.
            emit model->directoryLoaded(folder.path());
            // The dialog has closed, so the late listing must not open a completion popup.
            QCOMPARE(QApplication::activePopupWidget(), nullptr);
        }
    }

    // The error box of the default handler follows the same rule.
    void errorBoxIsOwnedByTheMainWindow() {
        auto* app = Application::instance();
        QWidget window(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        app->setMainWindow(&window);
        BoxSeen seen;
        auto box = seen.answerNext();
        // The error is reported with no asker, so the box's owner must be the main window, and it
        // stays on top as that window does.
        platform::reportHandlerError(std::runtime_error("Cannot open file"));
        QTRY_COMPARE_WITH_TIMEOUT(box->count, 1, 20000);
        QCOMPARE(seen.owner.data(), &window);
        QVERIFY(seen.flags & Qt::WindowStaysOnTopHint);
        app->setMainWindow(nullptr);
    }

    // Names in Chinese, Japanese or Korean are drawn with real glyphs in the designed faces.
    void cjkNamesHaveGlyphs_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("text");
        QTest::newRow("Tahoma, Chinese")
            << QStringLiteral("Tahoma") << QStringLiteral("\u6d77\u6ee9");
        QTest::newRow("MS Sans Serif, Japanese")
            << QStringLiteral("MS Sans Serif") << QStringLiteral("\u3055\u304f\u3089");
        QTest::newRow("DejaVu Sans, Korean")
            << QStringLiteral("DejaVu Sans") << QStringLiteral("\ubc14\ub2e4");
    }
    void cjkNamesHaveGlyphs() {
        QFETCH(QString, family);
        QFETCH(QString, text);
        QFont font(family);
        // A fixed pixel size keeps the layout the same whatever the screen's resolution.
        font.setPixelSize(16);
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        // Glyph index 0 is a font's missing-glyph mark, so any zero means a character could not be
        // drawn. The failure message names the face that was actually used.
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (quint32 index : run.glyphIndexes()) {
                QVERIFY2(index != 0, qPrintable(run.rawFont().familyName()));
                ++glyphs;
            }
        }
        // Each of these characters is one UTF-16 unit and must give exactly one glyph.
        QCOMPARE(glyphs, text.size());
    }
};

// Returns a new test object on the heap; the caller owns it.
QObject* makeApplicationTest() { return new ApplicationTest; }

#include "ApplicationTest.moc"
