/*
 * Runs thumbnail loads on the object's own thread pool and reports each result through `finished`.
 * `request` stamps every job with the current generation, and `cancel` bumps that generation, so
 * jobs then see themselves cancelled and end without emitting. Each job wraps the load function,
 * retries it through the shared gate while the result asks for a retry, fits the final image to
 * the box, and then emits. The destructor cancels and waits, so no job can still use `this` once
 * the object is gone.
 */
#include "ThumbnailLoader.h"

#include <QRunnable>
#include <optional>

#include "common/HandOff.h"
#include "common/JobBarrier.h"
#include "common/LoadGate.h"

namespace platform {

ThumbnailLoader::ThumbnailLoader(int threads, QObject* parent)
    : QObject(parent), gate_(std::make_shared<common::LoadGate>()) {
    pool_.setMaxThreadCount(threads);
    pool_.setObjectName(QStringLiteral("ThumbnailLoader"));
}

// Cancel first so that queued jobs are dropped and running ones stop before emitting; the wait
// then makes sure no job still reads `generation_` or emits on a destroyed object.
ThumbnailLoader::~ThumbnailLoader() {
    cancel();
    waitForDone();
}

void ThumbnailLoader::setLoader(Load load) {
    load_ = load ? std::make_shared<const Load>(std::move(load)) : nullptr;
}

// A plain loader ignores the cancel token and always reports `retry` false, so it is never
// retried; an empty loader clears `load_`, and `request` then does nothing.
void ThumbnailLoader::setLoader(Loader loader) {
    if (!loader) {
        load_ = nullptr;
        return;
    }
    setLoader(
        Load([loader = std::move(loader)](const QByteArray& path, QSize box, const Cancelled&) {
            return ThumbnailResult{loader(path, box), false};
        }));
}

// Only scales down, keeping the aspect ratio: for example, 400x300 fitted into a 160x160 box
// becomes 160x120, while 100x80 stays 100x80. An empty box gives a null image.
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
    if (!load_) return;
    const quint64 generation = generation_.load();
    // The job holds its own copies of the load function and the gate, so a later `setLoader`
    // cannot destroy the function while a job is still running it.
    std::shared_ptr<const Load> load = load_;
    std::shared_ptr<common::LoadGate> gate = gate_;
    common::startHandedOver<QRunnable>(pool_, [this, generation, index, path, box, load, gate] {
        // Its destructor runs on every way out of the job, including the early returns below.
        struct Done {
            const ThumbnailLoader* loader;
            ~Done() { common::handOver(loader); }  // to waitForDone()
        } done{this};
        const Cancelled cancelled = [this, generation] { return generation_.load() != generation; };
        if (cancelled()) return;  // cleared before it started
        std::optional<ThumbnailResult> result;
        common::runJob(
            [&] {
                result = common::loadWithRetry(
                    *gate, cancelled,
                    [&] {
                        ThumbnailResult r;
                        // An exception from the load becomes an empty result, which asks for a
                        // retry only when `isPassingError` accepts the error.
                        common::runJob([&] { r = (*load)(path, box, cancelled); },
                                       [&](std::exception_ptr error) {
                                           r = ThumbnailResult{};
                                           r.retry = common::isPassingError(error);
                                       });
                        return r;
                    },
                    [](const ThumbnailResult& r) { return r.retry; });
                // Only a final result is fitted; one that still asks for a retry is reported as a
                // null image below.
                if (result && !result->retry) result->image = fitted(result->image, box);
            },
            [&](std::exception_ptr) { result = ThumbnailResult{}; });
        // A job cancelled after its load finished, or one that got no result, emits nothing.
        if (cancelled() || !result) return;
        common::handOver(this);  // to the receiver of `finished`
        // A load still asking for a retry after its last attempt counts as failed.
        emit finished(generation, index, result->retry ? QImage() : result->image);
    });
}

void ThumbnailLoader::cancel() {
    ++generation_;
    pool_.clear();
    gate_->wake();
}

void ThumbnailLoader::waitForDone() {
    pool_.waitForDone();
    common::takeOver(this);
}

// On timeout this returns false without the takeover that the untimed wait performs.
bool ThumbnailLoader::waitForDone(int msecs) {
    if (!pool_.waitForDone(msecs)) return false;
    common::takeOver(this);
    return true;
}

}  // namespace platform
