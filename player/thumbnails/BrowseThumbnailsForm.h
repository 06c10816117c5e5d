#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/ByteStream.h"
#include "platform/grid/ThumbnailLoader.h"

class QComboBox;
class QFileDialog;
class QPushButton;
class QTimer;

namespace imaging {
class MemoryBudget;
}

namespace platform {
class ThumbnailGrid;
}

namespace player {

// The thumbnail window: every photo of the slide show as a thumbnail, in store order, from
// which the selected ones are saved as a selection list. Created for one showing and freed.
class TfrmBrowserThumbnails : public QDialog {
    Q_OBJECT

public:
    // `FileNames`: the main window's photo names in store order, read by the save step.
    explicit TfrmBrowserThumbnails(const QStringList& FileNames, QWidget* parent = nullptr);
    ~TfrmBrowserThumbnails() override;

    platform::ThumbnailGrid* iemPhotos;
    QWidget* Panel1;
    QPushButton* cmdSaveSelList;
    QComboBox* ComboBox1;
    QFileDialog* dlgSave;
    QPushButton* btnClose;

    // Appends photo i of the store for each read position, in order. A photo whose data is not
    // recognised still takes its cell, left empty, so that grid position i holds photo i.
    void loadPhotos(common::ByteSource& fileStr, const std::vector<uint32_t>& FileOffsets);

    void cmdSaveSelListClick();

    // Ending the showing also stops loads still at work.
    void done(int result) override;

private:
    QStringList fileNames_;
    std::atomic<bool> stopLoads_{false};
};

// One thumbnail from a stream positioned at a photo's read position: the JPEG start search, a
// decode at the smallest DCT scale that still covers `box`, fitted into it. A null image when the
// data is not recognised, with `retry` set when the load failed for a passing reason. The decode
// reserves its cost from `budget` when one is given and stops once `cancelled` returns true.
platform::ThumbnailResult loadThumbnail(common::ByteSource& stream, QSize box,
                                        imaging::MemoryBudget* budget = nullptr,
                                        const std::function<bool()>& cancelled = {});

// The main window's "Thumbnail View" click: the hourglass while the window is made and filled,
// the slideshow timer switched off (the "Run Slideshow" box is not touched), every photo loaded
// from `fileStr` at its read position (FileOffsets[0] is the base position), then the window
// shown modally over `owner` and freed. Cursor and window are released on every path; errors
// propagate to the caller's guarded handler.
void showThumbnailWindow(common::ByteSource& fileStr, const std::vector<uint32_t>& FileOffsets,
                         const QStringList& FileNames, QTimer* timerSlide, QWidget* owner);

}  // namespace player
