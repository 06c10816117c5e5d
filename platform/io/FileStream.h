#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/ByteStream.h"

namespace platform {

// An error of a file operation, with the texts the programs show for it and the system's error
// number behind it (0 when there is none).
class StreamError : public std::runtime_error {
public:
    explicit StreamError(const std::string& what, int error = 0)
        : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

enum class FileMode {
    OpenRead,       // an existing file, read only
    OpenReadWrite,  // an existing file, read and write; its contents are kept
    Create,         // create, or empty an existing file, for reading and writing
    CreateUnique,   // a new file for reading and writing, made exclusively (never through a
                    // link) with mode 0600; the path's last six characters, "XXXXXX", are
                    // replaced to make a name no file has, which path() then gives
};

// A file opened without sharing: while one stream holds a file, every other open or create of
// it through FileStream fails. The lock is taken before a create empties the file, so a file held
// by another stream is never truncated.
class FileStream final : public common::ByteSource, public common::ByteSink {
public:
    FileStream(const std::string& path, FileMode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    const std::string& path() const { return path_; }
    int handle() const { return fd_; }

    uint64_t size() const override;
    uint64_t position() const override { return position_; }
    void seek(uint64_t position) override;
    size_t read(void* buffer, size_t count) override;
    void write(const void* buffer, size_t count) override;

    // Reads exactly `count` bytes or throws "Stream read error".
    void readBuffer(void* buffer, size_t count);
    // Writes exactly `count` bytes or throws "Stream write error".
    void writeBuffer(const void* buffer, size_t count) { write(buffer, count); }
    // Copies `count` bytes from `source` at its position; with `count` 0 the whole of `source`
    // from its start. Returns the number of bytes copied.
    uint64_t copyFrom(FileStream& source, uint64_t count);

private:
    std::string path_;
    int fd_ = -1;
    uint64_t position_ = 0;
};

}  // namespace platform
