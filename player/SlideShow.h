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
// steps and on again at its end only while the box is checked, so ticks never nest and each new
// photo comes a full interval after the previous step has finished.
class SlideShow {
public:
    explicit SlideShow(SlideTimer& timer) : timer_(timer) {}

    // The box changed: the timer follows it.
    void boxChanged(bool checked) {
        boxChecked_ = checked;
        timer_.setEnabled(checked);
    }

    // First step of a tick.
    void tickStarted() {
        ticking_ = true;
        timer_.setEnabled(false);
    }
    // Last step of a tick that has stepped; a tick that failed calls tickAborted instead and
    // leaves the slideshow halted.
    void tickFinished() {
        ticking_ = false;
        if (boxChecked_) timer_.setEnabled(true);
    }
    void tickAborted() { ticking_ = false; }

    // The thumbnail window opens: the timer stops, the box stays as it is.
    void halt() { timer_.setEnabled(false); }

    bool boxChecked() const { return boxChecked_; }
    SlideShowState state() const {
        if (!boxChecked_) return SlideShowState::Off;
        if (timer_.enabled()) return SlideShowState::Running;
        return ticking_ ? SlideShowState::TickInProgress : SlideShowState::Halted;
    }

private:
    SlideTimer& timer_;
    bool boxChecked_ = false;
    bool ticking_ = false;
};

}  // namespace player
