#include "player/thumbnails/BrowseThumbnailsForm.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <mutex>

#include "common/HandOff.h"
#include "common/JobBarrier.h"
#include "common/LoadGate.h"
#include "imaging/core/Jpeg.h"
#include "platform/app/Dialogs.h"
#include "platform/app/Guarded.h"
#include "platform/app/HourglassCursor.h"
#include "platform/grid/ThumbnailGrid.h"
#include "platform/view/BitmapImage.h"
#include "player/PhotoBytes.h"
#include "player/selection/SelectionList.h"
#include "store/PhotoStore.h"

namespace player {

namespace {

// What the thumbnail window's loaders may hold for their decodes together: a decode that does not
// fit waits for the others, so a store of hostile photos cannot take more.
constexpr uint64_t kThumbnailBudgetBytes = uint64_t(128) << 20;

}  // namespace

TfrmBrowserThumbnails::TfrmBrowserThumbnails(const QStringList& FileNames, QWidget* parent)
    : QDialog(parent), fileNames_(FileNames) {
    setObjectName(QStringLiteral("frmBrowserThumbnails"));
    setWindowTitle(QStringLiteral("Halvern Tarnwick"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    resize(731, 461);
    setWindowState(Qt::WindowMaximized);

    iemPhotos = new platform::ThumbnailGrid(this);
    iemPhotos->setObjectName(QStringLiteral("iemPhotos"));
    iemPhotos->setThumbSize(310, 168);
    iemPhotos->setBorders(12, 4);
    iemPhotos->setShowText(false);
    iemPhotos->setFrameShape(QFrame::NoFrame);
    iemPhotos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    iemPhotos->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(53);

    cmdSaveSelList = new QPushButton(QStringLiteral("Save Selection List"), Panel1);
    cmdSaveSelList->setObjectName(QStringLiteral("cmdSaveSelList"));
    cmdSaveSelList->setFixedSize(156, 24);
    QFont buttonFont(QStringLiteral("MS Sans Serif"));
    buttonFont.setPixelSize(13);
    buttonFont.setBold(true);
    cmdSaveSelList->setFont(buttonFont);
    cmdSaveSelList->setStyleSheet(QStringLiteral("color: #808000;"));  // olive

    ComboBox1 = createLineBuffer(Panel1);
    ComboBox1->setGeometry(176, 20, 145, 21);

    btnClose = new QPushButton(QStringLiteral("Close"), Panel1);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFixedSize(113, 25);

    // Save at the left, Close keeping 10 pixels from the right edge.
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(14, 15, 10, 13);
    bar->setSpacing(0);
    bar->addWidget(cmdSaveSelList, 0, Qt::AlignTop);
    bar->addStretch(1);
    bar->addWidget(btnClose, 0, Qt::AlignTop);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(iemPhotos, 1);
    form->addWidget(Panel1);

    setTabOrder(cmdSaveSelList, ComboBox1);
    setTabOrder(ComboBox1, btnClose);

    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    designSaveDialog(*dlgSave);

    connect(cmdSaveSelList, &QPushButton::clicked, this,
            platform::guarded([this] { cmdSaveSelListClick(); }));
    // Close ends the showing with the result cancel, as Esc and the close box do.
    connect(btnClose, &QPushButton::clicked, this, platform::guarded([this] { reject(); }));
}

TfrmBrowserThumbnails::~TfrmBrowserThumbnails() = default;

// The photos are read and decoded on a pool of one worker per core; the file is read by one
// worker at a time, and each thumbnail takes its place in store order. A photo's bytes and its
// decode are reserved in one budget before they are held. A decode that asks for a retry runs
// again alone; one that throws leaves its cell empty. An error of the stream stops the loading
// and is raised here once the workers are done.
void TfrmBrowserThumbnails::loadPhotos(common::ByteSource& fileStr,
                                       const std::vector<uint32_t>& FileOffsets) {
    const QSize box = iemPhotos->thumbBox();
    const std::vector<PhotoRange> ranges = store::photoRanges(FileOffsets, fileStr.size());
    std::vector<QImage> thumbnails(ranges.size());
    std::mutex fileLock;  // also guards failure
    std::exception_ptr failure;
    stopLoads_ = false;
    const std::function<bool()> cancelled = [this] { return stopLoads_.load(); };
    imaging::MemoryBudget budget(kThumbnailBudgetBytes);
    common::LoadGate gate;
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    for (size_t i = 0; i < ranges.size(); ++i) {
        common::startHandedOver<QRunnable>(pool, [&, i] {
            struct Done {
                const QThreadPool* pool;
                ~Done() { common::handOver(pool); }  // to the wait below
            } done{&pool};
            common::runJob([&] {
                if (cancelled()) return;
                // The photo's bytes are held while it decodes: they count in the budget.
                const auto held = budget.reserve(ranges[i].end - ranges[i].begin, cancelled);
                if (!held) return;
                std::string bytes;
                bool read = false;
                {
                    std::lock_guard lock(fileLock);
                    if (failure) return;
                    common::runJob(
                        [&] {
                            bytes = readRange(fileStr, ranges[i]);
                            read = true;
                        },
                        [&](std::exception_ptr error) {
                            failure = error;
                            stopLoads_ = true;
                        });
                }
                if (!read) return;
                common::MemoryStream photo(std::move(bytes));
                const auto result = common::loadWithRetry(
                    gate, cancelled,
                    [&] {
                        photo.seek(0);
                        return loadThumbnail(photo, box, &budget, cancelled);
                    },
                    [](const platform::ThumbnailResult& r) { return r.retry; });
                if (result && !result->retry) thumbnails[i] = result->image;
            });
        });
    }
    pool.waitForDone();
    common::takeOver(&pool);
    if (failure) std::rethrow_exception(failure);
    for (const QImage& thumbnail : thumbnails) iemPhotos->appendImage(thumbnail);
}

void TfrmBrowserThumbnails::done(int result) {
    stopLoads_ = true;
    QDialog::done(result);
}

void TfrmBrowserThumbnails::cmdSaveSelListClick() {
    ComboBox1->clear();
    ComboBox1->clearEditText();
    const int n = iemPhotos->multiSelectedImagesCount();
    if (n <= 0) {
        platform::messageBox(QStringLiteral("Please select photos you want to print"));
        return;
    }
    saveSelectionList(*ComboBox1, *dlgSave, [this] {
        QStringList names;
        const int count = iemPhotos->multiSelectedImagesCount();
        for (int k = 0; k < count; ++k) {
            const int p = iemPhotos->multiSelectedImage(k);
            if (p >= 0 && p < fileNames_.size()) names << fileNames_[p];
        }
        return names;
    });
}

platform::ThumbnailResult loadThumbnail(common::ByteSource& stream, QSize box,
                                        imaging::MemoryBudget* budget,
                                        const std::function<bool()>& cancelled) {
    imaging::DecodeOptions options;
    options.boxWidth = box.width();
    options.boxHeight = box.height();
    options.budget = budget;
    options.cancelled = cancelled;
    imaging::Bitmap bitmap;
    const imaging::LoadResult result = imaging::loadJpegFromStream(stream, bitmap, options);
    if (!result) return {QImage(), result.retry};
    return {platform::toQImage(bitmap, platform::Alpha::Drop), false};
}

void showThumbnailWindow(common::ByteSource& fileStr, const std::vector<uint32_t>& FileOffsets,
                         const QStringList& FileNames, QTimer* timerSlide, QWidget* owner) {
    // Freed on every path, unless its owner went first and took it along.
    struct Owned {
        QPointer<TfrmBrowserThumbnails> window;
        ~Owned() { delete window.data(); }
    } owned;
    {
        platform::HourglassCursor hourglass;
        if (timerSlide) timerSlide->stop();
        owned.window = new TfrmBrowserThumbnails(FileNames, owner);
        owned.window->loadPhotos(fileStr, FileOffsets);
    }
    owned.window->exec();
}

}  // namespace player
