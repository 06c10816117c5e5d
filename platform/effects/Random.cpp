/*
 * Makes the random-looking values from hashes of the frame size. random01 and pixelNoise both
 * start from mix32 of the packed size, and pixelNoise also keeps the patterns of the last three
 * sizes in a mutex-guarded list, most recently used first.
 */
#include "platform/effects/Random.h"

#include <algorithm>
#include <mutex>

namespace platform::effects {

// Adds a constant, then runs two xor-shift-and-multiply rounds and a final xor-shift, and returns
// the high 32 bits.
std::uint32_t mix32(std::uint64_t key) {
    key += 0x9e3779b97f4a7c15ull;
    key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9ull;
    key = (key ^ (key >> 27)) * 0x94d049bb133111ebull;
    key ^= key >> 31;
    return std::uint32_t(key >> 32);
}

namespace {

std::uint64_t sizeSeed(int width, int height) {
    // Width goes in the high 32 bits and height in the low ones, so distinct sizes give distinct
    // keys.
    return (std::uint64_t(std::uint32_t(width)) << 32) | std::uint32_t(height);
}

}  // namespace

double random01(int width, int height, std::uint32_t salt, std::uint32_t index) {
    const std::uint64_t key = mix32(sizeSeed(width, height)) ^ (std::uint64_t(salt) << 32) ^ index;
    // Multiplying by 2^-32 maps the hash into [0, 1): 2^31 gives 0.5.
    return mix32(key) * (1.0 / 4294967296.0);
}

std::shared_ptr<const std::vector<std::uint16_t>> pixelNoise(int width, int height) {
    struct Entry {
        int width;
        int height;
        std::shared_ptr<const std::vector<std::uint16_t>> noise;
    };
    static std::mutex mutex;
    static std::vector<Entry> cache;  // most recent first
    constexpr std::size_t kKept = 3;

    {
        const std::lock_guard lock(mutex);
        const auto it = std::find_if(cache.begin(), cache.end(), [&](const Entry& e) {
            return e.width == width && e.height == height;
        });
        if (it != cache.end()) {
            // Moves the hit to the front, keeping the most-recent-first order.
            std::rotate(cache.begin(), it, it + 1);
            return cache.front().noise;
        }
    }

    // Made outside the lock; two threads that race make equal patterns and one is kept.
    auto noise =
        std::make_shared<std::vector<std::uint16_t>>(std::size_t(width) * std::size_t(height));
    const std::uint64_t seed = std::uint64_t(mix32(sizeSeed(width, height))) << 32;
    // Each hash fills two pixels, the low 16 bits the even index and the high 16 bits the odd one.
    for (std::size_t i = 0; i < noise->size(); i += 2) {
        const std::uint32_t v = mix32(seed ^ i);
        (*noise)[i] = std::uint16_t(v);
        if (i + 1 < noise->size()) (*noise)[i + 1] = std::uint16_t(v >> 16);
    }

    const std::lock_guard lock(mutex);
    const auto it = std::find_if(cache.begin(), cache.end(), [&](const Entry& e) {
        return e.width == width && e.height == height;
    });
    // Another thread stored this size meanwhile, so its pattern is returned and this one dropped.
    if (it != cache.end()) return it->noise;
    cache.insert(cache.begin(), Entry{width, height, std::move(noise)});
    if (cache.size() > kKept) cache.pop_back();
    return cache.front().noise;
}

}  // namespace platform::effects
