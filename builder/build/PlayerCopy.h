#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace builder {

inline constexpr const char* kPlayerFileName = "Brindlecast.bin";

// The player file in the builder's folder (never the current directory).
std::string playerPath(const std::string& builderFolder);

// The size of the entry at `path`, whatever kind it is; -1 when there is none.
int64_t getFileSizeByPath(const std::string& path);

// The save dialog: the full path the user confirmed, or nothing when cancelled.
using AskTarget = std::function<std::optional<std::string>()>;

// The first step of a build: asks for the target, copies the player file from `builderFolder`
// into it and confirms the copy by its size. Returns the target path, or an empty string when the
// dialog was cancelled, the player file is missing (nothing is created or changed then) or the
// size test failed (the copy stays). Shows nothing; file errors pass through as
// platform::StreamError. The player is opened before the target is created, both without
// sharing, so choosing the player itself as target fails to create and leaves it unchanged.
// The copy gets the player's permission bits, so that the slide show can be started.
std::string initExe(const AskTarget& askTarget, const std::string& builderFolder);

}  // namespace builder
