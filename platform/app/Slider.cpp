/*
 * Draws and drives a horizontal slider through the current style. initStyleOption fills the option
 * that painting and every geometry query use, so the thumb and groove that are hit-tested are the
 * ones drawn. A press on the thumb starts a drag mapped through valueAt. A press beside it records
 * the pointer, steps once, then lets the repeat timer keep stepping until the thumb covers the
 * pointer or the button is released.
 */
#include "Slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace platform {

Slider::Slider(QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repeat_.setSingleShot(false);
    connect(&repeat_, &QTimer::timeout, this, &Slider::repeatStep);
}

void Slider::repeatStep() {
    // The first tick comes after kFirstRepeatMs, passed to start() on the press, and every later
    // one after kRepeatMs: 300 ms, then 40, 40 and so on.
    repeat_.setInterval(kRepeatMs);
    stepTowardPointer();
}

void Slider::initStyleOption(QStyleOptionSlider* option) const {
    option->initFrom(this);
    option->subControls = QStyle::SC_None;
    option->activeSubControls = QStyle::SC_None;
    option->orientation = Qt::Horizontal;
    option->maximum = maximum();
    option->minimum = minimum();
    option->tickPosition = QSlider::NoTicks;
    option->tickInterval = 0;
    option->upsideDown = false;
    option->direction = Qt::LeftToRight;
    option->sliderPosition = sliderPosition();
    option->sliderValue = value();
    option->singleStep = singleStep();
    option->pageStep = pageStep();
    option->state |= QStyle::State_Horizontal;
    // The held thumb is reported as pressed, so the style draws it sunken during a drag.
    if (dragging_) {
        option->activeSubControls = QStyle::SC_SliderHandle;
        option->state |= QStyle::State_Sunken;
    }
}

QSize Slider::sizeHint() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const int thick = style()->pixelMetric(QStyle::PM_SliderThickness, &opt, this);
    return style()->sizeFromContents(QStyle::CT_Slider, &opt, QSize(84, thick), this);
}

QSize Slider::minimumSizeHint() const {
    QSize s = sizeHint();
    s.setWidth(style()->pixelMetric(QStyle::PM_SliderLength, nullptr, this) * 2);
    return s;
}

QRect Slider::thumbRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

int Slider::valueAt(int x) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const int thumb = thumbRect().width();
    // The thumb's centre travels only the groove width minus the thumb width; with the groove at x
    // 0, width 100 and a thumb 20 wide, span is 80 and x 10 maps to minimum.
    const int span = groove.width() - thumb;
    // x is taken as the position of the thumb's centre.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x() - thumb / 2, span);
}

void Slider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
}

void Slider::mousePressEvent(QMouseEvent* event) {
    // An empty range has nothing to step or drag, so the press goes on to the parent.
    if (event->button() != Qt::LeftButton || minimum() == maximum()) {
        event->ignore();
        return;
    }
    event->accept();
    const int x = event->position().toPoint().x();
    const QRect thumb = thumbRect();
    if (thumb.contains(event->position().toPoint())) {
        dragging_ = true;
        // Remembers where inside the thumb it was grabbed, so the thumb does not jump to centre
        // under the pointer.
        dragOffset_ = x - thumb.center().x();
        setSliderDown(true);
        update();
        return;
    }
    pointerX_ = x;
    stepTowardPointer();
    repeat_.start(kFirstRepeatMs);
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (dragging_) {
        // setValue clamps to the range, so dragging past either end pins the thumb there.
        setValue(valueAt(x - dragOffset_));
    } else if (repeat_.isActive()) {
        // Moving while the track is held retargets the stepping without stepping now.
        pointerX_ = x;
    } else {
        event->ignore();
    }
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Release ends both modes; stopping a timer that is not running does nothing.
    repeat_.stop();
    if (dragging_) {
        dragging_ = false;
        setSliderDown(false);
        update();
    }
}

void Slider::stepTowardPointer() {
    const QRect thumb = thumbRect();
    // Steps only while the pointer lies outside the thumb and the value can still move that way;
    // otherwise the repeat ends.
    if (pointerX_ < thumb.left() && value() > minimum()) {
        setValue(value() - singleStep());
    } else if (pointerX_ > thumb.right() && value() < maximum()) {
        setValue(value() + singleStep());
    } else {
        repeat_.stop();  // the thumb has reached the pointer
    }
}

}  // namespace platform
