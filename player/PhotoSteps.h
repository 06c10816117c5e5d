#pragma once

#include <cstdint>

namespace player {

// The new photo index of each step through a store of `count` photos. No step tests whether the
// index changes: a step that lands on the photo on view shows it again.
inline int32_t firstPhoto(int32_t /*count*/) { return 0; }
inline int32_t lastPhoto(int32_t count) { return count - 1; }
inline int32_t nextPhoto(int32_t index, int32_t count) { return index < count - 1 ? index + 1 : 0; }
inline int32_t previousPhoto(int32_t index, int32_t count) {
    return index > 0 ? index - 1 : count - 1;
}

}  // namespace player
