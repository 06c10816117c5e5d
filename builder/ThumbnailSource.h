#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace builder {

// The grid's thumbnail loader: the picture at `path` (bytes, as the file system gave it), turned as
// its orientation tag says when `adjustOrientation`, fitted into `box`; a null image when it cannot
// be read. Thread-safe.
QImage loadThumbnail(const QByteArray& path, QSize box, bool adjustOrientation);

// The format table over a file name, for the folder fill.
bool isListedImage(const QByteArray& fileName);

}  // namespace builder
