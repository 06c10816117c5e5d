/*
 * Wraps a FileStream so that size, read and write failures are thrown as std::runtime_error naming
 * the shown path and the error number. A WriteFault can fail a write before any byte reaches the
 * file.
 */
#include "builder/slideshow/CheckedStream.h"

#include <stdexcept>

#include "builder/slideshow/ReplacingFile.h"

namespace builder {

uint64_t CheckedStream::size() const {
    try {
        return file_.size();
    } catch (const platform::StreamError& e) {
        throw std::runtime_error(fileError("Cannot read file", shownPath_, e.error()));
    }
}

size_t CheckedStream::read(void* buffer, size_t count) {
    try {
        return file_.read(buffer, count);
    } catch (const platform::StreamError& e) {
        throw std::runtime_error(fileError("Cannot read file", shownPath_, e.error()));
    }
}

void CheckedStream::write(const void* buffer, size_t count) {
    if (fault_) {
        // A 100-byte write at position 4000 asks the fault about 4100.
        if (const int error = fault_(kind_, file_.position() + count))
            throw std::runtime_error(fileError("Cannot write file", shownPath_, error));
    }
    try {
        file_.write(buffer, count);
    } catch (const platform::StreamError& e) {
        throw std::runtime_error(fileError("Cannot write file", shownPath_, e.error()));
    }
}

}  // namespace builder
