#include "TfrmDemo.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "builder/Icons.h"
#include "builder/ThumbnailSource.h"
#include "imaging/core/Budget.h"
#include "platform/app/Application.h"
#include "platform/app/Guarded.h"
#include "platform/app/HourglassCursor.h"
#include "platform/grid/ThumbnailGrid.h"

namespace builder {

namespace {

constexpr int kClientWidth = 892;
constexpr int kClientHeight = 666;
constexpr int kStripHeight = 41;
constexpr int kVirtualKeyA = 0x41;

QFont designFont(int pixelSize, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // The stand-in faces run wider than the design's; captions must fit the designed widths.
    font.setStretch(QFont::SemiCondensed);
    return font;
}

// A strip button: none is the default, so Enter presses only the button that has the focus.
class StripButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            mods == Qt::NoModifier) {
            if (!event->isAutoRepeat()) click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

QPushButton* stripButton(QWidget* strip, const char* name, const QString& caption,
                         const QString& hint, int left, int width) {
    auto* button = new StripButton(caption, strip);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 10, width, 25);
    button->setToolTip(hint);
    // Set on each button: a style sheet on the strip would cut the window's font off.
    button->setFont(strip->font());
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The target dialog: a name in a folder that does not exist is refused in the dialog itself,
// which stays open, rather than failing later when the target is created.
class SaveDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo file(chosen.first());
            if (!file.absoluteDir().exists()) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("%1\nThe path does not exist.\nCheck the "
                                                    "path and try again.")
                                         .arg(QDir::toNativeSeparators(file.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

TfrmDemo::TfrmDemo(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmDemo"));
    setWindowTitle(QStringLiteral("Halvern Tarnwick 2"));
    setWindowIcon(programIcon());
    setFont(designFont(11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));  // the button face colour
    setPalette(pal);

    dlgSave = new SaveDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    dlgSave->setOption(QFileDialog::DontUseNativeDialog);
    dlgSave->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave->setFileMode(QFileDialog::AnyFile);
    dlgSave->setNameFilter(QStringLiteral("Slide Show Executable (*.exe)"));
    dlgSave->setDefaultSuffix(QStringLiteral("exe"));
    // The overwrite question stays on (QFileDialog asks unless DontConfirmOverwrite is set); the
    // folder of the name must exist (SaveDialog).

    pnlTop = new QFrame(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFrameShape(QFrame::NoFrame);
    pnlTop->setFont(font());
    // Its own grey under any style.
    pnlTop->setStyleSheet(QStringLiteral("#pnlTop { background-color: #808080; }"));
    pnlTop->setAutoFillBackground(true);
    QPalette grey = pnlTop->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    pnlTop->setPalette(grey);

    btnOpenImgs = stripButton(pnlTop, "btnOpenImgs", QStringLiteral("Select F&older..."),
                              QStringLiteral("Select Folder of Photos (Alt+O)"), 11, 96);
    btnSaveExe = stripButton(pnlTop, "btnSaveExe", QStringLiteral("&Save To EXE..."),
                             QStringLiteral("Save Selected Photos to EXE (Alt+S)"), 238, 88);
    btnExit = stripButton(pnlTop, "btnExit", QStringLiteral("E&xit"),
                          QStringLiteral("Close Tarnwick (Alt+X)"), 332, 88);

    pnlProcess = new QFrame(this);
    pnlProcess->setObjectName(QStringLiteral("pnlProcess"));
    pnlProcess->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlProcess->setAutoFillBackground(true);
    pnlProcess->resize(322, 63);
    pnlProcess->hide();

    Label1 = new QLabel(QStringLiteral("Processing Photo: "), pnlProcess);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(designFont(13, true));
    Label1->move(14, 13);
    Label1->adjustSize();
    lblProgress = new QLabel(QStringLiteral("1 of 100"), pnlProcess);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setFont(designFont(13, true));
    lblProgress->move(149, 12);
    lblProgress->adjustSize();
    pbProgress = new QProgressBar(pnlProcess);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setGeometry(14, 32, 259, 17);
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);

    btnSelectAll = stripButton(pnlTop, "btnSelectAll", QStringLiteral("Select &All"),
                               QStringLiteral("Select All Photos (Ctrl+A)"), 113, 88);

    iemPhotos = new platform::ThumbnailGrid(this);
    iemPhotos->setObjectName(QStringLiteral("iemPhotos"));
    iemPhotos->setThumbSize(155, 134);
    iemPhotos->setBorders(12, 4);
    iemPhotos->setFileFilter(&isListedImage);

    // The progress panel lies above the grid.
    pnlProcess->raise();

    // The strip leads the Tab order, in the design's order rather than the visual one.
    setTabOrder(btnOpenImgs, btnSaveExe);
    setTabOrder(btnSaveExe, btnExit);
    setTabOrder(btnExit, btnSelectAll);
    setTabOrder(btnSelectAll, iemPhotos);

    connect(btnOpenImgs, &QPushButton::clicked, this,
            platform::guarded([this] { btnOpenImgsClick(); }));
    connect(btnSelectAll, &QPushButton::clicked, this,
            platform::guarded([this] { btnSelectAllClick(); }));
    connect(btnSaveExe, &QPushButton::clicked, this,
            platform::guarded([this] { saveExeClicked(); }));
    connect(btnExit, &QPushButton::clicked, this, platform::guarded([this] { btnExitClick(); }));
    if (platform::Application* app = platform::Application::instance())
        app->setShortCutHandler(
            platform::guarded([this](int key, Qt::KeyboardModifiers mods, bool& handled) {
                ApplicationEvents1ShortCut(key, mods, handled);
            }));

    // A restored window has the design's client size, centred on the screen; it opens maximised.
    resize(kClientWidth, kClientHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), QSize(kClientWidth, kClientHeight));
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    setWindowState(Qt::WindowMaximized);
    layoutDocked();

    platform::guarded([this] { FormCreate(); })();
}

TfrmDemo::~TfrmDemo() {
    if (platform::Application* app = platform::Application::instance()) app->setShortCutHandler({});
}

void TfrmDemo::FormCreate() {
    iemPhotos->clear();
    iemPhotos->setLookAhead(500);
    // A loaded thumbnail is never released while it is out of view: the grid keeps them all.
    iemPhotos->setShowText(true);
    // Orientation adjustment: every thumbnail is turned as its orientation tag says.
    // The loaders share one memory budget: a decode reserves its estimated cost before it
    // allocates and waits while the others hold too much; one dearer than the whole budget runs
    // alone. The estimate is the decoder's, not a measure of what it allocates.
    auto budget = std::make_shared<imaging::MemoryBudget>(imaging::kGridBudgetBytes);
    thumbnailBudget_ = budget;
    // Each load stops once its result is no longer wanted (a new folder, Exit).
    iemPhotos->setLoader([budget](const QByteArray& path, QSize box,
                                  const platform::ThumbnailLoader::Cancelled& cancelled) {
        return readThumbnail(path, box, true, budget.get(), cancelled);
    });
}

void TfrmDemo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutDocked();
}

void TfrmDemo::layoutDocked() {
    // pnlTop docked to the bottom edge, the grid filling the rest.
    pnlTop->setGeometry(0, height() - kStripHeight, width(), kStripHeight);
    iemPhotos->setGeometry(0, 0, width(), std::max(0, height() - kStripHeight));
}

void TfrmDemo::btnExitClick() { close(); }

void TfrmDemo::btnOpenImgsClick() { SelectFolder(); }

void TfrmDemo::SelectFolder() {
    QFileDialog browser(this, QStringLiteral("Select Folder"));
    browser.setObjectName(QStringLiteral("folderBrowser"));
    browser.setOption(QFileDialog::DontUseNativeDialog);
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly);
    // Read-only: no folder can be made, renamed or deleted from the browser.
    browser.setOption(QFileDialog::ReadOnly);
    if (auto* newFolder = browser.findChild<QToolButton*>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    // A "Desktop" folder in the working folder is preselected; otherwise the browser opens at
    // the top of the user's files with nothing chosen.
    const QDir cwd = QDir::current();
    if (cwd.exists(QStringLiteral("Desktop"))) {
        browser.setDirectory(cwd);
        browser.selectFile(QStringLiteral("Desktop"));
    } else {
        browser.setDirectory(QDir::home());
    }
    if (browser.exec() != QDialog::Accepted) return;
    const QStringList chosen = browser.selectedFiles();
    if (chosen.isEmpty()) return;

    platform::HourglassCursor hourglass;
    iemPhotos->clear();
    iemPhotos->fillFromDirectory(QFile::encodeName(chosen.first()));
}

void TfrmDemo::btnSelectAllClick() {
    if (iemPhotos->count() > 0) iemPhotos->selectAll();
}

void TfrmDemo::ApplicationEvents1ShortCut(int charCode, Qt::KeyboardModifiers modifiers,
                                          bool& handled) {
    if (charCode != kVirtualKeyA || !(modifiers & Qt::ControlModifier)) return;
    if (iemPhotos->count() > 0) iemPhotos->selectAll();
    handled = true;
}

}  // namespace builder
