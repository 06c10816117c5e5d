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

namespace platform {

// Produces thumbnails on a pool of its own. Every request carries the generation it was made in;
// cancel() starts a new generation and empties the pool's queue, so that work for a cleared grid
// is not started and a result of an older generation can be told apart and dropped. Results are
// reported by `finished`, delivered to the receiver's thread. The loader function runs on the
// pool's threads and must not touch widgets.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // `path`: the file's path as the file system gave it.
    using Loader = std::function<QImage(const QByteArray& path, QSize box)>;

    explicit ThumbnailLoader(int threads, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    void setLoader(Loader loader);
    bool hasLoader() const { return loader_ != nullptr; }

    quint64 generation() const { return generation_.load(); }
    // Queue one thumbnail. The result is at most `box` in size, in an opaque format.
    void request(int index, const QByteArray& path, QSize box);
    // Start a new generation: queued requests are dropped; running ones finish their load (it is
    // not interrupted) and report nothing, or a result of the old generation for the receiver
    // to drop.
    void cancel();
    // Waits until no request runs (for shutdown and tests).
    void waitForDone();

    // A loaded thumbnail scaled down to fit `box` (never up), without alpha; null stays null.
    static QImage fitted(const QImage& image, QSize box);

signals:
    // A null image means the thumbnail could not be produced.
    void finished(quint64 generation, int index, const QImage& image);

private:
    QThreadPool pool_;
    std::shared_ptr<const Loader> loader_;
    std::atomic<quint64> generation_{1};
};

}  // namespace platform
