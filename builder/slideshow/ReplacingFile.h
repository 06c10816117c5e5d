#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/io/FileStream.h"

namespace builder {

// A file written beside its target and renamed over it only when complete. The new file is made
// in the target's folder exclusively (never through a link) and stays open; until commit() the
// target is untouched, and a ReplacingFile destroyed without commit() removes its new file.
// A target that is a symbolic link is followed: the file it leads to is replaced and the link
// kept, as a save dialog does. An existing target is held locked from the start, so a file that
// another stream holds (a running slide show) is not replaced.
class ReplacingFile {
public:
    // Throws std::runtime_error naming the target and the system's reason when the target cannot
    // be replaced (not a regular file, not writable, held by another stream) or the new file
    // cannot be made (a missing or closed folder).
    explicit ReplacingFile(const std::string& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The path as chosen, the file replaced (the chosen path with links followed) and the new
    // file's path.
    const std::string& target() const { return target_; }
    const std::string& replaced() const { return replaced_; }
    const std::string& newPath() const { return newPath_; }
    // The new file, open for reading and writing until commit().
    platform::FileStream& stream() { return *stream_; }

    // The file that is replaced, when there is one: its device and inode.
    bool exists() const { return existing_.has_value(); }
    bool isFile(dev_t device, ino_t inode) const;

    // Gives the new file `mode`, limited where it would widen the replaced file's: a class of
    // users (owner, group, others) that had no access to the replaced file gets none, and one that
    // could read it may also run it, so that the slide show stays startable.
    void setMode(mode_t mode);
    // Flushes the new file to the disk and renames it over the target; then the folder is
    // flushed, and both files are closed. Throws std::runtime_error naming the target and the
    // reason; the target is then as it was.
    void commit();

private:
    std::string target_;
    std::string replaced_;
    struct Existing {
        dev_t device;
        ino_t inode;
        mode_t mode;
    };
    std::optional<Existing> existing_;
    std::unique_ptr<platform::FileStream> held_;  // the replaced file, locked
    std::unique_ptr<platform::FileStream> stream_;
    std::string newPath_;
    bool committed_ = false;
};

// The system's reason for an error number, as a sentence: "No space left on device."
std::string systemReason(int error);

// "WHAT "PATH". REASON." with the path decoded for the screen: a file error as the build reports
// it, naming the file and the system's reason.
std::string fileError(const std::string& what, const std::string& path, int error);

}  // namespace builder
