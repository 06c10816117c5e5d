#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "builder/slideshow/ReplacingFile.h"

namespace builder {

inline constexpr const char* kPlayerFileName = "Brindlecast.bin";

// The player file in the builder's folder (never the current directory).
std::string playerPath(const std::string& builderFolder);

// The size of the entry at `path`, whatever kind it is; -1 when there is none.
int64_t getFileSizeByPath(const std::string& path);

// The save dialog: the full path the user confirmed, or nothing when cancelled.
using AskTarget = std::function<std::optional<std::string>()>;

// The first step of a build: asks for the target, then copies the player file from
// `builderFolder` into a new file beside the target and confirms the copy by its size. Returns
// that new file, open, with the player's permission bits; the target itself is untouched until
// the build renames the new file over it. Returns nothing when the dialog was cancelled. Shows
// nothing; refuses with a std::runtime_error that names the file: a missing player file, one of
// 2 GiB or more (its size does not fit the size test), a target that is the player file itself,
// and every file error (the player held by another stream, a target folder that is gone ...).
std::unique_ptr<ReplacingFile> initExe(const AskTarget& askTarget,
                                       const std::string& builderFolder);

// True when `a` and `b` name one file: the same device and inode, or the same path.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace builder
