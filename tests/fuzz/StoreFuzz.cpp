// Feeds arbitrary bytes to the store reader as a whole file, and the name block of any store it
// accepts to the line decoder.
#include <cstdint>
#include <string>

#include "common/ByteStream.h"
#include "platform/io/CodePage.h"
#include "store/PhotoStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    common::MemoryStream file(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const store::StoreIndex index = store::readStore(file);
        for (uint32_t i = 0; i < index.photoCount; ++i) {
            const uint64_t p = store::readPosition(index, i);
            if (p >= file.size()) __builtin_trap();  // every read position lies inside the file
        }
        platform::decodeLines(index.nameBlock, "UTF-8");
        platform::decodeLines(index.nameBlock, "CP1252");
    } catch (const store::StoreError&) {
    }
    platform::decodeLines(file.bytes, "UTF-8");
    return 0;
}
