/*
 * Shows one photo in a scroll area whose zoom and scroll live in a ZoomState, and draws only a
 * tile around the visible part. Each change of zoom, scroll or photo first makes a quick
 * nearest-pixel tile on the GUI thread. After a settle delay, a pool job resamples the same region
 * with Lanczos and hands the picture back through a locked queue and a queued call. A generation
 * counter, bumped by every new tile or photo, lets stale jobs and results be dropped. Whole-view
 * snapshots feed timed transitions, and mouse input zooms by click or by a dragged rectangle.
 */
#include "PhotoView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRunnable>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "BitmapImage.h"
#include "common/HandOff.h"
#include "common/JobBarrier.h"
#include "imaging/core/Resample.h"

namespace platform {

namespace {

// About fifty transition frames per second.
constexpr int kFrameIntervalMs = 20;
// A zoom or scroll by the user settles when nothing follows within this time.
constexpr int kSettleMs = 80;
// A press and release closer than this (in view pixels) is a click, not a rectangle.
constexpr int kClickSlop = 2;

}  // namespace

// The scroll bars start hidden, and syncScrollBars shows them as the zoom needs. The opaque-paint
// attribute holds because paintView fills the whole viewport before drawing.
PhotoView::PhotoView(QWidget* parent) : QAbstractScrollArea(parent), background_(Qt::black) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    finalTimer_.setSingleShot(true);
    connect(&finalTimer_, &QTimer::timeout, this, &PhotoView::startFinal);
    // At most two jobs run at once; any others wait in the pool's queue.
    pool_.setMaxThreadCount(2);

    transitionTimer_.setInterval(kFrameIntervalMs);
    transitionTimer_.setTimerType(Qt::PreciseTimer);
    connect(&transitionTimer_, &QTimer::timeout, this, &PhotoView::transitionTick);
    // A null clock installs the built-in elapsed timer.
    setClock({});
}

PhotoView::~PhotoView() {
    // No generation reaches this value, so a rescale that is already running sees a mismatch and
    // drops its result.
    wanted_ = ~quint64(0);
    // clear() removes the jobs not yet started, and waitForDone() waits for the running ones, so
    // no job outlives `this`.
    pool_.clear();
    pool_.waitForDone();
    common::takeOver(this);  // what the ended jobs wrote
}

void PhotoView::setClock(std::function<qint64()> clock) {
    if (clock) {
        // An injected clock replaces the elapsed timer as the time base of transitions.
        clock_ = std::move(clock);
    } else {
        elapsed_.start();
        clock_ = [this] { return elapsed_.elapsed(); };
    }
}

// ---- photo ----

void PhotoView::setImage(const QImage& image) {
    // The image's pixels are copied into a new bitmap, and the photo's size is the image's own
    // size.
    if (image.isNull())
        setPhoto({}, {});
    else
        setPhoto(std::make_shared<const imaging::Bitmap>(toBitmap(image)), {});
}

// `photoSize` is the size of the whole photo when `bitmap` is a reduced decode; an empty size
// means the bitmap's own size.
void PhotoView::setBitmap(imaging::Bitmap bitmap, QSize photoSize) {
    if (bitmap.empty())
        setPhoto({}, {});
    else
        setPhoto(std::make_shared<const imaging::Bitmap>(std::move(bitmap)), photoSize);
}

void PhotoView::clear() { setPhoto({}, {}); }

void PhotoView::setPhoto(std::shared_ptr<const imaging::Bitmap> photo, QSize photoSize) {
    endTransition();
    image_ = QImage();  // holds a reference to photo_
    // With image_ cleared first, a photo held nowhere else has a use count of 1 here and is freed
    // on a worker; otherwise the last release would come later, on this thread.
    releaseLater(std::move(photo_));
    photo_ = std::move(photo);
    image_ = wrapBitmap(photo_);
    if (photo_ && photoSize.isEmpty()) photoSize = image_.size();
    tile_ = {};
    kept_ = {};
    // Detail requests start over for the new photo.
    detailAsked_ = 0;
    // The new generation makes any job for the old photo drop its result.
    wanted_ = ++generation_;
    // The area is read before the image size is set and the fit is computed.
    refreshArea();
    zoom_.setImageSize(photo_ ? photoSize : QSize());
    fitAndRedraw();
}

