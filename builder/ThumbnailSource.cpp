/*
 * Adapts the imaging file loader to the grid: the options are filled from the box, the budget and
 * the cancel callback, and the decoded bitmap becomes a QImage without alpha. loadThumbnail runs
 * the same load with no cancellation, and isListedImage hands a name to the format table.
 */
#include "ThumbnailSource.h"

#include "imaging/formats/ImageFile.h"
#include "platform/view/BitmapImage.h"

namespace builder {

platform::ThumbnailResult readThumbnail(const QByteArray& path, QSize box, bool adjustOrientation,
                                        imaging::MemoryBudget* budget,
                                        const std::function<bool()>& cancelled) {
    imaging::Bitmap bitmap;
    imaging::FileLoadOptions options;
    options.budget = budget;
    options.adjustOrientation = adjustOrientation;
    options.boxWidth = box.width();
    options.boxHeight = box.height();
    options.cancelled = cancelled;
    const imaging::LoadResult result = imaging::loadFromFile(path.toStdString(), bitmap, options);
    // A failure gives a null image and passes on the loader's retry flag.
    if (!result.ok) return {QImage(), result.retry};
    // Thumbnails are drawn without their transparency.
    return {platform::toQImage(bitmap, platform::Alpha::Drop), false};
}

QImage loadThumbnail(const QByteArray& path, QSize box, bool adjustOrientation,
                     imaging::MemoryBudget* budget) {
    // An empty callback is passed as the cancel token.
    return readThumbnail(path, box, adjustOrientation, budget, {}).image;
}

bool isListedImage(const QByteArray& fileName) {
    return imaging::isListedImageFile(
        std::string_view(fileName.constData(), size_t(fileName.size())));
}

}  // namespace builder
