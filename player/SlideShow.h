#pragma once

namespace player {

// What the slideshow needs of its timer. Switching it on starts a full interval; switching it
// off cancels the pending tick; setting the value it already has changes nothing.
class SlideTimer {
public:
    virtual ~SlideTimer() = default;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool on) = 0;
};

enum class SlideShowState {
    Off,             // box clear, timer off
    Running,         // box checked, timer counting
    TickInProgress,  // box checked, timer off while a tick steps
    Halted,          // box checked, timer off: the thumbnail window opened, or a tick failed
};

// The slideshow: the "Run Slideshow" box and the timer. A tick switches the timer off before it
// steps and on again only once its step has ended (the photo on view and its transition over),
// and only while the box is checked: ticks never nest, and each photo stays a full interval
// whatever its decode costs.
class SlideShow {
public:
    explicit SlideShow(SlideTimer& timer) : timer_(timer) {}

    // The box changed: the timer follows it (a tick waiting for its step is over).
    void boxChanged(bool checked) {
        boxChecked_ = checked;
        ticking_ = false;
        timer_.setEnabled(checked);
    }

    // First step of a tick.
    void tickStarted() {
        ticking_ = true;
        timer_.setEnabled(false);
    }
    // The step on view has ended: after a tick, the next interval starts now. A tick that failed
    // calls tickAborted instead and leaves the slideshow halted.
    void stepEnded() {
        if (!ticking_) return;
        ticking_ = false;
        if (boxChecked_) timer_.setEnabled(true);
    }
    void tickAborted() { ticking_ = false; }

    // The thumbnail window opens: the timer stops, the box stays as it is, and a tick waiting
    // for its step starts no new interval.
    void halt() {
        ticking_ = false;
        timer_.setEnabled(false);
    }

    bool boxChecked() const { return boxChecked_; }
    SlideShowState state() const {
        if (!boxChecked_) return SlideShowState::Off;
        if (timer_.enabled()) return SlideShowState::Running;
        return ticking_ ? SlideShowState::TickInProgress : SlideShowState::Halted;
    }

private:
    SlideTimer& timer_;
    bool boxChecked_ = false;
    bool ticking_ = false;  // a tick has stepped and waits for its step to end
};

}  // namespace player