// Fits the photo anew and redraws: after a new photo and after a change of the area's size.
void PhotoView::fitAndRedraw() {
    zoom_.fit();
    syncScrollBars();
    updateTile();
    // A fresh photo or area size gets its sharp picture without the settle delay.
    scheduleFinal(0);
    viewport()->update();
    emit viewChange(ChangeView);
    checkDetail();
}

// Asks for a larger decode when the zoom shows the photo larger than the picture held.
void PhotoView::checkDetail() {
    if (!photo_) return;
    const QSize full = zoom_.imageSize(), zoomed = zoom_.zoomedSize();
    // A pixel more is the rounding of a fitted size, not a want of detail.
    if (full.isEmpty() ||
        (zoomed.width() <= image_.width() + 1 && zoomed.height() <= image_.height() + 1))
        return;
    // The held picture already has every pixel of the photo, so no decode can add detail.
    if (image_.width() >= full.width() && image_.height() >= full.height()) return;
    // The asked scale is the larger zoomed-to-full ratio, capped at 1. Example: a photo of
    // 6000×4000, held at 1500×1000 and zoomed to 3000×2000, gives 0.5.
    const double scale = std::min(1.0, std::max(double(zoomed.width()) / full.width(),
                                                double(zoomed.height()) / full.height()));
    // Each scale is asked for once; only a larger one asks again, until setPhoto resets the value
    // to 0.
    if (scale <= detailAsked_) return;
    detailAsked_ = scale;
    emit detailWanted(scale);
}

void PhotoView::refineBitmap(imaging::Bitmap bitmap) {
    // A bitmap that is larger than the held picture in neither direction adds nothing and is
    // ignored.
    if (!photo_ || bitmap.empty()) return;
    if (bitmap.width <= image_.width() && bitmap.height <= image_.height()) return;
    // The tile on screen is set aside, because updateTile below clears kept_ and builds a quick
    // tile from the new bitmap.
    Tile shown = std::move(tile_);
    image_ = QImage();  // holds a reference to photo_
    releaseLater(std::move(photo_));
    // The photo size and the zoom stay as they are; only the resolution of the held picture grows.
    photo_ = std::make_shared<const imaging::Bitmap>(std::move(bitmap));
    image_ = wrapBitmap(photo_);
    tile_ = {};
    wanted_ = ++generation_;
    updateTile();
    // Never a worse picture after a better one: the rescale on screen stays until the new
    // picture's own is ready.
    if (!tile_.final && shown.final && shown.zoom == zoom_.zoom()) kept_ = std::move(shown);
    scheduleFinal(0);
    viewport()->update();
}

// Giving a photo of many megabytes back to the system takes a while; the worker does it.
void PhotoView::releaseLater(std::shared_ptr<const imaging::Bitmap> photo) {
    // When another holder still has the photo, that holder frees it. Only the last reference moves
    // into the job, which resets it inside runJob.
    if (!photo || photo.use_count() != 1) return;
    common::startHandedOver<QRunnable>(pool_, [this, photo = std::move(photo)]() mutable {
        common::runJob([&] { photo.reset(); });
        common::handOver(this);  // to the destructor's wait
    });
}

// ---- zoom and scroll ----

void PhotoView::fit() {
    const ZoomState before = zoom_;
    zoom_.fit();
    // forceViewChange makes fit() announce a view change even when the fit was already in place.
    applyZoom(before, true);
}

void PhotoView::setZoom(double percent) {
    const ZoomState before = zoom_;
    zoom_.setZoom(percent);
    applyZoom(before);
}

void PhotoView::zoomAt(QPoint viewPoint, bool in) {
    const ZoomState before = zoom_;
    const double z = zoom_.zoom();
    zoom_.zoomAbout(in ? ZoomState::zoomInStep(z) : ZoomState::zoomOutStep(z), viewPoint);
    applyZoom(before);
}

void PhotoView::zoomToRect(const QRectF& photoRect) {
    // normalized() accepts a band dragged in any direction. The rectangle is clipped to the photo,
    // and one under two photo pixels wide or high is ignored.
    const QRectF r =
        photoRect.normalized().intersected(QRectF(QPointF(0, 0), QSizeF(zoom_.imageSize())));
    if (!hasImage() || r.width() < 2 || r.height() < 2) return;
    const ZoomState before = zoom_;
    zoom_.zoomToRect(r);
    applyZoom(before);
}

