#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "imaging/core/Jpeg.h"

namespace builder {

// The photos of a build that were not read in full, for the message that follows success: those
// that could not be read (stored as the failed load's black picture) and those read only in part
// (a cut or damaged file: stored as far as it was read). Each path is reported once.
class PhotoReport {
public:
    // Records the photo at `path` (bytes as the file system gave them) when its load failed or
    // left a message; a clean load is not reported.
    void add(const std::string& path, const imaging::LoadResult& load);

    bool empty() const { return photos_.empty(); }
    int unreadCount() const { return unread_; }
    int partialCount() const { return int(photos_.size()) - unread_; }

    // What the slide show holds for the photos listed below it.
    std::string heading() const;
    // One line per photo, in build order: its path for the screen and our reason.
    std::vector<std::string> lines() const;

private:
    struct Photo {
        std::string path;
        std::string reason;
        bool partial;
    };
    std::vector<Photo> photos_;
    std::unordered_set<std::string> seen_;
    int unread_ = 0;
};

// A load's message as the report gives it: one line, without the photo's path (the list names
// it), without a library's source file and line ("@ error/cache.c/OpenPixelCache/4246") and the
// empty or path-holding quote before it; "Cannot read the picture" when nothing is left.
std::string photoReason(const std::string& message, const std::string& path);

}  // namespace builder
