#include "player/TfrmBrowser.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "imaging/core/Jpeg.h"
#include "platform/app/Application.h"
#include "platform/app/Guarded.h"
#include "platform/app/VirtualKey.h"
#include "platform/app/WindowFrames.h"
#include "platform/io/CodePage.h"
#include "platform/io/FileStream.h"
#include "platform/view/PhotoView.h"
#include "player/ApplicationEvents.h"
#include "player/DecodeScheduler.h"
#include "player/PhotoBytes.h"
#include "player/PhotoSteps.h"
#include "player/PictureButton.h"
#include "player/Random.h"
#include "player/printscreen/PrintScreenGuard.h"
#include "player/selection/SelectionList.h"
#include "player/thumbnails/BrowseThumbnailsForm.h"
#include "store/PhotoStore.h"

namespace player {

namespace {

constexpr int kEffectCount = 162;  // the effects drawn: 1 .. 162
constexpr int kTransitionMs = 600;
constexpr int kSlideInterval = 4000;
constexpr int kBarHeight = 53;
constexpr int kDesignWidth = 900;  // of the bar, whose right-anchored controls keep their distance
constexpr int kLabelGap = 6;       // between "Thumbnail View" and the file-name label

// Windows virtual-key codes of the player's keys.
constexpr int vkEscape = 27;
constexpr int vkLeft = 37;
constexpr int vkUp = 38;
constexpr int vkRight = 39;
constexpr int vkDown = 40;

// The screen cursor of the view: the open hand NHAND, entered as cursor number 11.
constexpr int crHand = 11;
constexpr int kHandHotX = 8;
constexpr int kHandHotY = 9;

QCursor screenCursor(int number) {
    if (number == crHand)
        return QCursor(QPixmap(QStringLiteral(":/player/nhand.png")), kHandHotX, kHandHotY);
    return QCursor(Qt::ArrowCursor);
}

// Entry i of a list, or the list's index error.
const QString& entry(const QStringList& list, int i) {
    if (i < 0 || i >= list.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return list[i];
}

QFont designFont(const char* family, int pixels, bool bold) {
    QFont font;
    font.setFamilies({QString::fromLatin1(family), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    // The stand-in face runs wider than the design's; captions must fit the designed widths.
    font.setStretch(QFont::SemiCondensed);
    return font;
}

}  // namespace

// The slideshow's view of timerSlide: switching it on starts a full interval, setting the value
// it already has changes nothing.
class TfrmBrowser::Timer : public SlideTimer {
public:
    QTimer* timer = nullptr;
    bool enabled() const override { return timer->isActive(); }
    void setEnabled(bool on) override {
        if (on == timer->isActive()) return;
        if (on)
            timer->start();
        else
            timer->stop();
    }
};

TfrmBrowser::TfrmBrowser(const QString& exeName, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      exeName_(exeName.isEmpty() ? QCoreApplication::applicationFilePath() : exeName),
      slideTimer_(std::make_unique<Timer>()),
      slideShow_(*slideTimer_) {
    createComponents();
    platform::setFixedFrame(*this);  // bsSingle: no resizing by dragging
    createDecoder();
    if (auto* app = platform::Application::instance(); app && !parent) app->setMainWindow(this);
    slideTimer_->timer = timerSlide;
    connectHandlers();
    try {
        FormCreate();
        storeRead_ = true;
    } catch (const std::exception& e) {
        platform::reportHandlerError(e);
    }
}

TfrmBrowser::~TfrmBrowser() {
    decoder_->cancel();
    decoder_->wait();  // no worker reads the file once it is closed
    FormDestroy();
}

void TfrmBrowser::createComponents() {
    setObjectName(QStringLiteral("frmBrowser"));
    setWindowTitle(QStringLiteral("Halvern Tarnwick"));
    QIcon icon;
    for (int side : {48, 32, 24, 16})
        icon.addFile(QStringLiteral(":/player/icon-%1.png").arg(side), QSize(side, side));
    setWindowIcon(icon);
    setFont(designFont("MS Sans Serif", 11, false));
    setAttribute(Qt::WA_QuitOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ieMain = new platform::PhotoView(this);
    ieMain->setObjectName(QStringLiteral("ieMain"));
    ieMain->setBackground(palette().color(QPalette::ButtonText));
    layout->addWidget(ieMain, 1);

    timerSlide = new QTimer(this);
    timerSlide->setObjectName(QStringLiteral("timerSlide"));
    timerSlide->setInterval(kSlideInterval);

    auto* bar = new QFrame(this);
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1 = bar;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kBarHeight);
    Panel1->resize(kDesignWidth, kBarHeight);
    Panel1->installEventFilter(this);
    layout->addWidget(Panel1);

    const auto picture = [this](const char* name, const char* file, int left, const char* hint) {
        auto* image = new PictureButton(Panel1);
        image->setObjectName(QString::fromLatin1(name));
        image->setGeometry(left, 9, 33, 35);
        image->setPixmap(QPixmap(QStringLiteral(":/player/%1").arg(QString::fromLatin1(file))));
        image->setToolTip(QString::fromLatin1(hint));
        return image;
    };
    imgFirst = picture("imgFirst", "arrow-up.png", 16, "Jump to First Photo (Up Arrow Key)");
    imgPrev = picture("imgPrev", "arrow-left.png", 55, "Jump to Previous Photo (Left Arrow Key)");
    imgNext = picture("imgNext", "arrow-right.png", 104, "Jump to Next Photo (Right Arrow Key)");
    imgLast = picture("imgLast", "arrow-down.png", 143, "Jump to Last Photo (Down Arrow Key)");

    chkRunSlideShow = new QCheckBox(QStringLiteral("Run Slideshow"), Panel1);
    chkRunSlideShow->setObjectName(QStringLiteral("chkRunSlideShow"));
    chkRunSlideShow->setGeometry(205, 18, 94, 17);
    chkRunSlideShow->setFont(
        font());  // set on the control itself: the style sheet drops inheritance
    chkRunSlideShow->setFocusPolicy(Qt::ClickFocus);  // the Tab key passes it by

    lblFileName = new QLabel(Panel1);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblFileName->setStyleSheet(
        QStringLiteral("QLabel { color: #800000; font: bold 16px \"Tahoma\"; }"));
    lblFileName->setGeometry(kDesignWidth - 6, 17, 0, 19);

    chkSelectPhoto = new QCheckBox(QStringLiteral("Select This Photo"), Panel1);
    chkSelectPhoto->setObjectName(QStringLiteral("chkSelectPhoto"));
    chkSelectPhoto->setGeometry(305, 18, 104, 17);
    chkSelectPhoto->setFont(font());
    // Nothing stands to its right until the right-anchored buttons: let the caption show whole.
    chkSelectPhoto->resize(std::max(104, chkSelectPhoto->sizeHint().width()), 17);

    const QString olive =
        QStringLiteral("QPushButton { color: #808000; font: bold 13px \"MS Sans Serif\"; }");
    cmdSaveSelList = new QPushButton(QStringLiteral("Save Selection List"), Panel1);
    cmdSaveSelList->setObjectName(QStringLiteral("cmdSaveSelList"));
    cmdSaveSelList->setGeometry(417, 14, 156, 24);
    cmdSaveSelList->setStyleSheet(olive);

    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    designSaveDialog(*dlgSave);

    ComboBox1 = createLineBuffer(Panel1);
    ComboBox1->setGeometry(317, 44, 145, 21);

    ApplicationEvents1 = new ApplicationEvents(this);
    ApplicationEvents1->setObjectName(QStringLiteral("ApplicationEvents1"));

    btnThumbnailView = new QPushButton(QStringLiteral("Thumbnail View"), Panel1);
    btnThumbnailView->setObjectName(QStringLiteral("btnThumbnailView"));
    btnThumbnailView->setGeometry(579, 14, 156, 24);
    btnThumbnailView->setStyleSheet(olive);

    setTabOrder(ieMain, chkRunSlideShow);
    setTabOrder(chkRunSlideShow, chkSelectPhoto);
    setTabOrder(chkSelectPhoto, cmdSaveSelList);
    setTabOrder(cmdSaveSelList, ComboBox1);
    setTabOrder(ComboBox1, btnThumbnailView);

    // Restored, the window stands in the middle of the desktop with a client area of 900 x 373.
    resize(kDesignWidth, 373);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area(QPoint(), size());
        area.moveCenter(screen->availableGeometry().center());
        move(area.topLeft());
    }
    setWindowState(Qt::WindowMaximized);
}

void TfrmBrowser::createDecoder() {
    decoder_ = new DecodeScheduler(
        [this](PhotoRange range) { return readRange(fileHandle_.load(), range); }, this);
    decoder_->setHandlers(
        platform::guarded([this](int idx, imaging::Bitmap bitmap, QSize fullSize) {
            photoDecoded(idx, std::move(bitmap), fullSize);
        }),
        platform::guarded(
            [this](int idx, imaging::Bitmap bitmap) { detailDecoded(idx, std::move(bitmap)); }),
        platform::guarded([](const std::string& message) { throw std::runtime_error(message); }));
}

void TfrmBrowser::connectHandlers() {
    using platform::guarded;
    connect(ieMain, &platform::PhotoView::viewChange, this,
            guarded([this](int change) { ieMainViewChange(change); }));
    connect(ieMain, &platform::PhotoView::detailWanted, this,
            guarded([this](double scale) { detailWanted(scale); }));
    connect(ieMain, &platform::PhotoView::transitionEnded, this,
            guarded([this] { transitionEnded(); }));
    connect(ieMain, &platform::PhotoView::doubleClicked, this,
            guarded([this] { ieMainDblClick(); }));
    connect(ieMain, &platform::PhotoView::keyDown, this,
            guarded([this](int key, Qt::KeyboardModifiers modifiers) {
                ieMainKeyDown(platform::virtualKeyCode(key, modifiers), modifiers);
            }));
    connect(imgFirst, &PictureButton::clicked, this, guarded([this] { imgFirstClick(); }));
    connect(imgPrev, &PictureButton::clicked, this, guarded([this] { imgPrevClick(); }));
    connect(imgNext, &PictureButton::clicked, this, guarded([this] { imgNextClick(); }));
    connect(imgLast, &PictureButton::clicked, this, guarded([this] { imgLastClick(); }));
    // A check box raises its click whenever its state changes, by the user or by code.
    connect(chkRunSlideShow, &QCheckBox::toggled, this,
            guarded([this](bool) { chkRunSlideShowClick(); }));
    connect(chkSelectPhoto, &QCheckBox::toggled, this,
            guarded([this](bool) { chkSelectPhotoClick(); }));
    connect(cmdSaveSelList, &QPushButton::clicked, this,
            guarded([this] { cmdSaveSelListClick(); }));
    connect(btnThumbnailView, &QPushButton::clicked, this,
            guarded([this] { btnThumbnailViewClick(); }));
    connect(timerSlide, &QTimer::timeout, this, guarded([this] { timerSlideTimer(); }));
    ApplicationEvents1->setOnShortCut(
        guarded([this](int key, Qt::KeyboardModifiers modifiers, bool& handled) {
            ApplicationEvents1ShortCut(key, modifiers, handled);
        }));
}

// Reads the store's index from the end of the executable and holds the file open, unshared,
// until the window is destroyed. A file without a well-formed store raises an error before any
// field is filled.
void TfrmBrowser::FormCreate() {
    FileNames.clear();
    FileNamesSelected.clear();
    fileStr = std::make_unique<platform::FileStream>(QFile::encodeName(exeName_).toStdString(),
                                                     platform::FileMode::OpenRead);
    const store::StoreIndex index = store::readStore(*fileStr);

    QStringList names;
    for (const std::string& line : platform::decodeLines(index.nameBlock))
        names << QString::fromStdString(line);
    if (names.size() != qsizetype(index.photoCount))
        throw store::StoreError(store::StoreError::Kind::Damaged,
                                "The slide show is damaged: its name list does not match its "
                                "photo count.");
    FileNames = names;
    FileNamesSelected = QStringList(FileNames.size(), QStringLiteral("0"));
    FileOffsets = index.fileOffsets;
    NrOfFiles = int32_t(index.photoCount);
    photoRanges_ = store::photoRanges(FileOffsets, fileStr->size());
    fileHandle_ = fileStr->handle();

    ieMain->setWheelEnabled(false);
    ieMain->viewport()->setCursor(screenCursor(crHand));

    printScreenGuard_ = std::make_unique<PrintScreenGuard>();
    if (auto* app = platform::Application::instance())
        app->setIdleHandler(platform::guarded([this] { AppIdle(); }));
}

void TfrmBrowser::FormDestroy() {
    if (printScreenGuard_)
        if (auto* app = platform::Application::instance()) app->setIdleHandler({});
    printScreenGuard_.reset();
    fileStr.reset();
    FileNames.clear();
    FileNamesSelected.clear();
}

uint32_t TfrmBrowser::readPosition(int idx) const {
    return store::readPosition(FileOffsets, size_t(idx));
}

// The photo is decoded off this thread at the smallest DCT scale that fills the view and put on
// screen when it arrives; caption, label and box follow it then. More detail is decoded only
// when a zoom asks for it. A photo that does not load is not reported.
void TfrmBrowser::LoadImage(int idx) { requestPhoto(idx, false); }

void TfrmBrowser::requestPhoto(int idx, bool withTransition) {
    if (idx < 0 || size_t(idx) >= photoRanges_.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(idx) + ")");
    withTransition_ = withTransition;
    onView_.ask(idx);
    decoder_->request(idx, photoRanges_[size_t(idx)], ieMain->fitArea());
}

// The display step for the photo that has just been decoded: the picture now on screen is kept
// for the transition, the photo is set (the view-change step follows it), then the background
// and a randomly drawn transition. The step ends when the transition does.
void TfrmBrowser::photoDecoded(int idx, imaging::Bitmap bitmap, QSize fullSize) {
    onView_.arrived(idx);
    awaitingTransition_ = false;
    if (withTransition_) ieMain->prepareTransition();
    ieMain->setBitmap(std::move(bitmap), fullSize);
    if (withTransition_) {
        ieMain->setBackground(DynBackCol(false));
        ieMain->runTransition(platform::TransitionEffect(lastEffect_), kTransitionMs);
    }
    awaitingTransition_ = ieMain->isTransitionRunning();
    if (!awaitingTransition_) stepShown();
}

// The view's transition stopped; one cut short by the next photo is no step's end.
void TfrmBrowser::transitionEnded() {
    if (!awaitingTransition_) return;
    awaitingTransition_ = false;
    stepShown();
}

void TfrmBrowser::stepShown() {
    onView_.transitionEnded();
    if (onView_.stepEnded()) slideShow_.stepEnded();
}

void TfrmBrowser::detailWanted(double scale) {
    const int idx = onView_.onView();
    if (idx < 0 || size_t(idx) >= photoRanges_.size()) return;
    decoder_->requestDetail(idx, photoRanges_[size_t(idx)], scale);
}

void TfrmBrowser::detailDecoded(int idx, imaging::Bitmap bitmap) {
    if (idx == onView_.onView()) ieMain->refineBitmap(std::move(bitmap));
}

void TfrmBrowser::ShowPhoto() {
    lastEffect_ = random(kEffectCount) + 1;  // the photo comes in with it once decoded
    requestPhoto(ImageIndex, true);
}

QColor TfrmBrowser::DynBackCol(bool /*Dominante*/) const { return QColor(0x50, 0x50, 0x50); }

void TfrmBrowser::FormShow() {
    ImageIndex = 0;
    ShowPhoto();
}

// Caption, label and box describe the photo on view, which may still be the one before the
// photo last asked for.
void TfrmBrowser::ieMainViewChange(int /*Change*/) {
    const int i = onView_.described();
    if (!ieMain->hasImage() || i < 0) return;  // the design caption stays until the first photo
    const QString& name = entry(FileNames, i);
    setWindowTitle(QFileInfo(exeName_).fileName() + QStringLiteral(" - (") +
                   QString::number(i + 1) + QStringLiteral(" of ") + QString::number(NrOfFiles) +
                   QStringLiteral(")") + QStringLiteral(" File: ") + name);
    fileNameText_ = name;
    placeRightAnchored();
    // Raises the box's click only when its state changes.
    chkSelectPhoto->setChecked(entry(FileNamesSelected, i) == QLatin1String("1"));
}

void TfrmBrowser::ieMainDblClick() { close(); }

void TfrmBrowser::ieMainKeyDown(int Key, Qt::KeyboardModifiers /*Shift*/) {
    if (Key == vkEscape) close();
}

void TfrmBrowser::imgFirstClick() {
    ImageIndex = firstPhoto(NrOfFiles);
    ShowPhoto();
}

void TfrmBrowser::imgPrevClick() {
    ImageIndex = previousPhoto(ImageIndex, NrOfFiles);
    ShowPhoto();
}

void TfrmBrowser::imgNextClick() {
    ImageIndex = nextPhoto(ImageIndex, NrOfFiles);
    ShowPhoto();
}

void TfrmBrowser::imgLastClick() {
    ImageIndex = lastPhoto(NrOfFiles);
    ShowPhoto();
}

void TfrmBrowser::chkRunSlideShowClick() { slideShow_.boxChanged(chkRunSlideShow->isChecked()); }

// Marks the photo the box shows.
void TfrmBrowser::chkSelectPhotoClick() {
    const int i = onView_.markTarget() >= 0 ? onView_.markTarget() : ImageIndex;
    if (i < 0 || i >= FileNamesSelected.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    FileNamesSelected[i] = chkSelectPhoto->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

void TfrmBrowser::cmdSaveSelListClick() {
    saveSelectionList(*ComboBox1, *dlgSave, [this] {
        QStringList marked;
        for (int i = 0; i < FileNamesSelected.size(); ++i)
            if (FileNamesSelected[i] == QLatin1String("1")) marked << entry(FileNames, i);
        return marked;
    });
}

void TfrmBrowser::btnThumbnailViewClick() {
    slideShow_.halt();  // the box stays as it is: the slideshow is halted until it is clicked
    showThumbnailWindow(*fileStr, FileOffsets, FileNames, timerSlide, this);
}

// The next interval starts once the tick's photo is on view and its transition is over.
void TfrmBrowser::timerSlideTimer() {
    slideShow_.tickStarted();
    try {
        ImageIndex = nextPhoto(ImageIndex, NrOfFiles);
        ShowPhoto();
    } catch (...) {
        slideShow_.tickAborted();
        throw;
    }
}

// Sees every key press of the program's windows, auto-repeats included, before the focused
// control; no modifier is tested and the key is never consumed.
void TfrmBrowser::ApplicationEvents1ShortCut(int CharCode, Qt::KeyboardModifiers /*modifiers*/,
                                             bool& /*Handled*/) {
    if (CharCode == vkEscape) close();
    if (CharCode == vkLeft) imgPrevClick();
    if (CharCode == vkUp) imgFirstClick();
    if (CharCode == vkRight) imgNextClick();
    if (CharCode == vkDown) imgLastClick();
}

void TfrmBrowser::AppIdle() {
    if (printScreenGuard_) printScreenGuard_->appIdle();
}

void TfrmBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_ || !storeRead_) return;
    shown_ = true;
    platform::guarded([this] { FormShow(); })();
}

// The program ends: no photo comes any more.
void TfrmBrowser::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) decoder_->cancel();
}

bool TfrmBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::Resize) placeRightAnchored();
    return QWidget::eventFilter(watched, event);
}

// The controls anchored to the bar's right edge keep their distance from it; the file-name label
// sizes itself to its text and grows to the left, up to the buttons: a longer name is shortened
// in the middle, and its tooltip holds it whole.
void TfrmBrowser::placeRightAnchored() {
    const int right = Panel1->width();
    const int shift = right - kDesignWidth;
    cmdSaveSelList->move(417 + shift, 14);
    btnThumbnailView->move(579 + shift, 14);
    const int areaLeft = btnThumbnailView->geometry().right() + 1 + kLabelGap;
    const int room = std::max(0, right - 6 - areaLeft);
    lblFileName->ensurePolished();
    lblFileName->setText(
        lblFileName->fontMetrics().elidedText(fileNameText_, Qt::ElideMiddle, room));
    lblFileName->setToolTip(fileNameText_);
    lblFileName->adjustSize();
    const int width = std::min(lblFileName->width(), room);
    lblFileName->setGeometry(right - 6 - width, 17, width, 19);
}

}  // namespace player
