/*
 * Builds the window icon from four square resource images, from 48 down to 16 pixels.
 */
#include "Icons.h"

namespace builder {

QIcon programIcon() {
    QIcon icon;
    for (int size : {48, 32, 24, 16})
        icon.addFile(QStringLiteral(":/builder/tarnwick-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace builder
