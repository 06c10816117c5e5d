// Frames the window manager is asked for: dialogs without minimise or maximise, a modal window
// minimised with its owner, a main window that fills the free area at a fixed size, and a box
// whose list is longer than the screen.

#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include "ModalAnswer.h"
#include "platform/app/Dialogs.h"
#include "platform/app/WindowFrames.h"
#include "platform/app/WindowManager.h"

using testing_support::onNextModal;

namespace {

class WindowFrameTest : public QObject {
    Q_OBJECT

private slots:
    void dialogsAreMarked() {
        QWidget owner;
        QMessageBox box(&owner);
        QFileDialog files(&owner);
        QDialog marked(&owner);
        platform::markDialogFrame(marked);
        QDialog plain(&owner);  // a form shown modally, such as a thumbnail window
        QVERIFY(platform::hasDialogFrame(box));
        QVERIFY(platform::hasDialogFrame(files));
        QVERIFY(platform::hasDialogFrame(marked));
        QVERIFY(!platform::hasDialogFrame(plain));
        QVERIFY(!platform::hasDialogFrame(owner));
    }

    void windowManagersThatNeedMore_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("typed");
        QTest::newRow("openbox") << "Openbox" << true;
        QTest::newRow("openbox, other case") << "openbox" << true;
        QTest::newRow("another") << "KWin" << false;
        QTest::newRow("a name that holds it") << "Openbox-like" << false;
        QTest::newRow("none") << "" << false;
    }
    void windowManagersThatNeedMore() {
        QFETCH(QString, name);
        QFETCH(bool, typed);
        QCOMPARE(platform::wm::minimisesEveryDialog(name), typed);
        QCOMPARE(platform::wm::maximisesOnlyResizable(name), typed);
    }

    void fillingClientLeavesTheFrameInside_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("client");
        QTest::newRow("openbox frame")
            << QRect(0, 0, 1600, 1000) << QMargins(1, 20, 1, 1) << QRect(1, 20, 1598, 979);
        QTest::newRow("free area beside a panel")
            << QRect(0, 30, 1280, 994) << QMargins(4, 24, 4, 4) << QRect(4, 54, 1272, 966);
        QTest::newRow("no frame yet")
            << QRect(10, 0, 800, 600) << QMargins() << QRect(10, 0, 800, 600);
        QTest::newRow("frame larger than the area")
            << QRect(0, 0, 20, 20) << QMargins(15, 15, 15, 15) << QRect(15, 15, 1, 1);
    }
    void fillingClientLeavesTheFrameInside() {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, client);
        QCOMPARE(platform::fillingClient(available, frame), client);
    }

    // A modal window the window manager minimised takes its owner along and comes back with it;
    // a window that is not modal leaves its owner alone.
    void minimisedModalTakesItsOwnerAlong_data() {
        QTest::addColumn<bool>("modal");
        QTest::newRow("modal") << true;
        QTest::newRow("not modal") << false;
    }
    void minimisedModalTakesItsOwnerAlong() {
        QFETCH(bool, modal);
        QWidget owner;
        owner.resize(300, 200);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QDialog dialog(&owner);
        dialog.setModal(modal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        dialog.setWindowState(Qt::WindowMinimized);
        QTRY_COMPARE_WITH_TIMEOUT(owner.isMinimized(), modal, 20000);
        if (!modal) return;
        owner.setWindowState(Qt::WindowNoState);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isMinimized(), 20000);
        QVERIFY(dialog.isVisible());
        // Restoring the owner again later leaves the dialog as it is.
        dialog.setWindowState(Qt::WindowNoState);
        owner.setWindowState(Qt::WindowMinimized);
        owner.setWindowState(Qt::WindowNoState);
        QVERIFY(!dialog.isMinimized());
    }

    // Off openbox (here, no window manager) the fixed frame leaves the size and state to the
    // window manager; the dialog frame changes nothing Qt gave.
    void withoutOpenboxTheWindowKeepsItsState() {
        QWidget window;
        window.resize(400, 300);
        window.setWindowState(Qt::WindowMaximized);
        platform::setFixedFrame(window);
        QVERIFY(window.windowState() & Qt::WindowMaximized);
        QCOMPARE(window.minimumSize(), QSize(0, 0));
    }

    // 2,782 lines: the box stays within the screen's free area, its list scrolls and holds every
    // line, and OK lies inside the box.
    void longListStaysWithinTheScreen_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scrollsDown");
        QTest::addColumn<bool>("scrollsAcross");
        QTest::newRow("one short line") << 1 << 10 << false << false;
        QTest::newRow("2782 lines") << 2782 << 5 << true << false;
        QTest::newRow("lines wider than the screen") << 3 << 900 << false << true;
    }
    void longListStaysWithinTheScreen() {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(bool, scrollsDown);
        QFETCH(bool, scrollsAcross);
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("/photos/%1 ").arg(i) + QString(width, QLatin1Char('x'));
        QRect box, ok, list;
        int blocks = 0;
        bool down = false, across = false;
        onNextModal(
            [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
            [&](QWidget* modal) {
                auto* message = static_cast<QMessageBox*>(modal);
                box = message->frameGeometry();
                if (QAbstractButton* button = message->button(QMessageBox::Ok))
                    ok = QRect(button->mapTo(message, QPoint()), button->size());
                if (auto* edit = message->findChild<QPlainTextEdit*>(QStringLiteral("list"))) {
                    list = QRect(edit->mapTo(message, QPoint()), edit->size());
                    blocks = edit->document()->blockCount();
                    down = edit->verticalScrollBar()->maximum() > 0;
                    across = edit->horizontalScrollBar()->maximum() > 0;
                }
                message->done(QMessageBox::Ok);
            },
            5);
        platform::listMessageBox(QStringLiteral("Photos:"), lines);
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(!box.isEmpty());
        QVERIFY2(box.height() <= free.height() && box.width() <= free.width(),
                 qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
        QCOMPARE(blocks, count);
        QVERIFY(!ok.isEmpty());
        QVERIFY(QRect(QPoint(), box.size()).contains(ok));
        QVERIFY(list.bottom() < ok.top());  // the list above the buttons
        QCOMPARE(down, scrollsDown);
        QCOMPARE(across, scrollsAcross);
    }
};

}  // namespace

QObject* makeWindowFrameTest() { return new WindowFrameTest; }

#include "WindowFrameTest.moc"
