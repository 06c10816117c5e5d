#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ByteStream.h"

namespace imaging::detail {

// An open photo file that readers read through, never whole: what a load holds of it is what a
// reader keeps. Opened so that nothing can block (openRegularFile). Reads use pread, so readAt
// is safe from several threads; the ByteSource side keeps a position of its own.
class FileSource final : public common::ByteSource {
public:
    // Opens `path`; check ok() and message().
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& message() const { return message_; }
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

    // Up to `count` bytes from `offset`; fewer only at the end. Throws std::runtime_error
    // ("Stream read error") when the file cannot be read.
    size_t readAt(uint64_t offset, void* buffer, size_t count) const;

    uint64_t size() const override { return size_; }
    uint64_t position() const override { return position_; }
    void seek(uint64_t position) override { position_ = position; }
    size_t read(void* buffer, size_t count) override;

private:
    std::string path_;
    std::string message_;
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

}  // namespace imaging::detail
