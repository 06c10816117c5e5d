#pragma once

#include <QColor>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstring>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "imaging/core/Jpeg.h"
#include "platform/io/CodePage.h"
#include "store/PhotoStore.h"

// Slide-show files made in code: some bytes standing for the player, then a store written by
// store::appendStore with photos encoded by the project's own JPEG encoder.

namespace showfile {

struct Photo {
    QString name;
    int width = 0;
    int height = 0;
    QColor colour;
};

using Bytes = common::MemoryStream;

struct Show {
    std::string bytes;  // the whole file
    uint32_t storeStart = 0;
    uint32_t basePosition = 0;         // right behind PhotoOffsets
    std::vector<uint32_t> offsets;     // PhotoOffsets as stored
    std::vector<uint32_t> jpegStarts;  // absolute position of each photo's FF D8
};

// `count` photos of distinct sizes and colours named photo01.jpg, photo02.jpg ...
inline std::vector<Photo> photos(int count) {
    std::vector<Photo> list;
    for (int i = 0; i < count; ++i) {
        QColor c =
            QColor::fromHsv((i * 360 / std::max(count, 1) + 15) % 360, 200, 80 + (i % 3) * 60);
        list.push_back({QStringLiteral("photo%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')),
                        40 + 8 * i, 30 + 4 * i, c});
    }
    return list;
}

inline std::string jpeg(const Photo& p) {
    imaging::Bitmap bitmap(p.width, p.height, 3);
    for (int y = 0; y < p.height; ++y) {
        uint8_t* row = bitmap.row(y);
        for (int x = 0; x < p.width; ++x) {
            row[3 * x] = uint8_t(p.colour.red());
            row[3 * x + 1] = uint8_t(p.colour.green());
            row[3 * x + 2] = uint8_t(p.colour.blue());
        }
    }
    common::MemoryStream out;
    imaging::encodeJpeg(bitmap, out);
    return out.bytes;
}

// The player's stand-in: bytes with no meaning, none of them FF.
inline std::string playerBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 37 + 11) % 251);
    return bytes;
}

inline std::string nameBlock(const QStringList& names) {
    std::vector<std::string> lines;
    for (const QString& n : names) lines.push_back(n.toStdString());
    return platform::encodeLines(lines);
}

// `jpegs`, when given, holds the stored bytes of each photo in place of its encoding.
inline Show make(const std::vector<Photo>& list, size_t playerSize = 3000,
                 const std::vector<std::string>& jpegs = {}) {
    Show show;
    Bytes file;
    file.bytes = playerBytes(playerSize);
    file.seek(file.bytes.size());
    show.storeStart = uint32_t(file.bytes.size());

    Bytes data;
    QStringList names;
    for (size_t i = 0; i < list.size(); ++i) {
        show.offsets.push_back(uint32_t(data.bytes.size()));
        data.bytes += i < jpegs.size() ? jpegs[i] : jpeg(list[i]);
        names << list[i].name;
    }
    data.seek(0);
    const std::string block = nameBlock(names);
    store::appendStore(file, block, show.offsets, data, data.bytes.size());
    show.basePosition = uint32_t(show.storeStart + 8 + block.size() + 4 * list.size());
    for (uint32_t o : show.offsets) show.jpegStarts.push_back(show.basePosition + 12 + o);
    show.bytes = std::move(file.bytes);
    return show;
}

inline void write(const QString& path, const std::string& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write");
    f.write(bytes.data(), qint64(bytes.size()));
}

inline uint32_t word(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

inline void putWord(std::string& bytes, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = char(uint8_t(v >> (8 * k)));
}

}  // namespace showfile
