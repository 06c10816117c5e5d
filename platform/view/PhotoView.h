#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "ZoomState.h"
#include "imaging/core/Bitmap.h"
#include "platform/effects/TransitionEffect.h"

namespace platform {

// The zoomable photo view. It holds one photo, fits it whenever a photo is set and whenever the
// view changes size, zooms by mouse click and by a rectangle dragged with the left button, and
// plays a transition from the picture it showed to the new one.
//
// Drawing is "cheap now, good later": a change of zoom or scroll shows a quickly scaled picture
// at once, and one Lanczos 3 rescale of the visible part follows on a worker thread once the
// zoom has settled; pictureReady() says when it is on screen.
//
// Everything else runs on the user-interface thread. viewChange() is raised inside the call that
// changed the view.
class PhotoView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The codes of viewChange().
    enum Change {
        // The shown part of the photo moved: by the scroll bars, or with a zoom about a point.
        ChangeScroll = 0,
        // A photo was set (or cleared) and fitted, the view changed size, or the zoom changed.
        ChangeView = 1,
    };

    explicit PhotoView(QWidget* parent = nullptr);
    ~PhotoView() override;

    // Replaces the photo and fits it; raises ChangeView. A null image or an empty bitmap clears.
    void setImage(const QImage& image);
    // `photoSize`, when given, is the photo's full size and `bitmap` a reduced decode of it
    // (a JPEG decoded at a DCT scale): zoom and photo coordinates refer to the full size.
    void setBitmap(imaging::Bitmap bitmap, QSize photoSize = {});
    // More detail for the photo on view (a larger decode of it after a reduced one): keeps zoom,
    // scroll and a playing transition, raises nothing. The picture on screen stays until the
    // rescale of the new one for the present view is ready. Ignored without a photo, and when
    // `bitmap` is no larger than the picture held.
    void refineBitmap(imaging::Bitmap bitmap);
    void clear();
    bool hasImage() const { return bool(photo_); }
    QSize imageSize() const { return zoom_.imageSize(); }  // the photo's full size
    // The picture held (shares its pixels; null without a photo).
    QImage image() const { return image_; }

    void fit();
    // The room a photo is fitted into (the view without its scroll bars).
    QSize fitArea() const { return contentsRect().size(); }
    double zoom() const { return zoom_.zoom(); }
    void setZoom(double percent);  // about the middle of the view
    // One click-zoom step about `viewPoint` (viewport coordinates): in or out.
    void zoomAt(QPoint viewPoint, bool in);
    // Zooms so that the photo rectangle (photo pixels) fills the view; one under 2 pixels wide
    // or high is ignored.
    void zoomToRect(const QRectF& photoRect);
    QPoint scrollPosition() const { return zoom_.scroll(); }
    void setScrollPosition(QPoint position);
    const ZoomState& zoomState() const { return zoom_; }

    void setBackground(const QColor& color);
    QColor background() const { return background_; }

    // When off, turning the mouse wheel over the view does nothing; on, it scrolls.
    void setWheelEnabled(bool enabled) { wheelEnabled_ = enabled; }
    bool wheelEnabled() const { return wheelEnabled_; }

    // The view as it looks now (background, photo at its zoom and place, or the frame of a
    // playing transition), at the size of the whole view; scroll bars are not drawn.
    QImage renderView() const;
    // True once the Lanczos picture for the present zoom and scroll is the one drawn.
    bool isPictureFinal() const;

    // Keeps what the view shows now as the first picture of the next transition. Does nothing
    // while the view has no width or height.
    void prepareTransition();
    // Plays `effect` from the prepared picture to the view's present look for `durationMs`
    // (below 1 counts as 1) and returns at once. Frames come about every 20 ms; the progress
    // follows the time elapsed. A new transition, a new photo, a zoom, a scroll or a change of
    // size ends the one that plays. With no width or height, or nothing prepared (or prepared at
    // another size), nothing plays and the photo is simply shown.
    void runTransition(TransitionEffect effect, int durationMs);
    void stopTransition();
    bool isTransitionRunning() const { return transitionTimer_.isActive(); }
    // Progress of the playing transition, 0..1 (0 when none plays).
    double transitionProgress() const { return transition_.progress; }

