/*
 * Lists the window-manager quirks the programs allow for. Both checks match only the name
 * "Openbox", ignoring case.
 */
#include "WindowManager.h"

namespace platform::wm {

bool minimisesEveryDialog(const QString& windowManager) {
    return windowManager.compare(QLatin1String("Openbox"), Qt::CaseInsensitive) == 0;
}

bool maximisesOnlyResizable(const QString& windowManager) {
    return windowManager.compare(QLatin1String("Openbox"), Qt::CaseInsensitive) == 0;
}

}  // namespace platform::wm
