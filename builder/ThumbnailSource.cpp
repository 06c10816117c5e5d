#include "ThumbnailSource.h"

#include <QFile>

#include "imaging/formats/ImageFile.h"
#include "platform/view/BitmapImage.h"

namespace builder {

QImage loadThumbnail(const QString& path, QSize box, bool adjustOrientation) {
    imaging::Bitmap bitmap;
    imaging::FileLoadOptions options;
    options.adjustOrientation = adjustOrientation;
    options.boxWidth = box.width();
    options.boxHeight = box.height();
    const imaging::LoadResult result =
        imaging::loadFromFile(QFile::encodeName(path).toStdString(), bitmap, options);
    if (!result.ok) return {};
    // Thumbnails are drawn without their transparency.
    return platform::toQImage(bitmap, platform::Alpha::Drop);
}

bool isListedImage(const QString& fileName) {
    return imaging::isListedImageFile(fileName.toStdString());
}

}  // namespace builder
