/*
 * Table-driven test of builder::readNumber, which skips leading spaces (a tab stops it), takes an
 * optional sign and a $, 0x or X hex prefix, and reads digits up to the first one it cannot use,
 * giving 0 when none is read. If reading stops early after a minus sign, the sign is dropped:
 * "-50x" gives 50. A decimal read stops before the digit that would overflow and keeps what it
 * has; for example, "2147483648" gives 214748364. Hex reads at most eight significant digits and
 * wraps within 32 bits: "$FFFFFFFF" gives -1, and negating it gives 1.
 */
#include <QTest>

#include "builder/ReadNumber.h"

class ReadNumberTest : public QObject {
    Q_OBJECT

private slots:
    void reads_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("number");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("blanks only") << "   " << 0;
        QTest::newRow("plain") << "72" << 72;
        QTest::newRow("leading blanks") << "  80" << 80;
        QTest::newRow("leading zero") << "072" << 72;
        QTest::newRow("trailing letter") << "72a" << 72;
        QTest::newRow("trailing blank") << "80 " << 80;
        QTest::newRow("negative") << "-50" << -50;
        QTest::newRow("negative stopped drops the sign") << "-50x" << 50;
        QTest::newRow("plus") << "+7" << 7;
        QTest::newRow("dollar hex") << "$64" << 100;
        QTest::newRow("0x hex") << "0x1F" << 31;
        QTest::newRow("X hex") << "X1f" << 31;
        QTest::newRow("negative hex") << "-$64" << -100;
        QTest::newRow("exponent is not read") << "1e2" << 1;
        QTest::newRow("sign alone") << "-" << 0;
        QTest::newRow("prefix alone") << "$" << 0;
        QTest::newRow("0x alone") << "0x" << 0;
        QTest::newRow("letter first") << "a72" << 0;
        QTest::newRow("tab is no blank") << "\t5" << 0;
        QTest::newRow("hex fills 32 bits") << "$FFFFFFFF" << -1;
        QTest::newRow("hex negated modulo 2^32") << "-$FFFFFFFF" << 1;
        QTest::newRow("hex leading zeros are not significant") << "$0000000064" << 100;
        QTest::newRow("hex stops before a ninth digit") << "$123456789" << 0x12345678;
        QTest::newRow("decimal max") << "2147483647" << 2147483647;
        QTest::newRow("decimal min") << "-2147483648" << qint32(-2147483647 - 1);
        QTest::newRow("decimal overflow stops") << "2147483648" << 214748364;
        QTest::newRow("decimal overflow far out") << "99999999999999" << 999999999;
        QTest::newRow("negative overflow stops") << "-3000000000" << 300000000;
    }

    void reads() {
        QFETCH(QString, text);
        QFETCH(qint32, number);
        QCOMPARE(builder::readNumber(text), number);
    }
};

QObject* makeReadNumberTest() { return new ReadNumberTest; }

#include "ReadNumberTest.moc"
