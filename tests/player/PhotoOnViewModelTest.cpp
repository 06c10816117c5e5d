/*
 * Drives a PhotoOnView model through tables of ask, arrive and transition-end events, then checks
 * its five readouts after each sequence. Each case replays its events in order on a fresh model,
 * so cases share no state and only the final state is compared. The rows show a step ending once
 * the newest photo asked for has arrived and its transition finished, while an earlier photo's
 * arrival changes what is on view without ending the step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/PhotoOnView.h"

using player::PhotoOnView;

namespace {

// One event in the life of the model.
struct Event {
    // TransitionEnd rows give no index, so it stays at the default -1; the replay loop never reads
    // it for that kind.
    enum Kind { Ask, Arrive, TransitionEnd } kind;
    int index = -1;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    // A value of -1 is what the model reports while no photo has been asked for or arrived, as in
    // the "nothing asked" row.
    int onView, described, markTarget;
    bool waiting, stepEnded;
};

}  // namespace

TEST(PhotoOnView, Table) {
    using E = Event;
    const Case cases[] = {
        {"nothing asked", {}, -1, -1, -1, false, false},
        {"first photo asked, not arrived", {{E::Ask, 0}}, -1, -1, 0, true, false},
        {"first photo arrived, transition plays",
         {{E::Ask, 0}, {E::Arrive, 0}},
         0,
         0,
         0,
         false,
         false},
        {"first step ended",
         {{E::Ask, 0}, {E::Arrive, 0}, {E::TransitionEnd}},
         0,
         0,
         0,
         false,
         true},
        // The gap: the box and the caption stay with photo 0.
        {"key in the gap",
         {{E::Ask, 0}, {E::Arrive, 0}, {E::TransitionEnd}, {E::Ask, 1}},
         0,
         0,
         0,
         true,
         false},
        {"an earlier photo arrives before the newest",
         {{E::Ask, 0}, {E::Arrive, 0}, {E::Ask, 1}, {E::Ask, 4}, {E::Arrive, 1}},
         1,
         1,
         1,
         true,
         false},
        {"its transition ends: the step has not",
         {{E::Ask, 0},
          {E::Arrive, 0},
          {E::Ask, 1},
          {E::Ask, 4},
          {E::Arrive, 1},
          {E::TransitionEnd}},
         1,
         1,
         1,
         true,
         false},
        {"the newest arrives and ends",
         {{E::Ask, 0},
          {E::Arrive, 0},
          {E::Ask, 1},
          {E::Ask, 4},
          {E::Arrive, 1},
          {E::Arrive, 4},
          {E::TransitionEnd}},
         4,
         4,
         4,
         false,
         true},
        // The same photo asked for again is waited for again.
        {"photo on view asked again",
         {{E::Ask, 2}, {E::Arrive, 2}, {E::TransitionEnd}, {E::Ask, 2}},
         2,
         2,
         2,
         true,
         false},
    };
    for (const Case& c : cases) {
        // All cases run inside one test, so the trace tags any failed expectation with its case
        // name.
        SCOPED_TRACE(c.name);
        PhotoOnView model;
        for (const Event& e : c.events) {
            // The kinds are exclusive, so exactly one of these three calls runs for each event.
            if (e.kind == Event::Ask) model.ask(e.index);
            if (e.kind == Event::Arrive) model.arrived(e.index);
            if (e.kind == Event::TransitionEnd) model.transitionEnded();
        }
        EXPECT_EQ(model.onView(), c.onView);
        EXPECT_EQ(model.described(), c.described);
        EXPECT_EQ(model.markTarget(), c.markTarget);
        EXPECT_EQ(model.waiting(), c.waiting);
        EXPECT_EQ(model.stepEnded(), c.stepEnded);
    }
}
