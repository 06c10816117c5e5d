// The builder grid's labels: a file name's control characters are shown as '?', on one line.

#include <QImage>
#include <QTest>

#include "platform/grid/LabelText.h"
#include "platform/grid/ThumbnailGrid.h"

namespace {

class GridLabelTest : public QObject {
    Q_OBJECT

private slots:
    void controlCharactersBecomeMarks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << QStringLiteral("rose garden.jpg") << "rose garden.jpg";
        QTest::newRow("LF") << QStringLiteral("two\nlines.jpg") << "two?lines.jpg";
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb.jpg") << "a??b.jpg";
        QTest::newRow("tab") << QStringLiteral("col\tumn.jpg") << "col?umn.jpg";
        QTest::newRow("NUL-adjacent C0 ends") << QString(QChar(0x01)) + QChar(0x1F) << "??";
        QTest::newRow("DEL") << QStringLiteral("del\x7F.jpg") << "del?.jpg";
        QTest::newRow("C1 ends") << QString(QChar(0x80)) + QChar(0x9F) << "??";
        QTest::newRow("first printable after C1")
            << QString(QChar(0xA0)) + QStringLiteral("x") << QString(QChar(0xA0)) + "x";
        QTest::newRow("space and tilde stay") << QStringLiteral(" ~") << " ~";
        QTest::newRow("other scripts stay")
            << QStringLiteral("\u82b1\u3068\u00e9t\u00e9.jpg") << "\u82b1\u3068\u00e9t\u00e9.jpg";
    }
    void controlCharactersBecomeMarks() {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(platform::labelText(name), label);
    }

    // A label is drawn exactly as the name with its marks would be: a name holding LF, CR and a
    // tab is not drawn on two lines or with blanks. A grid with a plainly different name must
    // differ, or the comparison proves nothing.
    void drawnLabelShowsTheMarks() {
        const auto render = [](const QString& text) {
            platform::ThumbnailGrid grid;
            grid.resize(400, 300);
            grid.setShowText(true);
            QImage thumb(60, 40, QImage::Format_RGB32);
            thumb.fill(Qt::darkCyan);
            grid.appendImage(thumb, "/photos/x.jpg", text);
            return grid.grab().toImage();
        };
        const QImage withControls = render(QStringLiteral("a\nb\rc\td.jpg"));
        QCOMPARE(withControls, render(QStringLiteral("a?b?c?d.jpg")));
        QVERIFY(withControls != render(QStringLiteral("a b c d.jpg")));
    }
};

}  // namespace

QObject* makeGridLabelTest() { return new GridLabelTest; }

#include "GridLabelTest.moc"
