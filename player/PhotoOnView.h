#pragma once

namespace player {

// The photo a step asked for and the photo on view. Photos are decoded off the user-interface
// thread, so for a while after a step the view still shows the photo before it: caption, name
// label, "Select This Photo", the marks the box writes and the zoom all belong to the photo on
// view, and they move to the new photo when it arrives. A step ends once its photo is on view and
// the transition it came in with is over.
class PhotoOnView {
public:
    // A step asked for photo `index`; earlier requests are superseded.
    void ask(int index) {
        asked_ = index;
        pending_ = true;
        stepEnded_ = false;
    }
    // Photo `index` came on view. One asked for earlier may come on view before the newest (a
    // decode that was running finishes and shows); the newest is still waited for then.
    void arrived(int index) {
        onView_ = index;
        if (index == asked_) pending_ = false;
    }
    // The transition of the photo on view is over (or none played).
    void transitionEnded() {
        if (!waiting()) stepEnded_ = true;
    }

    int asked() const { return asked_; }
    // The photo the view shows (-1 before the first).
    int onView() const { return onView_; }
    // The photo last asked for has not come on view yet (also when it is the one on view,
    // asked for again).
    bool waiting() const { return pending_; }
    // The photo on view is the one asked for and its transition is over.
    bool stepEnded() const { return stepEnded_; }

    // The photo that caption, label and box describe: none before the first photo.
    int described() const { return onView_; }
    // The photo a click on the box marks: the one the box shows; before the first photo is on
    // view, the one asked for (the box then shows that photo's mark once it arrives).
    int markTarget() const { return onView_ >= 0 ? onView_ : asked_; }

private:
    int asked_ = -1;
    int onView_ = -1;
    bool pending_ = false;
    bool stepEnded_ = false;
};

}  // namespace player
