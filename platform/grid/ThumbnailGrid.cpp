/*
 * Shows a scrolling grid of thumbnails, one Entry per file, with cell positions from GridLayout
 * and the selection from GridSelection. Mouse and key events become GridSelection calls, and any
 * change repaints and emits selectionChanged through notifySelection. Relayout, scrolling and
 * loader or look-ahead changes post one deferred scheduleLoads. That call orders queue_, and
 * startQueued hands at most kMaxRunning requests to loader_. Each result arrives queued at
 * onThumbnailFinished, which stores the image, frees a slot and starts the next load. An entry
 * moves from Idle to Queued, Running, then Loaded or Failed.
 */
#include "ThumbnailGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "DirectoryListing.h"
#include "LabelText.h"
#include "common/HandOff.h"
#include "platform/io/CodePage.h"

namespace platform {
namespace {

const QColor kBackground(0x57, 0x57, 0x57);
const QColor kBorder(0x99, 0xa0, 0xa8);
const QColor kSelection(Qt::yellow);
const QColor kText(Qt::white);

// Loads handed to the pool at once: enough to keep its threads busy between two visits of the
// event loop, few enough that newly visible cells do not wait behind a long queue.
constexpr int kMaxRunning = 2 * ThumbnailGrid::kThreadPoolSize;

}  // namespace

ThumbnailGrid::ThumbnailGrid(QWidget* parent)
    : QAbstractScrollArea(parent), loader_(kThreadPoolSize) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::Base, kBackground);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(false);
    connect(&loader_, &ThumbnailLoader::finished, this, &ThumbnailGrid::onThumbnailFinished,
            Qt::QueuedConnection);
    relayout();
}

ThumbnailGrid::~ThumbnailGrid() {
    // The destructor waits for the pool after cancelling, so it returns only once the loader is
    // done.
    loader_.cancel();
    loader_.waitForDone();
}

void ThumbnailGrid::setLoader(Loader loader) {
    loader_.setLoader(std::move(loader));
    requestScheduling();
}

void ThumbnailGrid::setLoader(Load load) {
    loader_.setLoader(std::move(load));
    requestScheduling();
}

bool ThumbnailGrid::stopLoads(int msecs) {
    loader_.cancel();
    queue_.clear();
    // Outstanding loads stop counting here. A late result for one is turned away in
    // onThumbnailFinished, because its entry is no longer Running.
    running_ = 0;
    for (Entry& e : entries_)
        if (e.state == Entry::State::Queued || e.state == Entry::State::Running)
            e.state = Entry::State::Idle;
    return loader_.waitForDone(msecs);
}

void ThumbnailGrid::setFileFilter(FileFilter filter) { fileFilter_ = std::move(filter); }

void ThumbnailGrid::setThumbSize(int width, int height) {
    layout_.thumbWidth = std::max(1, width);
    layout_.thumbHeight = std::max(1, height);
    relayout();
    viewport()->update();
}

void ThumbnailGrid::setBorders(int horiz, int vert) {
    layout_.horizBorder = std::max(0, horiz);
    layout_.vertBorder = std::max(0, vert);
    relayout();
    viewport()->update();
}

void ThumbnailGrid::setShowText(bool show) {
    showText_ = show;
    viewport()->update();
}

void ThumbnailGrid::setLookAhead(int count) {
    lookAhead_ = std::max(0, count);
    requestScheduling();
}

QSize ThumbnailGrid::thumbBox() const {
    // The box a thumbnail is fitted to is the cell minus the selection frame on each side and,
    // when labels show, one text line. For example, a 155 by 134 cell with frame 2 and text height
    // 16 gives 151 by 114.
    const int textHeight = showText_ ? fontMetrics().height() : 0;
    return QSize(std::max(1, layout_.thumbWidth - 2 * selectionWidth_),
                 std::max(1, layout_.thumbHeight - 2 * selectionWidth_ - textHeight));
}

void ThumbnailGrid::clear() {
    loader_.cancel();
    queue_.clear();
    running_ = 0;
    entries_.clear();
    // reset reports whether a non-empty selection was lost, and notifySelection uses that result
    // after the repaint is set up.
    const bool changed = selection_.reset();
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    notifySelection(changed);
}

