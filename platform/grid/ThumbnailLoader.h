#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

namespace common {
class LoadGate;
}

namespace platform {

// One thumbnail load's outcome. `retry`: it failed for a shared, passing reason (a library's
// process-wide limit, memory that other loads held), not for the file, and is to run again.
struct ThumbnailResult {
    QImage image;
    bool retry = false;
};

// Produces thumbnails on a pool of its own. Every request carries the generation it was made in;
// cancel() starts a new generation, empties the pool's queue and tells the running loads to stop
// (their cancel token turns true), so that work for a cleared grid neither starts nor goes on,
// and a result of an older generation can be told apart and dropped. A load that asks for a
// retry runs again alone, a bounded number of times; an error thrown by a load counts as a failed
// thumbnail (an out-of-memory error as a retry). Results are reported by `finished`, delivered
// to the receiver's thread. The loader functions run on the pool's threads and must not touch
// widgets.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // True once the load's result is no longer wanted; cheap, asked from the decoding thread.
    using Cancelled = std::function<bool()>;
    // `path`: the file's path as the file system gave it.
    using Load = std::function<ThumbnailResult(const QByteArray& path, QSize box,
                                               const Cancelled& cancelled)>;
    // A load that can neither be stopped nor ask for a retry.
    using Loader = std::function<QImage(const QByteArray& path, QSize box)>;

    explicit ThumbnailLoader(int threads, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    void setLoader(Load load);
    void setLoader(Loader loader);
    bool hasLoader() const { return load_ != nullptr; }

    quint64 generation() const { return generation_.load(); }
    // Queue one thumbnail. The result is at most `box` in size, in an opaque format.
    void request(int index, const QByteArray& path, QSize box);
    // Start a new generation: queued requests are dropped, running ones are told to stop and
    // report a stale result.
    void cancel();
    // Waits until no request runs (for shutdown and tests).
    void waitForDone();
    // The same, for at most `msecs`; false when a request still runs then.
    bool waitForDone(int msecs);

    // A loaded thumbnail scaled down to fit `box` (never up), without alpha; null stays null.
    static QImage fitted(const QImage& image, QSize box);

signals:
    // A null image means the thumbnail could not be produced.
    void finished(quint64 generation, int index, const QImage& image);

private:
    QThreadPool pool_;
    std::shared_ptr<const Load> load_;
    std::shared_ptr<common::LoadGate> gate_;
    std::atomic<quint64> generation_{1};
};

}  // namespace platform
