#include "TfrmResize.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <limits>

#include "ReadNumber.h"
#include "builder/Icons.h"
#include "builder/slideshow/BuildRules.h"
#include "platform/app/Guarded.h"
#include "platform/app/Slider.h"
#include "platform/app/WindowFrames.h"

namespace builder {

namespace {

constexpr int kMinDpi = 5;
constexpr int kSizeItems = 10;

template <class W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

}  // namespace

TfrmResize::TfrmResize(QWidget* mainForm)
    // Owned by the main window: the window manager keeps it with its owner, above it.
    : QDialog(mainForm, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint),
      mainForm_(mainForm) {
    platform::markDialogFrame(*this);
    setObjectName(QStringLiteral("frmResize"));
    setWindowTitle(QStringLiteral("Dezeriz Iredad Options"));
    setWindowIcon(programIcon());
    setFixedSize(291, 172);
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    font.setStretch(QFont::SemiCondensed);
    setFont(font);

    Label1 = place(new QLabel(QStringLiteral("Select New Size "), this), "Label1", 23, 17, 78, 13);
    Label2 = place(new QLabel(QStringLiteral("Select New Resolution (DPI)"), this), "Label2", 23,
                   54, 134, 13);
    // Labels size themselves to their captions.
    Label1->adjustSize();
    Label2->adjustSize();

    cmdOK = place(new QPushButton(QStringLiteral("OK"), this), "cmdOK", 114, 140, 75, 25);
    cmdOK->setDefault(true);
    cmdCancel =
        place(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel", 212, 140, 75, 25);

    cboImageSize = place(new QComboBox(this), "cboImageSize", 128, 13, 145, 21);
    cboImageSize->setEditable(false);
    // Each item shows the percent that the build applies for its index.
    for (int index = 0; index < kSizeItems; ++index)
        cboImageSize->addItem(QStringLiteral("%1%").arg(*percentForIndex(index)));
    cboImageSize->setCurrentIndex(0);

    sldDPI = place(new platform::Slider(this), "sldDPI", 17, 68, 214, 32);
    sldDPI->setRange(kMinDpi, 300);
    sldDPI->setSingleStep(1);
    sldDPI->setValue(72);

    txtDPI = place(new QLineEdit(QStringLiteral("72"), this), "txtDPI", 237, 71, 36, 21);
    txtDPI->setFocusPolicy(Qt::ClickFocus);                 // left out of the Tab order
    txtDPI->setMaxLength(std::numeric_limits<int>::max());  // no length limit

    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cboImageSize);
    setTabOrder(cboImageSize, sldDPI);

    // Connected after the design values are set: neither handler runs before the user acts.
    connect(cmdOK, &QPushButton::clicked, this, platform::guarded([this] { done(mrOk); }));
    connect(cmdCancel, &QPushButton::clicked, this, platform::guarded([this] { done(mrCancel); }));
    connect(sldDPI, &platform::Slider::valueChanged, this,
            platform::guarded([this] { sldDPIChange(); }));
    connect(txtDPI, &QLineEdit::textChanged, this, platform::guarded([this] { txtDPIChange(); }));
}

int TfrmResize::ShowModal() {
    // Esc and the close box reject; rejected counts as Cancel.
    const int result = exec();
    return result == mrOk ? mrOk : mrCancel;
}

void TfrmResize::sldDPIChange() {
    const QString text = QString::number(sldDPI->value());
    if (txtDPI->text() != text) txtDPI->setText(text);
}

void TfrmResize::txtDPIChange() {
    const int32_t n = readNumber(txtDPI->text());
    if (n >= kMinDpi && n <= sldDPI->maximum()) sldDPI->setValue(n);
}

void TfrmResize::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred over the main window each time it is shown.
    QRect over;
    if (mainForm_)
        over = mainForm_->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    if (over.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(over.center());
        move(frame.topLeft());
    }
}

}  // namespace builder
