// Writes sheets of transition frames to PNG files for looking at the effects: every effect at
// a few moments, small, and chosen effects at full size.
// Usage: effects_frames OUTPUT_FOLDER [CORPUS] [EFFECT...]

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

#include "Pictures.h"
#include "platform/effects/TransitionEffect.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: effects_frames OUTPUT_FOLDER [CORPUS] [EFFECT...]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);
    const QString corpus = corpusFolder(argc > 2 ? argv[2] : nullptr);

    // Sheets: six effects a page, each a row of frames at four moments.
    const QSize cell(320, 180);
    const double moments[] = {0.2, 0.4, 0.6, 0.8};
    constexpr int kPerPage = 6;
    constexpr int kLabel = 18;
    const auto small = transitionPictures(corpus, cell);
    for (int first = 1; first <= platform::kTransitionEffectCount; first += kPerPage) {
        QImage page(4 * (cell.width() + 4), kPerPage * (cell.height() + kLabel + 4),
                    QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setFont(QFont("Sans", 10));
        for (int k = 0; k < kPerPage && first + k <= platform::kTransitionEffectCount; ++k) {
            const auto effect = platform::TransitionEffect(first + k);
            const int top = k * (cell.height() + kLabel + 4);
            painter.drawText(
                4, top + kLabel - 4,
                QString("%1 %2").arg(first + k).arg(platform::transitionEffectName(effect)));
            for (int m = 0; m < 4; ++m) {
                QImage frame;
                platform::renderTransition(effect, small[0], small[1], moments[m], frame);
                painter.drawImage(m * (cell.width() + 4), top + kLabel, frame);
            }
        }
        painter.end();
        page.save(QString("%1/sheet-%2.png").arg(output).arg(first, 3, 10, QChar('0')));
    }

    // Full-size middle frames of the effects named on the command line.
    const auto large = transitionPictures(corpus, QSize(1920, 1080));
    for (int i = 3; i < argc; ++i) {
        const int e = std::atoi(argv[i]);
        QImage frame;
        platform::renderTransition(platform::TransitionEffect(e), large[0], large[1], 0.45, frame);
        frame.save(QString("%1/frame-%2-%3.png")
                       .arg(output)
                       .arg(e, 3, 10, QChar('0'))
                       .arg(platform::transitionEffectName(platform::TransitionEffect(e))));
    }
    return 0;
}
