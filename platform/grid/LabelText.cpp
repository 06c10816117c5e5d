/*
 * Replaces each UTF-16 unit in C0, DEL or C1 with '?'.
 */
#include "platform/grid/LabelText.h"

namespace platform {

QString labelText(const QString& name) {
    QString text = name;
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) c = QLatin1Char('?');
    }
    return text;
}

}  // namespace platform
