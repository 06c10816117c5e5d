#pragma once

#include <cstdint>

namespace player {

// The player's one pseudo-random generator, from which the transitions are drawn. It is seeded
// once at start-up, before any window exists, so the order of effects differs from run to run.
void randomize();
void randomize(uint32_t seed);

// A whole number drawn with equal chance from 0 to range - 1 (range at least 1).
int random(int range);

}  // namespace player
