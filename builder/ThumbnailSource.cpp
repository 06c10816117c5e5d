#include "ThumbnailSource.h"

#include "imaging/formats/ImageFile.h"
#include "platform/view/BitmapImage.h"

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
    if (!result.ok) return {};
    // Thumbnails are drawn without their transparency.
    return platform::toQImage(bitmap, platform::Alpha::Drop);
}

bool isListedImage(const QByteArray& fileName) {
    return imaging::isListedImageFile(
        std::string_view(fileName.constData(), size_t(fileName.size())));
}

}  // namespace builder
