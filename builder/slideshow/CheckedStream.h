#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/ByteStream.h"
#include "platform/io/FileStream.h"

namespace builder {

// The files a build writes.
enum class BuildFile { Temporary, SlideShow };

// Asked before each write to one of the build's files with the position the write would end at;
// a non-zero result fails that write with this error number as the system would. Tests use it to
// stand in for a full disk.
using WriteFault = std::function<int(BuildFile file, uint64_t end)>;

// One of the build's files as the build reads and writes it: an error names the file, as the
// user knows it, and the system's reason ("Cannot write file "PATH". No space left on device.").
class CheckedStream final : public common::ByteSource, public common::ByteSink {
public:
    CheckedStream(platform::FileStream& file, BuildFile kind, std::string shownPath,
                  const WriteFault& fault)
        : file_(file), kind_(kind), shownPath_(std::move(shownPath)), fault_(fault) {}

    uint64_t size() const override;
    uint64_t position() const override { return file_.position(); }
    void seek(uint64_t position) override { file_.seek(position); }
    size_t read(void* buffer, size_t count) override;
    void write(const void* buffer, size_t count) override;

private:
    platform::FileStream& file_;
    BuildFile kind_;
    std::string shownPath_;
    const WriteFault& fault_;
};

}  // namespace builder
