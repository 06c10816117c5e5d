#pragma once

#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "imaging/core/Bitmap.h"
#include "player/PhotoBytes.h"

namespace player {

// Decodes the photos the window shows, one at a time, on a worker of its own. A step's photo is
// decoded at the smallest size that fills the view; more detail of the photo on view only when
// the view asks for it (a zoom beyond what the fit decode holds). Photos are never decoded ahead.
//
// A step's decode that is running when the next step comes finishes and is delivered, so that a
// held key keeps the view moving; then the newest step's photo is decoded, and nothing queues
// behind it. A detail decode is stopped by any step. Results are delivered on the thread that
// made the scheduler.
class DecodeScheduler : public QObject {
    Q_OBJECT

public:
    using Range = PhotoRange;
    // Reads a range of the file; runs on a worker, so it must be safe on any thread. An empty
    // result is a failed read.
    using Reader = std::function<std::string(Range)>;
    // Fit: a step's photo, fitted into the view. Full: more detail of the photo on view, up to
    // its full size.
    enum class Kind { Fit, Full };
    // Before: on the worker before a decode starts. Running: at each of the decode's checks for
    // its cancel, between batches of scanlines.
    enum class Stage { Before, Running };
    // A step's photo: `fullSize` is the photo's own size when `bitmap` is a reduced decode of
    // it, else empty. A photo that fails to load arrives as the failed-load picture.
    using FitHandler = std::function<void(int index, imaging::Bitmap bitmap, QSize fullSize)>;
    // More detail of photo `index`.
    using FullHandler = std::function<void(int index, imaging::Bitmap bitmap)>;
    // A decode's job failed with an error (out of memory...): its text.
    using ErrorHandler = std::function<void(const std::string& message)>;
    // Runs on the worker (tests hold decodes back with it).
    using DecodeHook = std::function<void(Kind kind, int index, Stage stage)>;

    explicit DecodeScheduler(Reader reader, QObject* parent = nullptr);
    ~DecodeScheduler() override;

    void setHandlers(FitHandler fit, FullHandler full, ErrorHandler error = {});
    void setDecodeHook(DecodeHook hook) {
        std::lock_guard lock(hookLock_);
        hook_ = std::make_shared<const DecodeHook>(std::move(hook));
    }

    // A step wants photo `index`, lying in `range`, fitted into `box` (an empty box: in full).
    // Replaces every request not yet started and stops a running detail decode.
    void request(int index, Range range, QSize box);
    // The view wants photo `index` (the one on view) at `scale` of its full size or more (0 <
    // scale <= 1). Ignored while a step's photo is on its way.
    void requestDetail(int index, Range range, double scale);
    // Drops every request and stops the running decode; nothing more is delivered.
    void cancel();
    // Waits until no decode runs (the window's end).
    void wait();

    // Decodes begun on the pool, of each kind, since the scheduler was made.
    int decodesStarted(Kind kind) const {
        return (kind == Kind::Fit ? fitStarted_ : fullStarted_).load();
    }
    // Decodes stopped by their cancel before they finished.
    int decodesStopped() const { return stopped_.load(); }
    bool idle() const { return !running_; }

private:
    struct Job {
        int index = -1;
        Range range;
        QSize box;
        double scale = 1.0;
        Kind kind = Kind::Fit;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    struct Outcome {
        bool ok = false;     // a picture to deliver (for Fit, also the failed-load picture)
        bool retry = false;  // failed for a passing reason: run again
        std::string error;   // the job failed with an error
        imaging::Bitmap bitmap;
        QSize fullSize;
    };

    static Job makeJob(int index, Range range, Kind kind);
    void start(const Job& job);
    Outcome run(const Job& job);
    void callHook(Kind kind, int index, Stage stage);
    // A worker posts its outcome here and asks for deliver() on the scheduler's thread: the
    // outcome crosses under our own lock, not inside a functor Qt carries.
    Q_INVOKABLE void deliver();
    void finished(const Job& job, std::shared_ptr<Outcome> outcome);

    Reader reader_;
    FitHandler fitHandler_;
    FullHandler fullHandler_;
    ErrorHandler errorHandler_;
    std::mutex hookLock_;
    std::shared_ptr<const DecodeHook> hook_;  // guarded by hookLock_; set while jobs run
    QThreadPool pool_;
    Job runningJob_;
    Job wanted_;
    bool hasWanted_ = false;  // a request waits for the pool
    bool running_ = false;    // a job is on the pool
    std::atomic<int> fitStarted_{0};
    std::atomic<int> fullStarted_{0};
    std::atomic<int> stopped_{0};
    std::mutex doneLock_;
    std::deque<std::pair<Job, std::shared_ptr<Outcome>>> done_;  // guarded by doneLock_
};

}  // namespace player
