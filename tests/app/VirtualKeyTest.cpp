/*
 * Checks platform::virtualKeyCode against a table of Qt keys and modifiers, each paired with the
 * Windows virtual-key code it should give, one data row per case.
 */
#include <QTest>

#include "platform/app/VirtualKey.h"

class VirtualKeyTest : public QObject {
    Q_OBJECT

private slots:
    // The rows cover letters with and without Control, a digit, navigation and function keys, and
    // Return and keypad Enter giving the same code. Each row's name says which key its number
    // belongs to.
    void mapsKeysToWindowsCodes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("code");
        QTest::newRow("A") << int(Qt::Key_A) << 0 << 0x41;
        QTest::newRow("Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << 0x5A;
        QTest::newRow("0") << int(Qt::Key_0) << 0 << 0x30;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0 << 27;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 37;
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 38;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 39;
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 40;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 36;
        QTest::newRow("Return") << int(Qt::Key_Return) << 0 << 13;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 13;
        QTest::newRow("Print") << int(Qt::Key_Print) << 0 << 0x2C;
        QTest::newRow("F1") << int(Qt::Key_F1) << 0 << 0x70;
        QTest::newRow("F12") << int(Qt::Key_F12) << 0 << 0x7B;
        QTest::newRow("Backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 9;
        // A shifted symbol such as Key_Exclam maps to the code of the key it is typed on, not to a
        // code of its own.
        QTest::newRow("shifted 1") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 0x31;
        // The keypad modifier selects separate codes: Key_Minus gives one value with it and
        // another without, as the next rows show.
        QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << 0x65;
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << 0x6D;
        QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << 0xBD;
        QTest::newRow("colon") << int(Qt::Key_Colon) << int(Qt::ShiftModifier) << 0xBA;
        // A key with no mapping gives 0.
        QTest::newRow("unknown") << int(Qt::Key_Launch0) << 0 << 0;
    }

    void mapsKeysToWindowsCodes() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, code);
        QCOMPARE(platform::virtualKeyCode(key, Qt::KeyboardModifiers(modifiers)), code);
    }
};

QObject* makeVirtualKeyTest() { return new VirtualKeyTest; }

#include "VirtualKeyTest.moc"
