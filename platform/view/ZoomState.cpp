/*
 * Places a photo in a scrollable view as a zoom in percent and a scroll position, and converts
 * points between photo, zoomed and view coordinates. Each method that sets the scroll ends with
 * clampScroll(), which keeps it within 0..maxScroll(). maxScroll(), origin() and viewport() all
 * derive from bars(), which decides the scroll bars from the zoomed size and the area, so a change
 * of zoom can change the viewport and with it the scroll range. Zoom changes about a point read
 * that point in photo coordinates before zoom_ changes, then choose the scroll that puts it back.
 */
#include "ZoomState.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {

namespace {

// Click zoom below 100 %: the values a click passes through.
constexpr std::array<double, 8> kSteps = {2, 5, 10, 25, 33, 50, 75, 100};
// Zooms that differ by less than this count as equal (a fitted zoom is a computed fraction).
constexpr double kEpsilon = 1e-9;

// Rounds to the nearest pixel but never below 1 for a real side: side 40 at 1 % is 0.4, rounded to
// 0, raised to 1. A side of 0 or less gives 0, so a missing photo has a 0 x 0 zoomed size.
int zoomedSide(int side, double zoom) {
    if (side <= 0) return 0;
    return int(std::max<long long>(1, std::llround(double(side) * zoom / 100.0)));
}

}  // namespace

void ZoomState::setImageSize(QSize size) {
    image_ = size.isValid() ? size : QSize();
    zoom_ = clampZoom(zoom_);
    clampScroll();
}

void ZoomState::setArea(QSize area, int scrollBarExtent) {
    area_ = QSize(std::max(0, area.width()), std::max(0, area.height()));
    barExtent_ = std::max(0, scrollBarExtent);
    clampScroll();
}

// Only shrinks, never enlarges: a 4000 x 3000 photo in a 1000 x 1000 area gets min(0.25, 0.333) =
// 25 %, while a 500 x 400 photo stays at 100 %.
double ZoomState::fitZoom(QSize image, QSize area) {
    if (image.width() <= 0 || image.height() <= 0) return 100.0;
    double zoom = 100.0;
    if (image.width() > area.width() || image.height() > area.height())
        zoom = 100.0 * std::min(double(area.width()) / image.width(),
                                double(area.height()) / image.height());
    return std::max(kMinZoom, zoom);
}

void ZoomState::fit() {
    zoom_ = clampZoom(fitZoom(image_, area_));
    // A photo larger than the area even at the smallest zoom is shown from its middle.
    const QSize z = zoomedSize(), v = viewport();
    // When the zoomed photo is smaller than the viewport this difference is negative, and
    // clampScroll() brings it to 0.
    scroll_ = QPoint((z.width() - v.width()) / 2, (z.height() - v.height()) / 2);
    clampScroll();
}

double ZoomState::clampZoom(double percent) const {
    // A NaN or infinite zoom falls back to 100 %. The upper bound keeps the longest zoomed side at
    // most kMaxZoomedSide: a photo 10000 pixels wide can go to about 167772 %.
    double zoom = std::isfinite(percent) ? std::max(kMinZoom, percent) : 100.0;
    const int side = std::max(image_.width(), image_.height());
    if (side > 0) zoom = std::min(zoom, 100.0 * kMaxZoomedSide / side);
    return zoom;
}

void ZoomState::setZoom(double percent) {
    const QSize v = viewport();
    zoomAbout(percent, QPointF(v.width() / 2.0, v.height() / 2.0));
}

void ZoomState::zoomAbout(double percent, QPointF viewPoint) {
    if (!hasImage()) {
        zoom_ = clampZoom(percent);
        return;
    }
    // Taken before zoom_ changes, because viewToPhoto() depends on the present zoom and origin.
    const QPointF photoPoint = viewToPhoto(viewPoint);
    zoom_ = clampZoom(percent);
    const QSize z = zoomedSize();
    // Scales by the rounded zoomed size rather than by the zoom, so the point matches where
    // zoomedSize() actually puts it.
    const QPointF zoomed(photoPoint.x() * z.width() / image_.width(),
                         photoPoint.y() * z.height() / image_.height());
    scroll_ = QPoint(int(std::lround(zoomed.x() - viewPoint.x())),
                     int(std::lround(zoomed.y() - viewPoint.y())));
    clampScroll();
}