void PhotoView::setScrollPosition(QPoint position) {
    const ZoomState before = zoom_;
    zoom_.setScroll(position);
    applyZoom(before);
}

void PhotoView::applyZoom(const ZoomState& before, bool forceViewChange) {
    const bool zoomed = zoom_.zoom() != before.zoom() || zoom_.zoomedSize() != before.zoomedSize();
    const bool moved = zoom_.origin() != before.origin();
    // When nothing changed, there is no redraw, no signal and no new job.
    if (!zoomed && !moved && !forceViewChange) return;
    // A running transition stops, since its frames no longer match the view.
    endTransition();
    syncScrollBars();
    updateTile();
    // Each call restarts the single-shot timer, so during a run of zoom or scroll steps the
    // Lanczos job starts only after 80 ms of quiet.
    scheduleFinal(kSettleMs);
    viewport()->update();
    if (zoomed || forceViewChange) emit viewChange(ChangeView);
    if (moved) emit viewChange(ChangeScroll);
    checkDetail();
}

void PhotoView::refreshArea() {
    // The thicker of the two bars is the room ZoomState reserves when it decides that a bar is
    // needed.
    const int extent = std::max(verticalScrollBar()->sizeHint().width(),
                                horizontalScrollBar()->sizeHint().height());
    zoom_.setArea(contentsRect().size(), extent);
}