void ThumbnailGrid::fillFromDirectory(const QByteArray& dir) {
    const std::vector<QByteArray> names = listImageFiles(dir, fileFilter_);
    // Paths are joined as raw bytes; only the label goes through displayText.
    const QByteArray base = dir.endsWith('/') ? dir : dir + '/';
    entries_.reserve(entries_.size() + names.size());
    for (const QByteArray& name : names) {
        const QString text = QString::fromStdString(
            displayText(std::string_view(name.constData(), size_t(name.size()))));
        entries_.push_back(Entry{base + name, text, {}});
    }
    // The selection must learn the new count first, because selectOnly rejects indices at or past
    // the old count.
    selection_.setCount(count());
    // After a fill the last entry is selected alone; the anchor is not moved.
    const bool changed = count() > 0 ? selection_.selectOnly(count() - 1) : false;
    relayout();
    viewport()->update();
    notifySelection(changed);
}

int ThumbnailGrid::appendImage(const QImage& thumb, const QByteArray& path, const QString& text) {
    // An appended thumbnail is fitted to the current box and needs no load. A null image marks the
    // entry Failed, so scheduling never queues it.
    Entry entry{path, text, ThumbnailLoader::fitted(thumb, thumbBox())};
    entry.state = entry.thumb.isNull() ? Entry::State::Failed : Entry::State::Loaded;
    entries_.push_back(std::move(entry));
    selection_.setCount(count());
    relayout();
    viewport()->update();
    return count() - 1;
}

QByteArray ThumbnailGrid::imagePath(int i) const {
    return i >= 0 && i < count() ? entries_[size_t(i)].path : QByteArray();
}

QString ThumbnailGrid::imageText(int i) const {
    return i >= 0 && i < count() ? entries_[size_t(i)].text : QString();
}

ThumbnailGrid::ThumbState ThumbnailGrid::thumbState(int i) const {
    // An out-of-range index reads as Failed. Idle, Queued and Running all read as Waiting.
    if (i < 0 || i >= count()) return ThumbState::Failed;
    switch (entries_[size_t(i)].state) {
        case Entry::State::Loaded:
            return ThumbState::Loaded;
        case Entry::State::Failed:
            return ThumbState::Failed;
        default:
            return ThumbState::Waiting;
    }
}

QImage ThumbnailGrid::thumbnail(int i) const {
    return i >= 0 && i < count() ? entries_[size_t(i)].thumb : QImage();
}

void ThumbnailGrid::selectAll() { notifySelection(selection_.selectAll()); }

void ThumbnailGrid::deselectAll() { notifySelection(selection_.deselectAll()); }

void ThumbnailGrid::notifySelection(bool changed) {
    if (!changed) return;
    viewport()->update();
    emit selectionChanged();
}

QRect ThumbnailGrid::cellRectInViewport(int i) const {
    return layout_.cellRect(i).translated(0, -verticalScrollBar()->value());
}

int ThumbnailGrid::indexAt(QPoint viewportPos) const {
    return layout_.indexAt(viewportPos + QPoint(0, verticalScrollBar()->value()));
}

void ThumbnailGrid::ensureVisible(int i) {
    if (i < 0 || i >= count()) return;
    const QRect cell = layout_.cellRect(i);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls only as far as needed to show the cell and its border space: up when the cell's top
    // is above the view, down when its bottom is below.
    if (cell.top() - layout_.vertBorder < bar->value())
        bar->setValue(cell.top() - layout_.vertBorder);
    else if (cell.bottom() + layout_.vertBorder >= bar->value() + viewport()->height())
        bar->setValue(cell.bottom() + layout_.vertBorder + 1 - viewport()->height());
}

void ThumbnailGrid::relayout() {
    layout_.width = viewport()->width();
    layout_.count = count();
    QScrollBar* bar = verticalScrollBar();
    // The range is the content height beyond one viewport. A view that is not full gets range 0,
    // and the scroll bar hides.
    bar->setRange(0, std::max(0, layout_.contentHeight() - viewport()->height()));
    bar->setPageStep(std::max(1, viewport()->height()));
    // One wheel or arrow step moves a quarter row.
    bar->setSingleStep(std::max(1, layout_.rowPitch() / 4));
    requestScheduling();
}

void ThumbnailGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Painting reads the scroll bar value directly, so a full repaint is all a scroll needs.
void ThumbnailGrid::scrollContentsBy(int, int) {
    viewport()->update();
    requestScheduling();
}

void ThumbnailGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // Only the rows from visibleRange are walked, and a cell is drawn only if it meets the damaged
    // rectangle.
    painter.fillRect(event->rect(), kBackground);
    const int top = verticalScrollBar()->value();
    const auto [first, last] = layout_.visibleRange(top, viewport()->height());
    for (int i = first; i <= last; ++i) {
        const QRect cell = layout_.cellRect(i).translated(0, -top);
        if (cell.intersects(event->rect())) paintCell(painter, i, cell);
    }
}

void ThumbnailGrid::paintCell(QPainter& painter, int index, const QRect& cell) const {
    const Entry& entry = entries_[size_t(index)];
    const int sw = selectionWidth_;
    if (selection_.isSelected(index)) {
        // The selection frame is four bands, sw pixels thick, inside the cell. An unselected cell
        // gets a one-pixel outline, shrunk by one so drawRect stays inside the cell.
        painter.fillRect(QRect(cell.left(), cell.top(), cell.width(), sw), kSelection);
        painter.fillRect(QRect(cell.left(), cell.bottom() - sw + 1, cell.width(), sw), kSelection);
        painter.fillRect(QRect(cell.left(), cell.top(), sw, cell.height()), kSelection);
        painter.fillRect(QRect(cell.right() - sw + 1, cell.top(), sw, cell.height()), kSelection);
    } else {
        painter.setPen(kBorder);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }

    const QRect inner = cell.adjusted(sw, sw, -sw, -sw);
    const int textHeight = showText_ ? painter.fontMetrics().height() : 0;
    const QRect imageArea(inner.left(), inner.top(), inner.width(),
                          std::max(0, inner.height() - textHeight));
    if (!entry.thumb.isNull() && !imageArea.isEmpty()) {
        QSize size = entry.thumb.size();
        if (size.width() > imageArea.width() || size.height() > imageArea.height())
            size.scale(imageArea.size(), Qt::KeepAspectRatio);  // cell made smaller after loading
        // The image is centred in the area and never scaled up.
        const QRect target(imageArea.left() + (imageArea.width() - size.width()) / 2,
                           imageArea.top() + (imageArea.height() - size.height()) / 2, size.width(),
                           size.height());
        painter.drawImage(target, entry.thumb);
    }
    if (showText_ && !entry.text.isEmpty()) {
        // The label line sits directly below the image area.
        const QRect textRect(inner.left(), imageArea.bottom() + 1, inner.width(), textHeight);
        painter.setPen(kText);
        // One line: control characters show as '?', line and paragraph separators as blanks.
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(labelText(entry.text), Qt::ElideMiddle,
                                                          textRect.width(), Qt::TextSingleLine));
    }
}

void ThumbnailGrid::requestScheduling() {
    // A call already posted covers this one, so many changes in one event cost one scheduling
    // pass.
    if (schedulePosted_) return;
    schedulePosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before scheduling, so a change made during scheduleLoads can
            // post again.
            schedulePosted_ = false;
            scheduleLoads();
        },
        Qt::QueuedConnection);
}

// Orders the waiting loads: the visible cells first, then what was already waiting (a queued
// load is not dropped because its cell scrolled away), then up to lookAhead() entries after the
// last visible one that are not loaded yet.
void ThumbnailGrid::scheduleLoads() {
    // Nothing is scheduled until a loader is set; setLoader then requests scheduling.
    if (!loader_.hasLoader() || entries_.empty()) return;
    const auto [first, last] =
        layout_.visibleRange(verticalScrollBar()->value(), std::max(1, viewport()->height()));
    std::deque<int> next;
    auto enqueue = [&](int i) {
        Entry& e = entries_[size_t(i)];
        if (e.state == Entry::State::Idle) e.state = Entry::State::Queued;
        if (e.state == Entry::State::Queued) next.push_back(i);
    };
    for (int i = first; i <= last; ++i) enqueue(i);
    // Entries queued earlier but now out of view keep their turn, behind the visible ones.
    for (int i : queue_)
        if ((i < first || i > last) && entries_[size_t(i)].state == Entry::State::Queued)
            next.push_back(i);
    int ahead = 0;
    // The look-ahead counts Queued and Running entries too. For example, with lookAhead 10 and the
    // four entries after the view already Running, at most the next six get queued.
    for (int i = std::max(last + 1, 0); i < count() && ahead < lookAhead_; ++i) {
        Entry& e = entries_[size_t(i)];
        if (e.state == Entry::State::Loaded || e.state == Entry::State::Failed) continue;
        ++ahead;
        if (e.state == Entry::State::Idle) {
            e.state = Entry::State::Queued;
            next.push_back(i);
        }
    }
    queue_ = std::move(next);
    startQueued();
}

