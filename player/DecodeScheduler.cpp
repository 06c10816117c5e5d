/*
 * Runs one JPEG decode at a time on a single-thread pool and hands the results back through the
 * handlers. request() and requestDetail() put a job in the single wanted_ slot: it starts at once
 * when nothing runs, and otherwise waits while the running job may be marked cancelled. The worker
 * runs run(), pushes the outcome onto done_ under doneLock_ and queues deliver(), which pops it on
 * the scheduler's thread and calls finished(). finished() clears running_, starts the waiting job,
 * and passes the result on only when its job was not cancelled.
 */
#include "player/DecodeScheduler.h"

#include <QRunnable>

#include "common/ByteStream.h"
#include "common/HandOff.h"
#include "common/JobBarrier.h"
#include "imaging/core/Jpeg.h"

namespace player {

DecodeScheduler::DecodeScheduler(Reader reader, QObject* parent)
    : QObject(parent), reader_(std::move(reader)) {
    pool_.setMaxThreadCount(1);  // one decode at a time: the newest request is the one that counts
    // A negative expiry keeps the single worker thread alive between decodes.
    pool_.setExpiryTimeout(-1);
}

DecodeScheduler::~DecodeScheduler() {
    // Cancelling first lets a running decode stop at its next check; waiting then ensures no job
    // touches this object after destruction.
    cancel();
    wait();
}

void DecodeScheduler::setHandlers(FitHandler fit, FullHandler full, ErrorHandler error) {
    fitHandler_ = std::move(fit);
    fullHandler_ = std::move(full);
    errorHandler_ = std::move(error);
}

DecodeScheduler::Job DecodeScheduler::makeJob(int index, Range range, Kind kind) {
    Job job;
    job.index = index;
    job.range = range;
    job.kind = kind;
    job.cancelled = std::make_shared<std::atomic<bool>>(false);
    return job;
}

void DecodeScheduler::request(int index, Range range, QSize box) {
    Job job = makeJob(index, range, Kind::Fit);
    job.box = box;
    // Clearing hasWanted_ also drops any other request that was waiting, since this one is already
    // being decoded.
    if (running_ && runningJob_.kind == Kind::Fit && runningJob_.index == index &&
        runningJob_.box == box && !*runningJob_.cancelled) {
        hasWanted_ = false;  // the running decode brings this very picture
        return;
    }
    wanted_ = std::move(job);
    hasWanted_ = true;
    if (!running_) {
        start(wanted_);
        return;
    }
    // A step's running decode finishes and shows; a detail decode is of no use any more.
    if (runningJob_.kind == Kind::Full) *runningJob_.cancelled = true;
}

void DecodeScheduler::requestDetail(int index, Range range, double scale) {
    // A running detail decode of the same photo at scale 0.5 already serves a request for 0.25.
    // Any other detail request replaces the waiting one and cancels the running detail decode.
    const bool stepPending =
        (hasWanted_ && wanted_.kind == Kind::Fit) || (running_ && runningJob_.kind == Kind::Fit);
    if (stepPending) return;
    if (running_ && !*runningJob_.cancelled && runningJob_.index == index &&
        runningJob_.scale >= scale)
        return;  // the running decode brings enough
    Job job = makeJob(index, range, Kind::Full);
    job.scale = scale;
    wanted_ = std::move(job);
    hasWanted_ = true;
    if (!running_)
        start(wanted_);
    else
        *runningJob_.cancelled = true;
}

void DecodeScheduler::cancel() {
    hasWanted_ = false;
    if (running_) *runningJob_.cancelled = true;
}

void DecodeScheduler::wait() {
    pool_.waitForDone();
    common::takeOver(this);  // what the ended jobs wrote
}

void DecodeScheduler::callHook(Kind kind, int index, Stage stage) {
    std::shared_ptr<const DecodeHook> hook;
    {
        std::lock_guard lock(hookLock_);
        // The hook is copied under the lock and called outside it, so setDecodeHook() can replace
        // it while a job still holds the old one.
        hook = hook_;
    }
    if (hook && *hook) (*hook)(kind, index, stage);
}

void DecodeScheduler::start(const Job& job) {
    running_ = true;
    hasWanted_ = false;
    runningJob_ = job;
    common::startHandedOver<QRunnable>(pool_, [this, job] {
        auto outcome = std::make_shared<Outcome>();
        // An exception from run() is turned into an outcome that carries only the error text.
        common::runJob([&] { *outcome = run(job); },
                       [&](std::exception_ptr error) {
                           *outcome = Outcome();
                           outcome->error = common::describeError(error);
                       });
        {
            std::lock_guard lock(doneLock_);
            done_.emplace_back(job, std::move(outcome));
        }
        // `this` outlives the job (the destructor waits for the pool).
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
        common::handOver(this);  // to wait()
    });
}

void DecodeScheduler::deliver() {
    // Each finished job queues exactly one call, so each call takes one outcome.
    std::pair<Job, std::shared_ptr<Outcome>> next;
    {
        std::lock_guard lock(doneLock_);
        if (done_.empty()) return;
        next = std::move(done_.front());
        done_.pop_front();
    }
    finished(next.first, std::move(next.second));
}

// On the worker.
DecodeScheduler::Outcome DecodeScheduler::run(const Job& job) {
    Outcome outcome;
    // The cancel flag is checked before the read, after the hook and after the decode, so a
    // cancelled job ends at the first point it is noticed.
    const auto stale = [token = job.cancelled] { return token->load(); };
    if (stale()) return outcome;
    common::MemoryStream stream(reader_(job.range));
    callHook(job.kind, job.index, Stage::Before);
    if (stale()) return outcome;
    ++(job.kind == Kind::Fit ? fitStarted_ : fullStarted_);
    imaging::DecodeOptions options;
    if (job.kind == Kind::Fit && !job.box.isEmpty()) {
        options.boxWidth = job.box.width();
        options.boxHeight = job.box.height();
    } else if (job.kind == Kind::Full) {
        options.minScale = job.scale;
    }
    options.cancelled = [this, &job, stale] {
        callHook(job.kind, job.index, Stage::Running);
        return stale();
    };
    const imaging::LoadResult result = imaging::loadJpegFromStream(stream, outcome.bitmap, options);
    if (stale()) {
        // Counted as stopped only when the cancel actually cut the decode short.
        if (!result) ++stopped_;
        return outcome;
    }
    outcome.retry = result.retry;
    // A retry is never delivered. A Fit job is delivered even when loading fails, so the step
    // still ends on a picture; a Full job only when the decode succeeded.
    outcome.ok = !result.retry && (result || job.kind == Kind::Fit);
    if (result &&
        (outcome.bitmap.width < result.fullWidth || outcome.bitmap.height < result.fullHeight))
        outcome.fullSize = QSize(result.fullWidth, result.fullHeight);
    return outcome;
}

void DecodeScheduler::finished(const Job& job, std::shared_ptr<Outcome> outcome) {
    running_ = false;
    const bool current = !*job.cancelled;
    // A decode that failed for a passing reason runs again unless something newer came.
    if (current && outcome->retry && !hasWanted_) {
        wanted_ = job;
        hasWanted_ = true;
    }
    // The next job starts before the handlers run, so decoding goes on while they work.
    if (hasWanted_) start(wanted_);
    if (!current) return;
    if (!outcome->error.empty()) {
        if (errorHandler_) errorHandler_(outcome->error);
        if (job.kind != Kind::Fit) return;
        imaging::setFailedPicture(outcome->bitmap);  // the step still ends on its photo
        outcome->ok = true;
    }
    if (!outcome->ok) return;
    if (job.kind == Kind::Fit && fitHandler_)
        fitHandler_(job.index, std::move(outcome->bitmap), outcome->fullSize);
    else if (job.kind == Kind::Full && fullHandler_)
        fullHandler_(job.index, std::move(outcome->bitmap));
}

}  // namespace player