void PhotoView::syncScrollBars() {
    // Setting ranges and values makes Qt call scrollContentsBy; syncing_ keeps those calls from
    // feeding the values back into zoom_.
    syncing_ = true;
    const QSize view = zoom_.viewport();
    const QPoint max = zoom_.maxScroll(), scroll = zoom_.scroll();
    setHorizontalScrollBarPolicy(zoom_.needsHorizontalBar() ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(zoom_.needsVerticalBar() ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setRange(0, max.x());
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setValue(scroll.x());
    verticalScrollBar()->setRange(0, max.y());
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setValue(scroll.y());
    syncing_ = false;
}

// Qt's deltas are ignored: the bars' values are the new scroll, and applyZoom redraws from them.
void PhotoView::scrollContentsBy(int, int) {
    if (syncing_) return;
    const ZoomState before = zoom_;
    zoom_.setScroll(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    applyZoom(before);
}

bool PhotoView::event(QEvent* event) {
    // The base class runs first, so that contentsRect() already has the new size.
    const bool result = QAbstractScrollArea::event(event);
    // The area's own resize; the viewport's (scroll bars coming and going) does not refit.
    if (event->type() == QEvent::Resize) {
        const QSize oldArea = zoom_.area();
        const int oldExtent = zoom_.scrollBarExtent();
        refreshArea();
        // Only a real change of area or bar size refits, and a refit also resets the zoom to the
        // fit.
        if (zoom_.area() != oldArea || zoom_.scrollBarExtent() != oldExtent) {
            endTransition();
            fitAndRedraw();
        }
    }
    return result;
}

// ---- pictures ----

void PhotoView::tileRegion(QRect& zoomed, QRect& photo) const {
    // Example: zoomed size 4000×3000, held picture 2000×1500, and an 800×600 view showing zoomed
    // (1000,1000) to (1799,1599). The margin widens this to (600,700)–(2199,1899), and the scale
    // is 0.5. The photo rect is then (300,350)–(1099,949), and the zoomed rect starts at (600,700)
    // with a size of 1600×1200.
    const QSize z = zoom_.zoomedSize(), image = image_.size(), view = zoom_.viewport();
    // In pixels of the picture held, which may be a reduced decode of the photo.
    // Half a view of margin on every side, so that a little scrolling needs no new picture.
    const QRect wanted =
        zoom_.visibleZoomedRect()
            .adjusted(-view.width() / 2, -view.height() / 2, view.width() / 2, view.height() / 2)
            .intersected(QRect(QPoint(0, 0), z));
    const double sx = double(image.width()) / z.width(), sy = double(image.height()) / z.height();
    // The clamps keep at least one pixel inside the picture, even when the wanted rectangle is
    // empty.
    const int x0 = std::clamp(int(std::floor(wanted.left() * sx)), 0, image.width() - 1);
    const int y0 = std::clamp(int(std::floor(wanted.top() * sy)), 0, image.height() - 1);
    const int x1 = std::clamp(int(std::ceil((wanted.right() + 1) * sx)), x0 + 1, image.width());
    const int y1 = std::clamp(int(std::ceil((wanted.bottom() + 1) * sy)), y0 + 1, image.height());
    photo = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
    // The zoomed rect is derived back from whole picture pixels, so the tile's edges line up with
    // the pixels it is made from.
    auto toZoomed = [](int v, double s) { return int(std::lround(v / s)); };
    const int zx0 = toZoomed(x0, sx), zy0 = toZoomed(y0, sy);
    zoomed =
        QRect(zx0, zy0, std::max(1, toZoomed(x1, sx) - zx0), std::max(1, toZoomed(y1, sy) - zy0));
}

void PhotoView::updateTile() {
    if (!photo_) {
        tile_ = {};
        return;
    }
    // With the same zoom and a tile that covers the visible part, scrolling within the margin
    // reuses the tile as it is.
    if (tile_.zoom == zoom_.zoom() && !tile_.image.isNull() &&
        tile_.zoomedRect.contains(zoom_.visibleZoomedRect()))
        return;
    kept_ = {};  // of another view
    QRect zoomed, photo;
    tileRegion(zoomed, photo);
    tile_ = {};
    tile_.zoomedRect = zoomed;
    tile_.photoRect = photo;
    tile_.zoom = zoom_.zoom();
    // At 100 % the quick picture is already the exact one.
    tile_.final = zoomed.size() == photo.size();
    tile_.image = scaledNearest(*photo_, photo, zoomed.size());
    // The new generation cancels any job still making the previous tile.
    wanted_ = ++generation_;
    // A 1:1 tile needs no rescale job, so it is announced at once.
    if (tile_.final) emit pictureReady();
}

void PhotoView::scheduleFinal(int delayMs) {
    // There is no job when there is no photo or when the tile is already exact.
    if (!photo_ || tile_.final) return;
    finalTimer_.start(delayMs);
}

void PhotoView::startFinal() {
    if (!photo_ || tile_.final) return;
    const quint64 generation = generation_;
    // The job holds its own reference to the bitmap, so setPhoto or refineBitmap may replace
    // photo_ while it runs.
    const auto photo = photo_;
    const QRect photoRect = tile_.photoRect, zoomedRect = tile_.zoomedRect;
    const double zoom = tile_.zoom;
    common::startHandedOver<QRunnable>(
        pool_, [this, generation, photo, photoRect, zoomedRect, zoom] {
            common::runJob([&] { rescale(generation, *photo, photoRect, zoomedRect, zoom); });
            common::handOver(this);  // to the destructor's wait
        });
}

// On a worker: the Lanczos picture of `photoRect`, at the tile's size, for the view to draw. An
// error (out of memory) drops it: the quick picture stays.
void PhotoView::rescale(quint64 generation, const imaging::Bitmap& photo, QRect photoRect,
                        QRect zoomedRect, double zoom) {
    if (wanted_ != generation) return;  // superseded while it waited
    // A tile that covers the whole picture resamples it directly, without a cropped copy.
    const bool whole = photoRect == QRect(0, 0, photo.width, photo.height);
    const imaging::Bitmap cropped = whole ? imaging::Bitmap() : cropBitmap(photo, photoRect);
    const imaging::Bitmap scaled =
        imaging::resample(whole ? photo : cropped, zoomedRect.width(), zoomedRect.height(),
                          imaging::Filter::Lanczos3);
    // A failed conversion yields a null picture, which finalDone drops by its size check.
    QImage picture = toQImage(scaled);
    // The generation is checked again after the costly work, so a result for a tile replaced
    // meanwhile is not queued.
    if (wanted_ != generation) return;
    {
        std::lock_guard lock(finalLock_);
        // Pictures go through the lock because a worker writes them and the view's thread takes
        // them.
        finals_.push_back({generation, std::move(picture), zoomedRect, zoom});
    }
    // `this` outlives the job (the destructor waits for the pool); the call is queued to the
    // view's thread and dropped with the view.
    QMetaObject::invokeMethod(this, "deliverFinal", Qt::QueuedConnection);
}

void PhotoView::deliverFinal() {
    // Each queued call takes one picture. Every rescale that queues a picture also queues one
    // call, so the two counts match.
    FinalPicture next;
    {
        std::lock_guard lock(finalLock_);
        if (finals_.empty()) return;
        next = std::move(finals_.front());
        finals_.pop_front();
    }
    finalDone(next.generation, std::move(next.picture), next.zoomedRect, next.zoom);
}

void PhotoView::finalDone(quint64 generation, QImage picture, QRect zoomedRect, double zoom) {
    // Only a picture for the tile still shown is used: it must have the same generation, region
    // and zoom.
    if (generation != generation_ || tile_.zoomedRect != zoomedRect || tile_.zoom != zoom) return;
    // A null picture from a failed conversion fails this test, and the quick picture stays.
    if (picture.size() != zoomedRect.size()) return;
    tile_.image = std::move(picture);
    tile_.final = true;
    kept_ = {};
    // A running transition gets a new end picture, so that it ends on the sharp tile.
    if (isTransitionRunning()) transition_.to = renderStill();
    viewport()->update();
    emit pictureReady();
}

bool PhotoView::isPictureFinal() const {
    // With no photo, there is nothing left to refine.
    if (!photo_) return true;
    return tile_.final && tile_.zoom == zoom_.zoom() &&
           tile_.zoomedRect.contains(zoom_.visibleZoomedRect());
}

void PhotoView::setBackground(const QColor& color) {
    background_ = color;
    viewport()->update();
}

const PhotoView::Tile& PhotoView::drawnTile() const {
    // The kept sharp tile wins only while the current tile is still quick and the kept one covers
    // the visible part at the current zoom.
    const bool keep = !tile_.final && !kept_.image.isNull() && kept_.zoom == zoom_.zoom() &&
                      kept_.zoomedRect.contains(zoom_.visibleZoomedRect());
    return keep ? kept_ : tile_;
}

void PhotoView::paintView(QPainter& painter, bool withBand) const {
    const QSize view = zoom_.viewport();
    // The whole viewport is filled first, so any part of the view outside the tile shows the
    // background.
    painter.fillRect(QRect(QPoint(0, 0), view), background_);
    const Tile& tile = drawnTile();
    if (photo_ && !tile.image.isNull())
        painter.drawImage(zoom_.origin() + tile.zoomedRect.topLeft(), tile.image);
    if (withBand && drag_ == Drag::Band) {
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The band is drawn in view coordinates, between the press point and the latest move.
        painter.drawRect(QRect(pressPoint_, dragPoint_).normalized());
    }
}

// At the size of the whole area, so that pictures taken with and without scroll bars match; the
// room of the bars shows the background.
QImage PhotoView::renderStill() const {
    const QSize area = zoom_.area();
    if (area.isEmpty()) return {};
    QImage picture(area, QImage::Format_RGB32);
    // This fill covers the room of the bars, which paintView does not paint.
    picture.fill(background_);
    QPainter painter(&picture);
    paintView(painter, false);
    return picture;
}

QImage PhotoView::renderView() const {
    // During a transition the current frame is the view, so a new transition starts from what is
    // on screen.
    if (isTransitionRunning() && !transition_.frame.isNull()) return transition_.frame;
    return renderStill();
}

void PhotoView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // The frame has the area's size and is drawn from the top left; the rest of the viewport gets
    // the background.
    if (isTransitionRunning() && !transition_.frame.isNull()) {
        painter.fillRect(viewport()->rect(), background_);
        painter.drawImage(0, 0, transition_.frame);
        return;
    }
    paintView(painter, true);
}

// ---- transitions ----

void PhotoView::prepareTransition() {
    // The snapshot is taken before the caller changes the view, and runTransition must follow to
    // use it.
    if (zoom_.area().isEmpty()) return;
    transition_.from = renderView();
    prepared_ = true;
}

void PhotoView::runTransition(TransitionEffect effect, int durationMs) {
    // prepared_ is still set here, so ending a running transition keeps the snapshot just taken.
    endTransition();
    // Without a prepared snapshot of the current area's size, or with effect 0, the change shows
    // at once with no animation.
    const bool ready = prepared_ && transition_.from.size() == zoom_.area() &&
                       !zoom_.area().isEmpty() && effect != TransitionEffect(0);
    prepared_ = false;
    if (!ready) {
        transition_.from = QImage();
        viewport()->update();
        return;
    }
    transition_.effect = effect;
    transition_.background = background_.rgb();
    transition_.to = renderStill();
    transition_.frame = transition_.from;
    // The duration is at least 1 ms, so the progress calculation never divides by zero.
    transition_.duration = std::max(1, durationMs);
    transition_.start = clock_();
    transition_.progress = 0;
    transitionTimer_.start();
    viewport()->update();
}

void PhotoView::stopTransition() { endTransition(); }

void PhotoView::transitionTick() {
    const double elapsed = double(clock_() - transition_.start);
    // Progress runs from 0 to 1 over the duration. Reaching 1 ends the transition instead of
    // drawing a last frame, and the still view is painted after that.
    const double progress = std::clamp(elapsed / transition_.duration, 0.0, 1.0);
    if (progress >= 1.0) {
        endTransition();
        return;
    }
    transition_.progress = progress;
    renderTransition(transition_.effect, transition_.from, transition_.to, progress,
                     transition_.frame, transition_.background);
    viewport()->update();
}

void PhotoView::endTransition() {
    // Only a running transition is ended, so transitionEnded is emitted once per run.
    if (!transitionTimer_.isActive()) return;
    transitionTimer_.stop();
    if (!prepared_) transition_.from = QImage();  // unless it is the next one's first picture
    transition_.to = QImage();
    transition_.frame = QImage();
    transition_.progress = 0;
    viewport()->update();
    emit transitionEnded();
}

// ---- input ----

void PhotoView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    pressButton_ = event->button();
    // The gesture stays Pending until the pointer moves beyond kClickSlop; a release before then
    // is a click.
    pressPoint_ = dragPoint_ = event->position().toPoint();
    drag_ = Drag::Pending;
    event->accept();
}

void PhotoView::mouseMoveEvent(QMouseEvent* event) {
    // Only a left-button drag draws a band.
    if (drag_ == Drag::None || pressButton_ != Qt::LeftButton) return;
    dragPoint_ = event->position().toPoint();
    if (drag_ == Drag::Pending && (dragPoint_ - pressPoint_).manhattanLength() > kClickSlop)
        drag_ = Drag::Band;
    if (drag_ == Drag::Band) viewport()->update();
}

void PhotoView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the release of the pressed button ends the gesture.
    if (drag_ == Drag::None || event->button() != pressButton_) return;
    const Drag drag = drag_;
    drag_ = Drag::None;
    const QPoint point = event->position().toPoint();
    if (drag == Drag::Band) {
        viewport()->update();
        // The band's corners are turned into photo coordinates; zoomToRect clips them and ignores
        // tiny bands.
        const QRectF band = QRectF(zoom_.viewToPhoto(pressPoint_), zoom_.viewToPhoto(point));
        zoomToRect(band);
        return;
    }
    // A right or middle press that moved too far is neither a click nor a band, and does nothing.
    if ((point - pressPoint_).manhattanLength() > kClickSlop) return;
    // A click outside the photo, or with no photo, does nothing.
    if (!hasImage() || !zoom_.photoRectInView().contains(point)) return;
    if (pressButton_ == Qt::LeftButton)
        zoomAt(point, true);
    else if (pressButton_ == Qt::RightButton)
        zoomAt(point, false);
}

void PhotoView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click neither zooms nor starts a rectangle.
    drag_ = Drag::None;
    event->accept();
    emit doubleClicked();
}

void PhotoView::wheelEvent(QWheelEvent* event) {
    // Accepting the event keeps a disabled wheel from reaching the parent.
    if (!wheelEnabled_) {
        event->accept();
        return;
    }
    // The base class moves the scroll bars, and scrollContentsBy carries that move into the zoom.
    QAbstractScrollArea::wheelEvent(event);
}

void PhotoView::keyPressEvent(QKeyEvent* event) {
    emit keyDown(event->key(), event->modifiers());
    // Keys do not scroll the photo; they go on to the parent as unhandled.
    QWidget::keyPressEvent(event);
}

}  // namespace platform
