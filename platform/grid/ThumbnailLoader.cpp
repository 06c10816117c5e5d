#include "ThumbnailLoader.h"

#include <QRunnable>

#include "common/HandOff.h"

namespace platform {

ThumbnailLoader::ThumbnailLoader(int threads, QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(threads);
    pool_.setObjectName(QStringLiteral("ThumbnailLoader"));
}

ThumbnailLoader::~ThumbnailLoader() {
    cancel();
    waitForDone();
}

void ThumbnailLoader::setLoader(Loader loader) {
    loader_ = loader ? std::make_shared<const Loader>(std::move(loader)) : nullptr;
}

QImage ThumbnailLoader::fitted(const QImage& image, QSize box) {
    if (image.isNull() || box.isEmpty()) return {};
    QImage out = image;
    if (out.width() > box.width() || out.height() > box.height())
        out = out.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Drawn without transparency: converting to RGB32 keeps the colours and drops the alpha
    // channel, it does not blend.
    if (out.format() != QImage::Format_RGB32) out = out.convertToFormat(QImage::Format_RGB32);
    return out;
}

void ThumbnailLoader::request(int index, const QByteArray& path, QSize box) {
    if (!loader_) return;
    const quint64 generation = generation_.load();
    std::shared_ptr<const Loader> loader = loader_;
    common::startHandedOver<QRunnable>(pool_, [this, generation, index, path, box, loader] {
        struct Done {
            const ThumbnailLoader* loader;
            ~Done() { common::handOver(loader); }  // to waitForDone()
        } done{this};
        if (generation_.load() != generation) return;  // cleared before it started
        QImage image;
        try {
            image = fitted((*loader)(path, box), box);
        } catch (...) {
            image = QImage();  // a loader that throws counts as a failed thumbnail
        }
        if (generation_.load() != generation) return;
        common::handOver(this);  // to the receiver of `finished`
        emit finished(generation, index, image);
    });
}

void ThumbnailLoader::cancel() {
    ++generation_;
    pool_.clear();
}

void ThumbnailLoader::waitForDone() {
    pool_.waitForDone();
    common::takeOver(this);
}

}  // namespace platform
