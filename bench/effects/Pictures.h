#pragma once

// Two pictures for the effect benchmarks and frame sheets: photos of the corpus fitted on the
// player's dark grey as the photo view shows them, or drawn ones when the corpus is missing.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <array>
#include <cstdlib>

inline QString corpusFolder(const char* argument = nullptr) {
    if (argument != nullptr) return QString::fromLocal8Bit(argument);
    const char* env = std::getenv("TW_CORPUS");
    return QString::fromLocal8Bit(env != nullptr ? env : "/work/corpus");
}

// The photo fitted (shrunk only) and centred on the background, as the view shows it.
inline QImage fittedPhoto(const QString& path, QSize view) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) return {};
    if (size.width() > view.width() || size.height() > view.height()) {
        size = size.scaled(view, Qt::KeepAspectRatio);
    }
    reader.setScaledSize(size);
    const QImage photo = reader.read();
    if (photo.isNull()) return {};
    QImage frame(view, QImage::Format_RGB32);
    frame.fill(QColor(0x50, 0x50, 0x50));
    QPainter painter(&frame);
    painter.drawImage((view.width() - photo.width()) / 2, (view.height() - photo.height()) / 2,
                      photo);
    return frame;
}

inline QImage drawnPicture(QSize view, int kind) {
    QImage frame(view, QImage::Format_RGB32);
    QPainter painter(&frame);
    if (kind == 0) {
        QLinearGradient g(0, 0, view.width(), view.height());
        g.setColorAt(0, QColor(20, 60, 160));
        g.setColorAt(1, QColor(240, 200, 60));
        painter.fillRect(frame.rect(), g);
        const int cell = std::max(1, view.width() / 16);
        for (int y = 0; y < view.height(); y += cell) {
            for (int x = (y / cell % 2) * cell; x < view.width(); x += 2 * cell) {
                painter.fillRect(x, y, cell, cell, QColor(255, 255, 255, 60));
            }
        }
    } else {
        QRadialGradient g(view.width() / 2.0, view.height() / 2.0, view.width() / 1.5);
        g.setColorAt(0, QColor(250, 120, 80));
        g.setColorAt(1, QColor(40, 10, 60));
        painter.fillRect(frame.rect(), g);
        painter.setPen(QPen(QColor(255, 255, 255, 120), std::max(1, view.width() / 200)));
        for (int x = -view.height(); x < view.width(); x += std::max(4, view.width() / 24)) {
            painter.drawLine(x, 0, x + view.height(), view.height());
        }
    }
    return frame;
}

// The first two photos of the corpus's photos/ folder, else drawn pictures.
inline std::array<QImage, 2> transitionPictures(const QString& corpus, QSize view) {
    const QStringList names =
        QDir(corpus + "/photos").entryList({"*.jpg", "*.JPG", "*.jpeg"}, QDir::Files, QDir::Name);
    std::array<QImage, 2> pictures;
    for (int i = 0; i < 2; ++i) {
        if (i < names.size())
            pictures[std::size_t(i)] = fittedPhoto(corpus + "/photos/" + names[i], view);
        if (pictures[std::size_t(i)].isNull()) pictures[std::size_t(i)] = drawnPicture(view, i);
    }
    return pictures;
}
