#include "WindowManager.h"

// Built without the xcb library: Qt's window flags are all the programs give the window manager.
namespace platform::wm {

QString name() { return {}; }
void setWindowTypes(const QWidget&, std::initializer_list<const char*>) {}
void setMotifHints(const QWidget&, uint32_t, uint32_t) {}

}  // namespace platform::wm
