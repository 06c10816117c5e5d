/*
 * Writes a test store file to disk and reads it back as the player would. write() encodes each
 * photo as a 640 x 480 JPEG of one colour into a memory stream, noting where each begins. It then
 * writes 4096 player bytes and the store to path and fills index from readStore. names and colours
 * are appended on every call, so one fixture is meant for one write.
 */
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstring>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "imaging/core/Bitmap.h"
#include "imaging/core/Jpeg.h"
#include "platform/io/CodePage.h"
#include "platform/io/FileStream.h"
#include "store/PhotoStore.h"

// A slide-show file made in the test: some bytes standing for the player, then a store of
// photos, each a plain colour.
struct StoreFixture {
    QStringList names;
    std::vector<QColor> colours;
    store::StoreIndex index;

    // The hue moves by 47 degrees for each photo, so neighbouring photos differ clearly. For
    // example, i = 8 gives 376 mod 360 = 16.
    static QColor colourOf(int i) { return QColor::fromHsv((i * 47) % 360, 220, 200); }

    // Photo `unrecognised` (if any) is stored as bytes that hold no JPEG.
    void write(const std::string& path, int count, int unrecognised = -1) {
        common::MemoryStream data;
        std::vector<uint32_t> offsets;
        for (int i = 0; i < count; ++i) {
            // Offsets are relative to the start of the photo data, so the first is always 0, as
            // appendStore requires.
            offsets.push_back(uint32_t(data.bytes.size()));
            names << QStringLiteral("p%1.jpg").arg(i);
            colours.push_back(colourOf(i));
            if (i == unrecognised) {
                // The junk photo still gets an offset, a name and a colour, so every later index
                // lines up with its photo.
                const std::vector<uint8_t> junk(3000, 0x11);
                data.write(junk.data(), junk.size());
                continue;
            }
            imaging::Bitmap b(640, 480);
            const QColor c = colourOf(i);
            // Fills each 3-byte pixel with the colour's red, green and blue.
            for (size_t p = 0; p < b.pixels.size(); p += 3) {
                b.pixels[p] = uint8_t(c.red());
                b.pixels[p + 1] = uint8_t(c.green());
                b.pixels[p + 2] = uint8_t(c.blue());
            }
            imaging::encodeJpeg(b, data);
        }
        std::vector<std::string> utf8;
        for (const QString& n : names) utf8.push_back(n.toStdString());
        const std::string nameBlock = platform::encodeLines(utf8, "UTF-8");

        {
            platform::FileStream target(path, platform::FileMode::Create);
            const std::string player(4096, '\x90');
            target.writeBuffer(player.data(), player.size());
            // Writing left the cursor at the end, so it goes back to the first photo byte for
            // appendStore to read.
            data.seek(0);
            store::appendStore(target, nameBlock, offsets, data, data.bytes.size());
        }
        platform::FileStream file(path, platform::FileMode::OpenRead);
        index = store::readStore(file);
    }
};
