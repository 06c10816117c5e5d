#include "ThumbnailSource.h"

#include "imaging/formats/ImageFile.h"

namespace builder {

QImage loadThumbnail(const QByteArray& path, QSize box, bool adjustOrientation,
                     imaging::MemoryBudget* budget) {
    imaging::Bitmap bitmap;
    imaging::FileLoadOptions options;
    options.budget = budget;
    options.adjustOrientation = adjustOrientation;
    options.boxWidth = box.width();
    options.boxHeight = box.height();
    const imaging::LoadResult result = imaging::loadFromFile(path.toStdString(), bitmap, options);
    if (!result.ok || bitmap.empty()) return {};
    // Thumbnails are drawn without their transparency: RGBX ignores the fourth byte.
    const QImage::Format format =
        bitmap.channels == 4 ? QImage::Format_RGBX8888 : QImage::Format_RGB888;
    if (bitmap.channels != 3 && bitmap.channels != 4) return {};
    return QImage(bitmap.pixels.data(), bitmap.width, bitmap.height, qsizetype(bitmap.stride()),
                  format)
        .copy();
}

bool isListedImage(const QByteArray& fileName) {
    return imaging::isListedImageFile(
        std::string_view(fileName.constData(), size_t(fileName.size())));
}

}  // namespace builder