void ZoomState::zoomToRect(QRectF photoRect) {
    // Clipped to the photo; a rectangle wholly outside it, or flat, leaves the state as it was.
    const QRectF r = photoRect.normalized().intersected(QRectF(QPointF(0, 0), QSizeF(image_)));
    if (r.width() <= 0 || r.height() <= 0) return;
    auto fitting = [&](QSize room) {
        return 100.0 * std::min(room.width() / r.width(), room.height() / r.height());
    };
    zoom_ = clampZoom(fitting(area_));
    // The scroll bars that this zoom brings take room; fit again into what is left.
    const QSize v = viewport();
    if (v != area_) zoom_ = clampZoom(std::min(zoom_, fitting(v)));
    // The viewport is read again, because the second, smaller zoom may have dropped the bars.
    const QSize z = zoomedSize(), room = viewport();
    const QPointF middle = r.center();
    scroll_ =
        QPoint(int(std::lround(middle.x() * z.width() / image_.width() - room.width() / 2.0)),
               int(std::lround(middle.y() * z.height() / image_.height() - room.height() / 2.0)));
    clampScroll();
}

void ZoomState::setScroll(QPoint scroll) {
    scroll_ = scroll;
    clampScroll();
}

void ZoomState::clampScroll() {
    const QPoint max = maxScroll();
    scroll_ = QPoint(std::clamp(scroll_.x(), 0, max.x()), std::clamp(scroll_.y(), 0, max.y()));
}

// Below 100 % the next larger table value is taken, from 100 % up it adds 100: 33 goes to 50, 100
// to 200, 150 to 250. kEpsilon lets a fitted zoom that computes to 49.9999999 count as 50.
double ZoomState::zoomInStep(double zoom) {
    if (zoom >= 100.0 - kEpsilon) return zoom + 100.0;
    for (double step : kSteps)
        if (step > zoom + kEpsilon) return step;
    return 100.0;
}

double ZoomState::zoomOutStep(double zoom) {
    // From 200 % up it subtracts 100; below that the next smaller table value: 250 goes to 150,
    // 150 to 100, 60 to 50. At or below 2 the result is 2.
    if (zoom >= 200.0 - kEpsilon) return zoom - 100.0;
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (*it < zoom - kEpsilon) return *it;
    return kSteps.front();
}

QSize ZoomState::zoomedSize() const {
    return QSize(zoomedSide(image_.width(), zoom_), zoomedSide(image_.height(), zoom_));
}

void ZoomState::bars(bool& horizontal, bool& vertical) const {
    const QSize z = zoomedSize();
    horizontal = z.width() > area_.width();
    vertical = z.height() > area_.height();
    // A bar takes room from the other direction, which may then need its own bar too.
    if (horizontal && !vertical) vertical = z.height() > area_.height() - barExtent_;
    if (vertical && !horizontal) horizontal = z.width() > area_.width() - barExtent_;
}

bool ZoomState::needsHorizontalBar() const {
    bool h = false, v = false;
    bars(h, v);
    return h;
}

bool ZoomState::needsVerticalBar() const {
    bool h = false, v = false;
    bars(h, v);
    return v;
}

QSize ZoomState::viewport() const {
    bool h = false, v = false;
    bars(h, v);
    return QSize(std::max(0, area_.width() - (v ? barExtent_ : 0)),
                 std::max(0, area_.height() - (h ? barExtent_ : 0)));
}

QPoint ZoomState::maxScroll() const {
    const QSize z = zoomedSize(), v = viewport();
    return QPoint(std::max(0, z.width() - v.width()), std::max(0, z.height() - v.height()));
}

QPoint ZoomState::origin() const {
    const QSize z = zoomedSize(), v = viewport();
    // A zoomed side smaller than the viewport is centred (viewport 800, zoomed 600: origin 100);
    // otherwise the photo moves by the scroll.
    return QPoint(z.width() < v.width() ? (v.width() - z.width()) / 2 : -scroll_.x(),
                  z.height() < v.height() ? (v.height() - z.height()) / 2 : -scroll_.y());
}

QRect ZoomState::visibleZoomedRect() const {
    return QRect(-origin(), viewport()).intersected(QRect(QPoint(0, 0), zoomedSize()));
}

QPointF ZoomState::viewToPhoto(QPointF viewPoint) const {
    if (!hasImage()) return {};
    const QSize z = zoomedSize();
    const QPointF p = viewPoint - QPointF(origin());
    // zoomedSize() is at least 1 x 1 whenever hasImage() holds, so the division has no zero
    // divisor.
    return QPointF(p.x() * image_.width() / z.width(), p.y() * image_.height() / z.height());
}

QPointF ZoomState::photoToView(QPointF photoPoint) const {
    if (!hasImage()) return {};
    const QSize z = zoomedSize();
    return QPointF(origin()) + QPointF(photoPoint.x() * z.width() / image_.width(),
                                       photoPoint.y() * z.height() / image_.height());
}

}  // namespace platform