void ThumbnailGrid::startQueued() {
    const QSize box = thumbBox();
    while (running_ < kMaxRunning && !queue_.empty()) {
        const int i = queue_.front();
        queue_.pop_front();
        Entry& e = entries_[size_t(i)];
        // An entry that is no longer Queued leaves the queue without taking a slot.
        if (e.state != Entry::State::Queued) continue;
        e.state = Entry::State::Running;
        ++running_;
        // The box is taken once per call, so loads started together are fitted to the same size.
        loader_.request(i, e.path, box);
    }
}

void ThumbnailGrid::onThumbnailFinished(quint64 generation, int index, const QImage& image) {
    common::takeOver(&loader_);
    // A result is ignored, and frees no slot, when its generation differs from the loader's
    // current one or its index is out of range.
    if (generation != loader_.generation() || index < 0 || index >= count()) return;
    Entry& e = entries_[size_t(index)];
    // Only a Running entry takes the image, so a result for an entry that stopLoads reset is
    // dropped.
    if (e.state != Entry::State::Running) return;
    e.thumb = image;
    e.state = image.isNull() ? Entry::State::Failed : Entry::State::Loaded;
    // The slot is freed and refilled before the repaint.
    --running_;
    startQueued();
    const QRect cell = cellRectInViewport(index);
    if (cell.intersects(viewport()->rect())) viewport()->update(cell);
    emit thumbnailReady(index);
}

void ThumbnailGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A press off the cells still reaches press, as -1, which moves the anchor back to 0 unless
    // Shift is held.
    notifySelection(selection_.press(indexAt(event->position().toPoint()), event->modifiers()));
}

// A quick second press arrives as a double-click in place of its press; the selection takes it as
// a press all the same (a quick second Ctrl+click toggles the thumbnail back).
void ThumbnailGrid::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void ThumbnailGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int index = indexAt(event->position().toPoint());
    // While the pointer is between cells, the last run stays as it is.
    if (index >= 0) notifySelection(selection_.dragOver(index));
}

void ThumbnailGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    notifySelection(selection_.release(indexAt(event->position().toPoint())));
}

int ThumbnailGrid::keyTarget(int key) const {
    const int n = count();
    if (n == 0) return -1;
    const int cur = selection_.current();
    const int cols = std::max(1, layout_.columns());
    // A page is the number of whole rows the viewport holds, at least one.
    const int pageRows = std::max(1, viewport()->height() / std::max(1, layout_.rowPitch()));
    switch (key) {
        case Qt::Key_Home:
            return 0;
        case Qt::Key_End:
            return n - 1;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            break;
        default:
            return -1;
    }
    // With no current entry yet, any movement key goes to entry 0.
    if (cur < 0) return 0;
    switch (key) {
        case Qt::Key_Left:
            return std::max(0, cur - 1);
        case Qt::Key_Right:
            return std::min(n - 1, cur + 1);
        case Qt::Key_Up:
            return cur >= cols ? cur - cols : cur;
        case Qt::Key_Down:
            // For example, with 10 entries in 4 columns, Down from 6 goes to 9, the end of the
            // shorter row 2. From 9, Down stays at 9.
            if (cur + cols < n) return cur + cols;
            return cur / cols < (n - 1) / cols ? n - 1 : cur;  // into a shorter last row
        case Qt::Key_PageUp:
            // When less than a page lies above, Page Up lands in the first row in the same column.
            return cur >= cols * pageRows ? cur - cols * pageRows : cur % cols;
        case Qt::Key_PageDown:
            return std::min(n - 1, cur + cols * pageRows);
        default:
            return -1;
    }
}

void ThumbnailGrid::keyPressEvent(QKeyEvent* event) {
    // Alt combinations and keys with no target (including every key in an empty grid) go to the
    // base class.
    const int target = event->modifiers().testFlag(Qt::AltModifier) ? -1 : keyTarget(event->key());
    if (target < 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    notifySelection(selection_.navigate(target, mods));
    // This scrolls even when the selection did not change, for example Home when entry 0 is
    // already current.
    ensureVisible(target);
    viewport()->update();
    event->accept();
}

}  // namespace platform
