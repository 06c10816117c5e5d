#pragma once

// Internal to the transition effects: the fixed random patterns of the random-looking effects.
// Every value depends only on the frame size and the arguments, never on a global generator, so
// an effect draws the same pattern in every frame of a transition.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::effects {

// A well-mixed 32-bit value of the key.
std::uint32_t mix32(std::uint64_t key);

// A value in [0, 1) for (frame size, salt, index).
double random01(int width, int height, std::uint32_t salt, std::uint32_t index);

// Noise 0..65535 for every pixel of a frame of this size, row by row. Made once per size and
// shared; the most recently used sizes are kept.
std::shared_ptr<const std::vector<std::uint16_t>> pixelNoise(int width, int height);

}  // namespace platform::effects
