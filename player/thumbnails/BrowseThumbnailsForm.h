#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "common/ByteStream.h"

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

private:
    QStringList fileNames_;
};

// One thumbnail from a stream positioned at a photo's read position: the JPEG start search, a
// decode at the smallest DCT scale that still covers `box`, fitted into it. Null when the data
// is not recognised. The decode reserves its cost from `budget` when one is given.
QImage loadThumbnail(common::ByteSource& stream, QSize box,
                     imaging::MemoryBudget* budget = nullptr);

// The main window's "Thumbnail View" click: the hourglass while the window is made and filled,
// the slideshow timer switched off (the "Run Slideshow" box is not touched), every photo loaded
// from `fileStr` at its read position (FileOffsets[0] is the base position), then the window
// shown modally over `owner` and freed. Cursor and window are released on every path; errors
// propagate to the caller's guarded handler.
void showThumbnailWindow(common::ByteSource& fileStr, const std::vector<uint32_t>& FileOffsets,
                         const QStringList& FileNames, QTimer* timerSlide, QWidget* owner);

}  // namespace player
