// Shows the thumbnail grid filled from a folder, as the builder's window does, and writes a
// screenshot once the visible thumbnails have loaded.
//
//   grid_demo FOLDER OUTPUT.png [WIDTH HEIGHT]

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>

#include "platform/grid/ThumbnailGrid.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::printf("usage: grid_demo FOLDER OUTPUT.png [WIDTH HEIGHT]\n");
        return 2;
    }
    platform::ThumbnailGrid grid;
    grid.setWindowTitle("grid demo");
    grid.resize(args.size() > 4 ? args[3].toInt() : 892, args.size() > 4 ? args[4].toInt() : 625);
    grid.setLookAhead(500);
    grid.setFileFilter([](const QByteArray& name) {
        const QByteArray s = name.mid(name.lastIndexOf('.') + 1).toLower();
        return s == "jpg" || s == "jpeg" || s == "png";
    });
    // Stand-in loader for the demo: Qt's reader, scaled while decoding.
    grid.setLoader([](const QByteArray& path, QSize box) {
        QImageReader reader(QFile::decodeName(path));
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (full.isValid())
            reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).boundedTo(full));
        return reader.read();
    });
    grid.fillFromDirectory(QFile::encodeName(args[1]));
    grid.show();
    QTimer::singleShot(300, [&] {
        // A few clicks as a user would make them: Ctrl adds, Shift runs from the anchor.
        auto click = [&](int i, Qt::KeyboardModifiers mods) {
            const QPoint p = grid.cellRectInViewport(i).center();
            QMouseEvent press(QEvent::MouseButtonPress, p, grid.viewport()->mapToGlobal(p),
                              Qt::LeftButton, Qt::LeftButton, mods);
            QMouseEvent release(QEvent::MouseButtonRelease, p, grid.viewport()->mapToGlobal(p),
                                Qt::LeftButton, Qt::NoButton, mods);
            QApplication::sendEvent(grid.viewport(), &press);
            QApplication::sendEvent(grid.viewport(), &release);
        };
        if (grid.count() > 8) {
            click(1, Qt::ControlModifier);
            click(5, Qt::NoModifier);
            click(7, Qt::ShiftModifier);
        }
    });
    QTimer::singleShot(3000, [&] {
        grid.grab().save(args[2]);
        std::printf("%d entries, selection:", grid.count());
        for (int k = 0; k < grid.multiSelectedImagesCount(); ++k)
            std::printf(" %d", grid.multiSelectedImage(k));
        std::printf("\n");
        app.quit();
    });
    return app.exec();
}
