// Usage: view_shot <photo1.jpg> <photo2.jpg> <out folder> [effect number]
// Looks at the photo view as a user would: shows photo1 fitted in a 1280 x 720 window, then
// steps to photo2 with a slow transition, and takes screenshots of the whole screen with
// ImageMagick's `import` (run it under an X server such as Xvfb): fitted.png, transition.png,
// after.png, zoomed.png.

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "imaging/core/Jpeg.h"
#include "platform/view/PhotoView.h"

namespace {

imaging::Bitmap load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    imaging::Bitmap bitmap;
    imaging::decodeJpeg(bytes.data(), bytes.size(), bitmap);
    return bitmap;
}

void shoot(const QString& file) {
    QProcess::execute("import", {"-window", "root", file});
    std::printf("%s\n", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: view_shot photo1 photo2 outdir [effect]\n");
        return 2;
    }
    const QString out = argv[3];
    const auto effect = platform::TransitionEffect(argc > 4 ? atoi(argv[4]) : 1);
    platform::PhotoView view;
    view.setWindowTitle("view");
    view.setBackground(QColor(0x50, 0x50, 0x50));
    view.setCursor(Qt::OpenHandCursor);
    view.resize(1280, 720);
    view.move(0, 0);
    view.show();
    view.setBitmap(load(argv[1]));

    QTimer::singleShot(1500, [&] {
        shoot(out + "/fitted.png");
        view.prepareTransition();
        view.setBitmap(load(argv[2]));
        view.runTransition(effect, 4000);
        QTimer::singleShot(2000, [&] { shoot(out + "/transition.png"); });
        QTimer::singleShot(5000, [&] {
            shoot(out + "/after.png");
            view.zoomAt(QPoint(900, 250), true);
            view.zoomAt(QPoint(900, 250), true);
            QTimer::singleShot(1500, [&] {
                shoot(out + "/zoomed.png");
                app.quit();
            });
        });
    });
    return app.exec();
}
