#include "player/DecodeScheduler.h"

#include "common/ByteStream.h"
#include "imaging/core/Jpeg.h"

namespace player {

DecodeScheduler::DecodeScheduler(Reader reader, QObject* parent)
    : QObject(parent), reader_(std::move(reader)) {
    pool_.setMaxThreadCount(1);  // one decode at a time: the newest request is the one that counts
    pool_.setExpiryTimeout(-1);
}

DecodeScheduler::~DecodeScheduler() {
    cancel();
    pool_.waitForDone();
}

void DecodeScheduler::setHandlers(FitHandler fit, FullHandler full) {
    fitHandler_ = std::move(fit);
    fullHandler_ = std::move(full);
}

void DecodeScheduler::request(int index, Range range, QSize box) {
    wanted_ = Job{++generation_, index, range, box, box.isEmpty() ? Kind::Full : Kind::Fit};
    hasWanted_ = true;
    if (!running_) start(wanted_);
}

void DecodeScheduler::cancel() {
    ++generation_;
    hasWanted_ = false;
}

void DecodeScheduler::wait() { pool_.waitForDone(); }

void DecodeScheduler::start(const Job& job) {
    running_ = true;
    hasWanted_ = false;
    pool_.start([this, job] {
        const quint64 generation = job.generation;
        const auto stale = [this, generation] { return generation_.load() != generation; };
        auto bitmap = std::make_shared<imaging::Bitmap>();
        QSize fullSize;
        bool done = false;
        if (!stale()) {
            common::MemoryStream stream(reader_(job.range));
            if (hook_) hook_(job.kind, job.index);
            if (!stale()) {
                ++(job.kind == Kind::Fit ? fitStarted_ : fullStarted_);
                imaging::DecodeOptions options;
                if (job.kind == Kind::Fit) {
                    options.boxWidth = job.box.width();
                    options.boxHeight = job.box.height();
                }
                options.cancelled = stale;
                const imaging::LoadResult result =
                    imaging::loadJpegFromStream(stream, *bitmap, options);
                done = !stale() && (result || job.kind == Kind::Fit);
                if (result &&
                    (bitmap->width < result.fullWidth || bitmap->height < result.fullHeight))
                    fullSize = QSize(result.fullWidth, result.fullHeight);
            }
        }
        QMetaObject::invokeMethod(
            this, [this, job, done, bitmap, fullSize] { finished(job, done, bitmap, fullSize); },
            Qt::QueuedConnection);
    });
}

void DecodeScheduler::finished(const Job& job, bool ok, std::shared_ptr<imaging::Bitmap> bitmap,
                               QSize fullSize) {
    running_ = false;
    const bool current = ok && job.generation == generation_.load();
    // A reduced picture is followed by the photo's full decode, unless a newer request came.
    if (current && job.kind == Kind::Fit && fullSize.isValid() && !hasWanted_) {
        wanted_ = job;
        wanted_.kind = Kind::Full;
        hasWanted_ = true;
    }
    if (!running_ && hasWanted_) start(wanted_);
    if (!current) return;
    if (job.kind == Kind::Fit && fitHandler_)
        fitHandler_(job.index, std::move(*bitmap), fullSize);
    else if (job.kind == Kind::Full && fullHandler_)
        fullHandler_(job.index, std::move(*bitmap));
}

}  // namespace player
