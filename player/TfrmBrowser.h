#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/Bitmap.h"
#include "player/PhotoBytes.h"
#include "player/PhotoOnView.h"
#include "player/SlideShow.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QTimer;

namespace platform {
class FileStream;
class PhotoView;
}  // namespace platform

namespace player {

class ApplicationEvents;
class DecodeScheduler;
class PictureButton;
class PrintScreenGuard;

// The player's main window: one photo of the slide show at a time, read straight from the
// program's own executable, above a bar of controls.
class TfrmBrowser : public QWidget {
    Q_OBJECT

public:
    // `exeName` is the slide-show file to read, by default the running executable. Creation reads
    // the store's index; when that fails the error has been shown and storeRead() is false.
    explicit TfrmBrowser(const QString& exeName = {}, QWidget* parent = nullptr);
    ~TfrmBrowser() override;

    bool storeRead() const { return storeRead_; }
    const QString& exeName() const { return exeName_; }
    // The effect the last display step drew (0 before the first); its photo comes in with it.
    int lastEffect() const { return lastEffect_; }

    // Components, in the order of the window's design.
    platform::PhotoView* ieMain;
    QTimer* timerSlide;
    QWidget* Panel1;
    PictureButton* imgFirst;
    PictureButton* imgPrev;
    PictureButton* imgNext;
    PictureButton* imgLast;
    QCheckBox* chkRunSlideShow;
    QLabel* lblFileName;
    QCheckBox* chkSelectPhoto;
    QPushButton* cmdSaveSelList;
    QFileDialog* dlgSave;
    QComboBox* ComboBox1;
    ApplicationEvents* ApplicationEvents1;
    QPushButton* btnThumbnailView;

    // The store's index, read once while the window is created.
    int32_t NrOfFiles = 0;
    int32_t ImageIndex = 0;
    std::vector<uint32_t> FileOffsets;  // [0]: the base position; [i >= 1]: PhotoOffsets[i]
    std::unique_ptr<platform::FileStream> fileStr;
    QStringList FileNames;
    QStringList FileNamesSelected;  // "1" marked, "0" not

    // Where photo `idx` is read from: 12 bytes before its JPEG data.
    uint32_t readPosition(int idx) const;
    // Reads photo `idx` from the executable into the view, off this thread: the view gets it
    // once it is decoded, unless a newer photo was asked for meanwhile. A photo that does not
    // load is not reported.
    void LoadImage(int idx);
    // The display step: the photo of ImageIndex comes in with a randomly drawn transition once
    // it is decoded; steps that come faster than photos decode land on the last one.
    void ShowPhoto();
    // The photo the view holds (-1 before the first), and its decodes.
    int shownIndex() const { return onView_.onView(); }
    const PhotoOnView& photoOnView() const { return onView_; }
    DecodeScheduler& decoder() const { return *decoder_; }
    QColor DynBackCol(bool Dominante) const;

    // Handlers.
    void FormShow();
    void ieMainViewChange(int Change);
    void ieMainDblClick();
    void ieMainKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void imgFirstClick();
    void imgPrevClick();
    void imgNextClick();
    void imgLastClick();
    void chkRunSlideShowClick();
    void chkSelectPhotoClick();
    void cmdSaveSelListClick();
    void btnThumbnailViewClick();
    void timerSlideTimer();
    void ApplicationEvents1ShortCut(int CharCode, Qt::KeyboardModifiers modifiers, bool& Handled);
    void AppIdle();

    SlideShowState slideShowState() const { return slideShow_.state(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Timer;

    void createComponents();
    void connectHandlers();
    void FormCreate();
    void FormDestroy();
    void placeRightAnchored();
    void createDecoder();
    void requestPhoto(int idx, bool withTransition);
    void photoDecoded(int idx, imaging::Bitmap bitmap, QSize fullSize);
    void detailDecoded(int idx, imaging::Bitmap bitmap);
    void detailWanted(double scale);
    void transitionEnded();
    void stepShown();

    QString exeName_;
    QString fileNameText_;  // the name lblFileName shows, whole
    bool storeRead_ = false;
    bool shown_ = false;
    int lastEffect_ = 0;
    DecodeScheduler* decoder_ = nullptr;
    std::vector<PhotoRange> photoRanges_;  // where each photo lies in the file
    std::atomic<int> fileHandle_{-1};      // of fileStr, for the decoder's reads
    bool withTransition_ = false;          // the photo asked for comes in with a transition
    bool awaitingTransition_ = false;      // the transition of the photo on view plays
    PhotoOnView onView_;
    std::unique_ptr<Timer> slideTimer_;
    SlideShow slideShow_;
    std::unique_ptr<PrintScreenGuard> printScreenGuard_;
};

}  // namespace player
