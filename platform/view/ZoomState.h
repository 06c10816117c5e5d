#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace platform {

// Where a photo lies in a scrollable view: its zoom in percent and the scroll position. A plain
// value with no widget; PhotoView applies it and only paints.
//
// Coordinates: "photo" points are in the photo's own pixels; "zoomed" points are in the photo
// scaled by the zoom (0,0 at its top-left); "view" points are in the viewport. The area is the
// room the view has without scroll bars; a scroll bar, when needed, takes `scrollBarExtent`
// pixels from it, so the viewport is the area less the bars the zoomed photo needs.
class ZoomState {
public:
    static constexpr double kMinZoom = 1.0;
    // Upper bound of the zoom, so that zoomed sizes and scroll ranges stay well inside int.
    static constexpr int kMaxZoomedSide = 1 << 24;

    ZoomState() = default;

    void setImageSize(QSize size);  // keeps zoom and scroll (clamped)
    QSize imageSize() const { return image_; }
    bool hasImage() const { return image_.width() > 0 && image_.height() > 0; }

    void setArea(QSize area, int scrollBarExtent);  // keeps zoom and scroll (clamped)
    QSize area() const { return area_; }
    int scrollBarExtent() const { return barExtent_; }

    double zoom() const { return zoom_; }
    QPoint scroll() const { return scroll_; }

    // The zoom that shows the whole photo when it is wider or higher than the area, else 100;
    // never below kMinZoom.
    static double fitZoom(QSize image, QSize area);
    // Fits the photo to the area and centres it.
    void fit();

    // Sets the zoom (clamped to the allowed range); the point at the middle of the viewport stays
    // where it is.
    void setZoom(double percent);
    // Sets the zoom so that the photo point under `viewPoint` stays under it, as far as the
    // scroll range allows.
    void zoomAbout(double percent, QPointF viewPoint);
    // Zooms so that `photoRect` just fits the viewport and scrolls its middle to the middle.
    void zoomToRect(QRectF photoRect);
    void setScroll(QPoint scroll);  // clamped to 0..maxScroll()

    // The zoom steps of a click: in from `zoom` and out from `zoom`.
    static double zoomInStep(double zoom);
    static double zoomOutStep(double zoom);

    QSize zoomedSize()
        const;  // the photo at the present zoom, at least 1 x 1 (0 x 0 without photo)
    bool needsHorizontalBar() const;
    bool needsVerticalBar() const;
    QSize viewport() const;  // the area less the scroll bars in use
    QPoint maxScroll() const;
    QPoint origin() const;  // view position of the photo's top-left (centred where smaller)
    QRect photoRectInView() const { return QRect(origin(), zoomedSize()); }
    // The part of the zoomed photo that is visible, in zoomed coordinates.
    QRect visibleZoomedRect() const;

    QPointF viewToPhoto(QPointF viewPoint) const;
    QPointF photoToView(QPointF photoPoint) const;

    bool operator==(const ZoomState&) const = default;

private:
    double clampZoom(double percent) const;
    void clampScroll();
    void bars(bool& horizontal, bool& vertical) const;

    QSize image_;
    QSize area_;
    int barExtent_ = 0;
    double zoom_ = 100.0;
    QPoint scroll_;
};

}  // namespace platform
