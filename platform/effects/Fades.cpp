/*
 * Draws the two whole-frame fades: a straight mix of the pictures, and a fade into the background
 * colour and back out.
 */
#include "platform/effects/Effects.h"

namespace platform::effects {

void crossDissolve(const Frame& f, double p) { mixPictures(f, weight256(p)); }

void fadeThroughBackground(const Frame& f, double p, double turn) {
    if (p < turn) {
        mixWithBackground(f, Source::From, weight256(p / turn));
    } else {
        mixWithBackground(f, Source::To, weight256((1.0 - p) / (1.0 - turn)));
    }
}

}  // namespace platform::effects
