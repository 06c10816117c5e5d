#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

#include "platform/grid/ThumbnailLoader.h"

namespace imaging {
class MemoryBudget;
}

namespace builder {

// The grid's thumbnail load: the picture at `path` (bytes, as the file system gave them), turned
// as its orientation tag says when `adjustOrientation`, fitted into `box`; a null image when it
// cannot be read, with `retry` set when it failed for a shared, passing reason. The decode takes
// its cost from `budget` when given (the grid's loaders share one) and stops, failing, once
// `cancelled` returns true (also while it waits for the budget). Thread-safe.
platform::ThumbnailResult readThumbnail(const QByteArray& path, QSize box, bool adjustOrientation,
                                        imaging::MemoryBudget* budget,
                                        const std::function<bool()>& cancelled);

// The same without a cancel token; null also when the load asked for a retry.
QImage loadThumbnail(const QByteArray& path, QSize box, bool adjustOrientation,
                     imaging::MemoryBudget* budget = nullptr);

// The format table over a file name, for the folder fill.
bool isListedImage(const QByteArray& fileName);

}  // namespace builder
