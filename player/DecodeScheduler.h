#pragma once

#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/Bitmap.h"
#include "player/PhotoBytes.h"

namespace player {

// Decodes the photo the window wants, one at a time, on a worker pool of its own: first at the
// smallest size that fills the view, then in full for zooming in. A new request supersedes the
// one in hand: a decode not yet started is dropped, a running one stops at its next batch of
// scanlines, and a result that arrives late is never delivered. So requests that come faster
// than photos decode land on the last one asked for, with at most one full decode in flight.
// Results are delivered on the thread that made the scheduler.
class DecodeScheduler : public QObject {
    Q_OBJECT

public:
    using Range = PhotoRange;
    // Reads a range of the file; runs on a worker, so it must be safe on any thread. An empty
    // result is a failed read.
    using Reader = std::function<std::string(Range)>;
    enum class Kind { Fit, Full };
    // The photo for the view: `fullSize` is the photo's own size when `bitmap` is a reduced
    // decode of it, else empty. A photo that fails to load arrives as the failed-load picture.
    using FitHandler = std::function<void(int index, imaging::Bitmap bitmap, QSize fullSize)>;
    using FullHandler = std::function<void(int index, imaging::Bitmap bitmap)>;
    // Runs on the worker before each decode starts (tests hold decodes back with it).
    using DecodeHook = std::function<void(Kind kind, int index)>;

    explicit DecodeScheduler(Reader reader, QObject* parent = nullptr);
    ~DecodeScheduler() override;

    void setHandlers(FitHandler fit, FullHandler full);
    void setDecodeHook(DecodeHook hook) { hook_ = std::move(hook); }

    // Wants photo `index`, lying in `range`, fitted into `box` (an empty box: in full). Replaces
    // every earlier request.
    void request(int index, Range range, QSize box);
    // Drops the request in hand; nothing more is delivered for it.
    void cancel();
    // Waits until no decode runs (the window's end).
    void wait();

    // Decodes begun on the pool, of each kind, since the scheduler was made.
    int decodesStarted(Kind kind) const {
        return (kind == Kind::Fit ? fitStarted_ : fullStarted_).load();
    }
    bool idle() const { return !running_; }

private:
    struct Job {
        quint64 generation = 0;
        int index = -1;
        Range range;
        QSize box;
        Kind kind = Kind::Fit;
    };

    void start(const Job& job);
    void finished(const Job& job, bool ok, std::shared_ptr<imaging::Bitmap> bitmap, QSize fullSize);

    Reader reader_;
    FitHandler fitHandler_;
    FullHandler fullHandler_;
    DecodeHook hook_;
    QThreadPool pool_;
    std::atomic<quint64> generation_{0};  // of the request in hand, as the workers see it
    Job wanted_;
    bool hasWanted_ = false;  // a request waits for the pool
    bool running_ = false;    // a job is on the pool
    std::atomic<int> fitStarted_{0};
    std::atomic<int> fullStarted_{0};
};

}  // namespace player
