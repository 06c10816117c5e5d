#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace imaging {
class MemoryBudget;
}

namespace builder {

// The grid's thumbnail loader: the picture at `path` (bytes, as the file system gave it), turned as
// its orientation tag says when `adjustOrientation`, fitted into `box`; a null image when it cannot
// be read. The decode takes its cost from `budget` when given (the grid's loaders share one).
// Thread-safe.
QImage loadThumbnail(const QByteArray& path, QSize box, bool adjustOrientation,
                     imaging::MemoryBudget* budget = nullptr);

// The format table over a file name, for the folder fill.
bool isListedImage(const QByteArray& fileName);

}  // namespace builder
