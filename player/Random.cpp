#include "player/Random.h"

#include <chrono>
#include <random>

namespace player {

namespace {

std::mt19937& generator() {
    static std::mt19937 engine;
    return engine;
}

}  // namespace

void randomize() {
    // The low 32 bits of the high-resolution clock, as the performance counter would give them.
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    randomize(static_cast<uint32_t>(ticks));
}

void randomize(uint32_t seed) { generator().seed(seed); }

int random(int range) {
    std::uniform_int_distribution<int> draw(0, range - 1);
    return draw(generator());
}

}  // namespace player
