#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "GridLayout.h"
#include "GridSelection.h"
#include "ThumbnailLoader.h"

namespace platform {

// A scrolling grid of thumbnails with an ordered multi-selection. Paths are kept as the file
// system gave them (bytes); only the text under a thumbnail is decoded, for the screen. Entries are
// filled from a folder (their thumbnails then load on demand on the grid's own pool of 6 threads,
// the visible ones first, then up to lookAhead() following ones) or appended by the owner as ready
// images. A loaded thumbnail stays in memory until the grid is cleared; a failed one stays failed.
class ThumbnailGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Runs on the grid's pool threads; returns the picture for `path`, at most `box` in size if it
    // can (a larger one is scaled down), or a null image when it cannot be produced.
    using Loader = ThumbnailLoader::Loader;
    // The same with a cancel token that turns true once the result is no longer wanted, and a
    // result that may ask to be run again (ThumbnailLoader).
    using Load = ThumbnailLoader::Load;
    using FileFilter = std::function<bool(const QByteArray& fileName)>;

    enum class ThumbState { Waiting, Loaded, Failed };

    static constexpr int kThreadPoolSize = 6;

    explicit ThumbnailGrid(QWidget* parent = nullptr);
    ~ThumbnailGrid() override;

    void setLoader(Loader loader);
    void setLoader(Load load);
    // Decides which file names the folder fill lists (the format table). Without a filter every
    // file that passes the fill's own rules is listed.
    void setFileFilter(FileFilter filter);
    void setThumbSize(int width, int height);
    void setBorders(int horiz, int vert);
    // Draw each entry's text below its thumbnail (default on).
    void setShowText(bool show);
    // How many not yet loaded thumbnails after the last visible one are queued as well
    // (default 0: only the visible ones).
    void setLookAhead(int count);
    int thumbWidth() const { return layout_.thumbWidth; }
    int thumbHeight() const { return layout_.thumbHeight; }
    bool showText() const { return showText_; }
    int lookAhead() const { return lookAhead_; }

    // Removes every entry and the selection, puts the anchor on entry 0 and drops all pending
    // thumbnail work.
    void clear();
    // Waits until no thumbnail load runs; their results may still wait in the event queue.
    void waitForLoads() { loader_.waitForDone(); }
    // Stops every thumbnail load, queued or running, and waits at most `msecs` for the running
    // ones to end; false when one still runs then. For the program's end: the entries not loaded
    // stay so until the next scheduling pass.
    bool stopLoads(int msecs);
    // Appends one entry per image file of `dir` (not its subfolders), in listing order, with the
    // file name decoded in the system code page as text (a byte that does not decode shows as
    // U+FFFD); opens no file. Then the last entry alone is selected and the grid repaints once.
    void fillFromDirectory(const QByteArray& dir);
    // Appends a ready thumbnail (scaled down to the cell if larger); a null image gives an entry
    // without a picture. Changes no selection. Returns the new entry's index.
    int appendImage(const QImage& thumb, const QByteArray& path = {}, const QString& text = {});

    int count() const { return int(entries_.size()); }
    // The entry's path, byte for byte as the listing gave it.
    QByteArray imagePath(int i) const;
    QString imageText(int i) const;
    ThumbState thumbState(int i) const;
    QImage thumbnail(int i) const;
    // The area a thumbnail is fitted into: the cell less its frame and its text line.
    QSize thumbBox() const;

    int multiSelectedImagesCount() const { return selection_.size(); }
    int multiSelectedImage(int k) const { return selection_.at(k); }
    const GridSelection& selection() const { return selection_; }
    void selectAll();
    void deselectAll();

    // Where entry i lies in viewport coordinates; the entry under a viewport point, or -1.
    QRect cellRectInViewport(int i) const;
    int indexAt(QPoint viewportPos) const;
    void ensureVisible(int i);

signals:
    void selectionChanged();
    // A thumbnail of the current contents finished loading (or failed).
    void thumbnailReady(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry {
        QByteArray path;
        QString text;
        QImage thumb;
        enum class State : quint8 { Idle, Queued, Running, Loaded, Failed } state = State::Idle;
    };

    void relayout();
    void paintCell(QPainter& painter, int index, const QRect& cell) const;
    void scheduleLoads();
    void requestScheduling();
    void startQueued();
    void onThumbnailFinished(quint64 generation, int index, const QImage& image);
    void notifySelection(bool changed);
    int keyTarget(int key) const;

    GridLayout layout_;
    int selectionWidth_ = 3;
    bool showText_ = true;
    int lookAhead_ = 0;
    FileFilter fileFilter_;
    std::vector<Entry> entries_;
    GridSelection selection_;

    ThumbnailLoader loader_;
    std::deque<int> queue_;  // waiting loads, first to start at the front
    int running_ = 0;        // loads of the current generation handed to the pool
    bool schedulePosted_ = false;
};

}  // namespace platform