    // The clock the transitions run by, in milliseconds; tests replace it.
    void setClock(std::function<qint64()> clock);

signals:
    void viewChange(int change);
    // A key press that reached the view while it had the focus (Qt key code).
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    void doubleClicked();
    // The Lanczos picture for the present view is on screen.
    void pictureReady();
    // The zoom shows the photo larger than the picture held: a decode of at least `scale` of the
    // photo's full size (0 < scale <= 1) would show it sharper. Raised once per scale wanted.
    void detailWanted(double scale);
    // A transition stopped: played to its end, or ended by a change of the view.
    void transitionEnded();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A picture of part of the zoomed photo.
    struct Tile {
        QImage image;      // Format_RGB32 / ARGB32
        QRect zoomedRect;  // where it lies in zoomed coordinates
        QRect photoRect;   // the photo pixels it shows
        double zoom = 0;
        bool final = false;
    };
    struct Transition {
        TransitionEffect effect = TransitionEffect(0);
        QImage from, to, frame;
        qint64 start = 0;
        int duration = 1;
        QRgb background = 0xff000000;
        double progress = 0;
    };

    void setPhoto(std::shared_ptr<const imaging::Bitmap> photo, QSize photoSize);
    void releaseLater(std::shared_ptr<const imaging::Bitmap> photo);
    // After a change of zoom_: scroll bars, tiles, repaint, notifications.
    void applyZoom(const ZoomState& before, bool forceViewChange = false);
    void refreshArea();
    void fitAndRedraw();
    void checkDetail();
    // The tile drawn: the one for the present view, or while its rescale is not ready the sharper
    // one of the same view that was on screen before a refine.
    const Tile& drawnTile() const;
    QImage renderStill() const;
    void syncScrollBars();
    void updateTile();
    // The part of the zoomed photo to draw for the present view, with a margin for scrolling,
    // and the photo pixels it covers.
    void tileRegion(QRect& zoomed, QRect& photo) const;
    void scheduleFinal(int delayMs);
    void startFinal();
    void rescale(quint64 generation, const imaging::Bitmap& photo, QRect photoRect,
                 QRect zoomedRect, double zoom);
    // A worker posts its rescale here and asks for deliverFinal() on the view's thread: the
    // picture crosses under our own lock, not inside a functor Qt carries.
    Q_INVOKABLE void deliverFinal();
    void finalDone(quint64 generation, QImage picture, QRect zoomedRect, double zoom);
    void paintView(QPainter& painter, bool withBand) const;
    void transitionTick();
    void endTransition();

    std::shared_ptr<const imaging::Bitmap> photo_;
    QImage image_;  // wraps photo_
    ZoomState zoom_;
    QColor background_;
    bool wheelEnabled_ = true;

    Tile tile_;
    Tile kept_;               // on screen until tile_ is final (after a refine)
    double detailAsked_ = 0;  // the scale last asked for by detailWanted()
    quint64 generation_ = 0;  // of the tile wanted; a finished rescale of another is dropped
    std::atomic<quint64> wanted_{0};  // generation_, as the worker sees it
    QTimer finalTimer_;
    QThreadPool pool_;
    struct FinalPicture {
        quint64 generation = 0;
        QImage picture;
        QRect zoomedRect;
        double zoom = 0;
    };
    std::mutex finalLock_;
    std::deque<FinalPicture> finals_;  // guarded by finalLock_

    bool syncing_ = false;  // scroll bars are being set from the zoom state

    enum class Drag { None, Pending, Band };
    Drag drag_ = Drag::None;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    QPoint pressPoint_, dragPoint_;

    Transition transition_;
    bool prepared_ = false;
    QTimer transitionTimer_;
    std::function<qint64()> clock_;
    QElapsedTimer elapsed_;
};

}  // namespace platform
