#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/app/Application.h"
#include "player/printscreen/PrintScreenGuard.h"
#include "tests/app/ModalAnswer.h"
#include "tests/app/PlayerTestMain.h"

using namespace testing_support;

// The guard as the main window installs it: on the application's idle hook.
class PrintScreenGuardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<player::PrintScreenGuard> guard_;
    std::unique_ptr<QLineEdit> window_;

    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    static bool clipboardEmpty() {
        const QMimeData* data = clipboard()->mimeData();
        return !data || data->formats().isEmpty();
    }
    // Runs an event loop that waits for events, as the program's does (QTest::qWait polls and
    // never lets the loop go idle).
    static void idle() {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    }

private slots:
    void init() {
        guard_ = std::make_unique<player::PrintScreenGuard>();
        platform::Application::instance()->setIdleHandler([this] { guard_->appIdle(); });
        window_ = std::make_unique<QLineEdit>();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup() {
        cancelModalAnswers();
        platform::Application::instance()->setIdleHandler([] {});
        window_.reset();
        guard_.reset();
    }

    void printScreenThenIdleEmptiesClipboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Print") << int(Qt::Key_Print) << int(Qt::NoModifier);
        QTest::newRow("Alt+Print") << int(Qt::Key_SysReq) << int(Qt::AltModifier);
        QTest::newRow("Shift+Print") << int(Qt::Key_Print) << int(Qt::ShiftModifier);
    }
    void printScreenThenIdleEmptiesClipboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        clipboard()->setText(QStringLiteral("a picture of the screen"));
        idle();
        QCOMPARE(clipboard()->text(), QStringLiteral("a picture of the screen"));

        QTest::keyClick(window_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        idle();
        QVERIFY(clipboardEmpty());
        // The key goes on to the window, unconsumed: nothing typed, nothing lost.
        QVERIFY(window_->text().isEmpty());
    }

    void copiedTextStaysWithoutPrintScreen() {
        clipboard()->setText(QStringLiteral("copied"));
        QTest::keyClicks(window_.get(), QStringLiteral("typing"));
        QTest::keyClick(window_.get(), Qt::Key_C, Qt::ControlModifier);
        idle();
        idle();
        QCOMPARE(clipboard()->text(), QStringLiteral("copied"));
        QCOMPARE(window_->text(), QStringLiteral("typing"));

        // The next Print Screen takes it away too.
        QTest::keyClick(window_.get(), Qt::Key_Print);
        idle();
        QVERIFY(clipboardEmpty());

        // Copied again afterwards: it stays; each press is acted on once.
        clipboard()->setText(QStringLiteral("later"));
        idle();
        idle();
        QCOMPARE(clipboard()->text(), QStringLiteral("later"));
    }

    void actsInsideModalLoops() {
        QDialog dialog(window_.get());
        bool emptiedWhileOpen = false;
        whenModal([&](QWidget* w) {
            clipboard()->setText(QStringLiteral("behind a dialog"));
            QTest::keyClick(w, Qt::Key_Print);
            // Answered on a later turn of the dialog's own loop, after it ran idle.
            QTimer::singleShot(40, &dialog, [&] {
                emptiedWhileOpen = clipboardEmpty();
                dialog.accept();
            });
        });
        dialog.exec();
        QVERIFY(emptiedWhileOpen);
    }

    // Where the platform is xcb: the server's key map counts, and a clipboard that another
    // program holds is emptied as well.
    void serverKeyMapAndForeignClipboard() {
        if (!guard_->watchesKeyMap()) QSKIP("not on the xcb platform");
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty()) QSKIP("xdotool is not installed");
        auto xkey = [&](const char* action) {
            QCOMPARE(QProcess::execute(xdotool, {QLatin1String(action), QStringLiteral("Print")}),
                     0);
        };

        // Down at the server, before any event of it reached the program.
        xkey("keydown");
        QVERIFY(guard_->printScreenPressed());
        // Held: every idle call empties the clipboard again.
        for (int round = 0; round < 2; ++round) {
            clipboard()->setText(QStringLiteral("held %1").arg(round));
            idle();
            QVERIFY(clipboardEmpty());
        }
        xkey("keyup");
        idle();
        QVERIFY(!guard_->printScreenPressed());

        // Another program's text: it stays until Print Screen, then it is gone.
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--hold-clipboard"), QStringLiteral("from another program")});
        QVERIFY(other.waitForReadyRead(10000));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard()->text(), QStringLiteral("from another program"),
                                  20000);
        idle();
        QCOMPARE(clipboard()->text(), QStringLiteral("from another program"));
        // Pressed while the other program has the keyboard: no event reaches us, the key map tells.
        xkey("keydown");
        idle();
        xkey("keyup");
        QVERIFY(clipboardEmpty());
        other.kill();
        other.waitForFinished();
    }

    void pressIsReportedOnce() {
        QTest::keyClick(window_.get(), Qt::Key_Print);
        platform::Application::instance()->setIdleHandler([] {});  // query by hand
        guard_ = std::make_unique<player::PrintScreenGuard>();
        QVERIFY(!guard_->printScreenPressed());
        QTest::keyClick(window_.get(), Qt::Key_Print);
        QVERIFY(guard_->printScreenPressed());
        if (!guard_->watchesKeyMap()) QVERIFY(!guard_->printScreenPressed());
    }
};

int main(int argc, char** argv) {
    // Stands for another program that keeps text on the clipboard.
    if (argc == 3 && std::strcmp(argv[1], "--hold-clipboard") == 0) {
        QGuiApplication app(argc, argv);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(argv[2]));
        std::puts("ready");
        std::fflush(stdout);
        return app.exec();
    }
    return runUnderPlayerApplication<PrintScreenGuardTest>(argc, argv);
}

#include "PrintScreenGuardTest.moc"
