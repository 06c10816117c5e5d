/*
 * Qt Test cases for the resize options dialog TfrmResize. design() checks the fixed layout, texts,
 * list items, slider range and tab order of a dialog that is never shown. The next three tests
 * drive txtDPI and sldDPI against each other. Text is read into the slider only when its value
 * lies in 5..300, and a slider change writes its value back as text. The modal tests queue a
 * callback with answerNextModal, which acts on the dialog once ShowModal shows it, then compare
 * the result code. makeResizeDialogTest hands a heap instance to the runner in main.cpp, which
 * deletes it after the run.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <limits>

#include "ModalAnswer.h"
#include "builder/TfrmResize.h"
#include "builder/slideshow/BuildRules.h"
#include "platform/app/Slider.h"

using builder::TfrmResize;
using testing_support::answerNextModal;

class ResizeDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Checks the designed state of a freshly built dialog without showing it, so every value here
    // is the constructor's default.
    void design() {
        TfrmResize dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Dezeriz Iredad Options"));
        QCOMPARE(dlg.size(), QSize(291, 172));
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());  // fixed border
        // Neither the minimise nor the maximise button hint may be set.
        QVERIFY(
            !(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(!dlg.isVisible());

        QCOMPARE(dlg.Label1->text(), QStringLiteral("Select New Size "));
        QCOMPARE(dlg.Label2->text(), QStringLiteral("Select New Resolution (DPI)"));
        QCOMPARE(dlg.cmdOK->text(), QStringLiteral("OK"));
        QCOMPARE(dlg.cmdCancel->text(), QStringLiteral("Cancel"));
        QVERIFY(dlg.cmdOK->isDefault());
        QVERIFY(!dlg.cmdCancel->isDefault());
        QCOMPARE(dlg.cmdOK->geometry(), QRect(114, 140, 75, 25));
        QCOMPARE(dlg.cmdCancel->geometry(), QRect(212, 140, 75, 25));
        QCOMPARE(dlg.cboImageSize->geometry(), QRect(128, 13, 145, 21));
        QCOMPARE(dlg.sldDPI->geometry(), QRect(17, 68, 214, 32));
        QCOMPARE(dlg.txtDPI->geometry(), QRect(237, 71, 36, 21));

        QVERIFY(!dlg.cboImageSize->isEditable());
        QStringList items;
        // Collects the visible item texts in index order so the whole list can be compared at
        // once.
        for (int i = 0; i < dlg.cboImageSize->count(); ++i) items << dlg.cboImageSize->itemText(i);
        // Each item shows the percent its index applies.
        QCOMPARE(items, (QStringList{"100%", "95%", "90%", "85%", "80%", "75%", "70%", "65%", "60%",
                                     "55%"}));
        // Ties each label to percentForIndex, so a change to that function must change the list
        // too. Index 3 gives "85%", which choiceSurvivesCancelIntoTheNextShowing relies on.
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items[i], QString::number(builder::percentForIndex(i).value()) + "%");
        QCOMPARE(dlg.cboImageSize->currentIndex(), 0);

        QCOMPARE(dlg.sldDPI->minimum(), 5);
        QCOMPARE(dlg.sldDPI->maximum(), 300);
        QCOMPARE(dlg.sldDPI->singleStep(), 1);
        QCOMPARE(dlg.sldDPI->value(), 72);
        QCOMPARE(dlg.txtDPI->text(), QStringLiteral("72"));
        QCOMPARE(dlg.txtDPI->maxLength(), std::numeric_limits<int>::max());  // no limit
        // With no validator, any text reaches the dialog's own reading of the number, as the odd
        // rows of typedTextMovesTheSlider need.
        QVERIFY(!dlg.txtDPI->validator());

        // Tab runs OK, Cancel, size list, slider; the edit box is reached with the mouse only.
        QCOMPARE(dlg.cmdOK->nextInFocusChain(), static_cast<QWidget*>(dlg.cmdCancel));
        QCOMPARE(dlg.cmdCancel->nextInFocusChain(), static_cast<QWidget*>(dlg.cboImageSize));
        // Steps past widgets that take no focus, so only focusable widgets count as the next stop
        // after the size list.
        QWidget* afterCombo = dlg.cboImageSize->nextInFocusChain();
        while (afterCombo && afterCombo->focusPolicy() == Qt::NoFocus)
            afterCombo = afterCombo->nextInFocusChain();
        QCOMPARE(afterCombo, static_cast<QWidget*>(dlg.sldDPI));
        // Click focus keeps txtDPI out of the Tab chain while still letting the mouse focus it.
        QCOMPARE(dlg.txtDPI->focusPolicy(), Qt::ClickFocus);
    }

    // Each row gives the text put into txtDPI, the slider value expected afterwards, and the text
    // expected afterwards. "4", "301", "" and "-50" are out of range or unreadable, so the slider
    // stays at 72 and the text is left as typed. "-50x" moves the slider to 50, and the slider
    // then rewrites the text as "50".
    void typedTextMovesTheSlider_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("shown");
        QTest::newRow("4 ignored") << "4" << 72 << "4";
        QTest::newRow("5") << "5" << 5 << "5";
        QTest::newRow("300") << "300" << 300 << "300";
        QTest::newRow("301 ignored") << "301" << 72 << "301";
        QTest::newRow("empty ignored") << "" << 72 << "";
        QTest::newRow("-50 ignored") << "-50" << 72 << "-50";
        QTest::newRow("-50x") << "-50x" << 50 << "50";
        QTest::newRow("$64") << "$64" << 100 << "100";
        QTest::newRow("blanks") << "  80" << 80 << "80";
        // "072" reads as 72, the slider's value already, so the slider does not change and the
        // typed text is not rewritten.
        QTest::newRow("equal value keeps the text") << "072" << 72 << "072";
        QTest::newRow("1e2 ignored") << "1e2" << 72 << "1e2";
        // No length limit: a long text is read whole.
        const QString longText = QString(40000, QLatin1Char(' ')) + QStringLiteral("80");
        QTest::newRow("40000 blanks, then 80") << longText << 80 << "80";
    }

    // setText alone moves the slider; the dialog is not shown and no key events are sent.
    void typedTextMovesTheSlider() {
        QFETCH(QString, typed);
        QFETCH(int, slider);
        QFETCH(QString, shown);
        TfrmResize dlg;
        dlg.txtDPI->setText(typed);
        QCOMPARE(dlg.sldDPI->value(), slider);
        QCOMPARE(dlg.txtDPI->text(), shown);
    }

    // Trace of typing "1500": "1" reads below 5, so the slider stays at 72. "15" and "150" move
    // it. "1500" exceeds 300, so it stays at 150 and the text is kept as typed.
    void typingFifteenHundredOneKeyAtATime() {
        TfrmResize dlg;
        dlg.show();
        dlg.txtDPI->setFocus();
        // Clearing gives empty text, which is ignored, so the slider keeps its default of 72.
        dlg.txtDPI->clear();
        QCOMPARE(dlg.sldDPI->value(), 72);
        QList<int> seen;
        for (QChar c : QStringLiteral("1500")) {
            QTest::keyClick(dlg.txtDPI, c.toLatin1());
            seen << dlg.sldDPI->value();
        }
        QCOMPARE(seen, (QList<int>{72, 15, 150, 150}));
        QCOMPARE(dlg.txtDPI->text(), QStringLiteral("1500"));
    }

    // The slider keys step 72 to 73, then End and Home jump to the range ends 300 and 5. Each
    // change rewrites txtDPI, which gives three textChanged signals.
    void sliderRewritesTheEditBox() {
        TfrmResize dlg;
        dlg.show();
        QSignalSpy texts(dlg.txtDPI, &QLineEdit::textChanged);
        dlg.sldDPI->setFocus();
        QTest::keyClick(dlg.sldDPI, Qt::Key_Right);
        QCOMPARE(dlg.txtDPI->text(), QStringLiteral("73"));
        QTest::keyClick(dlg.sldDPI, Qt::Key_End);
        QCOMPARE(dlg.txtDPI->text(), QStringLiteral("300"));
        QTest::keyClick(dlg.sldDPI, Qt::Key_Home);
        QCOMPARE(dlg.txtDPI->text(), QStringLiteral("5"));
        // The slider already holds 5, so no value change is raised and the spy count stays at
        // three.
        dlg.sldDPI->setValue(5);  // unchanged: nothing raised
        QCOMPARE(texts.count(), 3);
        // Out-of-step text is replaced by the slider's next change.
        dlg.txtDPI->setText(QStringLiteral("1500"));
        QTest::keyClick(dlg.sldDPI, Qt::Key_Right);
        QCOMPARE(dlg.txtDPI->text(), QStringLiteral("6"));
    }

    // One dialog is shown five times in turn, each showing answered by a different action. Escape
    // and the close box both end as mrCancel.
    void okCancelEscAndCloseBox() {
        TfrmResize dlg;
        // Enter with the size list focused chooses OK, the default button.
        answerNextModal([&](QWidget*) {
            dlg.cboImageSize->setFocus();
            // Return in the combo box reaches the default button, cmdOK, because the list is not
            // editable.
            QTest::keyClick(dlg.cboImageSize, Qt::Key_Return);
        });
        QCOMPARE(dlg.ShowModal(), TfrmResize::mrOk);
        answerNextModal([&](QWidget*) { QTest::keyClick(&dlg, Qt::Key_Escape); });
        QCOMPARE(dlg.ShowModal(), TfrmResize::mrCancel);
        answerNextModal([&](QWidget*) { dlg.close(); });
        QCOMPARE(dlg.ShowModal(), TfrmResize::mrCancel);
        // Enter on a focused Cancel chooses Cancel.
        answerNextModal([&](QWidget*) {
            dlg.cmdCancel->setFocus();
            // A focused Cancel button takes Return itself instead of the default OK.
            QTest::keyClick(dlg.cmdCancel, Qt::Key_Return);
        });
        QCOMPARE(dlg.ShowModal(), TfrmResize::mrCancel);
        answerNextModal([&](QWidget*) { dlg.cmdOK->click(); });
        QCOMPARE(dlg.ShowModal(), TfrmResize::mrOk);
    }

    // The dialog gets mainWindow as parent. Its first showing must be centred on the parent within
    // 2 pixels of Manhattan distance. Choices made before Cancel must still be there at the next
    // showing.
    void choiceSurvivesCancelIntoTheNextShowing() {
        QWidget mainWindow;
        mainWindow.setGeometry(100, 80, 800, 600);
        mainWindow.show();
        TfrmResize dlg(&mainWindow);
        QPoint centre;
        answerNextModal([&](QWidget*) {
            centre = dlg.frameGeometry().center();
            dlg.cboImageSize->setCurrentIndex(3);
            // Typing 150 moves the slider to 150. That value is read back in the second showing
            // even though this showing is cancelled.
            dlg.txtDPI->setText(QStringLiteral("150"));
            dlg.cmdCancel->click();
        });
        QCOMPARE(dlg.ShowModal(), TfrmResize::mrCancel);
        QVERIFY((centre - mainWindow.frameGeometry().center()).manhattanLength() <= 2);

        int index = -1;
        int dpi = -1;
        answerNextModal([&](QWidget*) {
            index = dlg.cboImageSize->currentIndex();
            dpi = dlg.sldDPI->value();
            dlg.cmdOK->click();
        });
        QCOMPARE(dlg.ShowModal(), TfrmResize::mrOk);
        QCOMPARE(index, 3);
        QCOMPARE(dpi, 150);
        // Index 3 shows the 85% item, matching percentForIndex(3) as checked in design().
        QCOMPARE(dlg.cboImageSize->currentText(), QStringLiteral("85%"));
    }
};

// Factory for the runner in main.cpp; the caller owns the returned object and deletes it after the
// run.
QObject* makeResizeDialogTest() { return new ResizeDialogTest; }

#include "ResizeDialogTest.moc"
