// Usage: bench_view_photo [corpus folder] [photo count]
// Times, for each photo of <corpus>/photos, the way from the JPEG file to the fitted picture on
// a 1920 x 1080 view (file read, decode, fit, Lanczos 3 rescale), next to `djpeg` writing the
// same JPEG to a file. Each figure is the median of several runs, in milliseconds.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "imaging/core/Jpeg.h"
#include "platform/view/PhotoView.h"
#include "platform/view/ZoomState.h"

namespace {

constexpr int kRuns = 5;
const QSize kScreen(1920, 1080);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<uint8_t> readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(size_t(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// The frame size from a JPEG's SOF marker (enough for the benchmark's own files).
QSize jpegFrameSize(const std::vector<uint8_t>& b) {
    size_t i = 2;
    while (i + 9 < b.size()) {
        if (b[i] != 0xFF) return {};
        const uint8_t m = b[i + 1];
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
            return QSize(b[i + 7] << 8 | b[i + 8], b[i + 5] << 8 | b[i + 6]);
        i += 2 + length;
    }
    return {};
}

double timeDjpeg(const QString& photo, const QString& out) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("djpeg", {"-outfile", out, photo});
    p.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    return p.exitCode() == 0 ? ms : -1;
}

struct ViewTimes {
    double decoded = 0;       // the file is read and decoded
    double firstPicture = 0;  // the quick picture is on the view
    double ready = 0;         // the Lanczos picture is on the view
};

// Loads `photo` into `view`, decoded at full size or at the smallest DCT scale the fit needs.
ViewTimes timeView(platform::PhotoView& view, const QString& photo, bool dctScaled) {
    QElapsedTimer t;
    t.start();
    const std::vector<uint8_t> bytes = readFile(photo);
    imaging::DecodeOptions options;
    imaging::Bitmap bitmap;
    QSize photoSize;
    if (dctScaled) {
        photoSize = jpegFrameSize(bytes);
        options.minScale =
            std::min(1.0, platform::ZoomState::fitZoom(photoSize, view.viewport()->size()) / 100.0);
    }
    const auto result = imaging::decodeJpeg(bytes.data(), bytes.size(), bitmap, options);
    if (!result) return {-1, -1, -1};
    const double decoded = t.nsecsElapsed() / 1e6;
    if (dctScaled && (bitmap.width > bitmap.height) != (photoSize.width() > photoSize.height()))
        photoSize.transpose();
    QEventLoop loop;
    auto ready =
        QObject::connect(&view, &platform::PhotoView::pictureReady, &loop, &QEventLoop::quit);
    view.setBitmap(std::move(bitmap), photoSize);
    view.viewport()->repaint();
    ViewTimes times;
    times.decoded = decoded;
    times.firstPicture = t.nsecsElapsed() / 1e6;
    if (!view.isPictureFinal()) loop.exec();
    view.viewport()->repaint();
    times.ready = t.nsecsElapsed() / 1e6;
    QObject::disconnect(ready);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString corpus =
        argc > 1 ? QString(argv[1]) : qEnvironmentVariable("TW_CORPUS", "/work/corpus");
    const int count = argc > 2 ? std::max(1, atoi(argv[2])) : 12;
    QStringList photos =
        QDir(corpus + "/photos").entryList({"*.jpg", "*.jpeg"}, QDir::Files, QDir::Name);
    if (photos.isEmpty()) {
        std::printf("no photos in %s/photos\n", qPrintable(corpus));
        return 0;
    }
    // Spread the choice over the corpus: every size and orientation it holds.
    QStringList chosen;
    for (int i = 0; i < count && i < photos.size(); ++i)
        chosen
            << photos[int(qint64(i) * photos.size() / std::min<qsizetype>(count, photos.size()))];

    QTemporaryDir temp;
    platform::PhotoView view;
    view.resize(kScreen);
    view.show();
    QCoreApplication::processEvents();

    std::printf("%-34s %8s | %8s %8s %8s | %8s %8s %8s | %7s %7s\n", "photo (1920x1080 view)",
                "djpeg", "decode", "1st", "ready", "decode", "1st", "ready", "full/dj", "dct/dj");
    std::printf("%-34s %8s | %26s | %26s |\n", "", "", "full-size decode", "DCT-scaled decode");
    std::vector<double> fullRatios, dctRatios;
    for (const QString& name : chosen) {
        const QString path = corpus + "/photos/" + name;
        std::vector<double> dj, full, fullFirst, fullDecode, dct, dctFirst, dctDecode;
        for (int run = 0; run < kRuns; ++run) {
            dj.push_back(timeDjpeg(path, temp.filePath("out.ppm")));
            const ViewTimes f = timeView(view, path, false);
            full.push_back(f.ready);
            fullFirst.push_back(f.firstPicture);
            fullDecode.push_back(f.decoded);
            const ViewTimes d = timeView(view, path, true);
            dct.push_back(d.ready);
            dctFirst.push_back(d.firstPicture);
            dctDecode.push_back(d.decoded);
        }
        const double mdj = median(dj), mfull = median(full), mdct = median(dct);
        fullRatios.push_back(mfull / mdj);
        dctRatios.push_back(mdct / mdj);
        std::printf("%-34s %8.1f | %8.1f %8.1f %8.1f | %8.1f %8.1f %8.1f | %7.2f %7.2f\n",
                    qPrintable(name.left(34)), mdj, median(fullDecode), median(fullFirst), mfull,
                    median(dctDecode), median(dctFirst), mdct, mfull / mdj, mdct / mdj);
        std::fflush(stdout);
    }
    std::printf("median ratio to djpeg: full decode %.2f, DCT-scaled decode %.2f (target <= 1.5)\n",
                median(fullRatios), median(dctRatios));
    return 0;
}
