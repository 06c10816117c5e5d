#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

namespace platform {

// What the programs ask of the X window manager beyond Qt's window flags. Every call does
// nothing off the xcb platform or where the programs were built without the xcb library.
namespace wm {

// The running window manager's name (_NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK window);
// empty when none says.
QString name();

// Whether the window manager keeps minimise on every window of the dialog type whatever the
// Motif hints say, and removes it only from toolbar and menu windows (openbox).
bool minimisesEveryDialog(const QString& windowManager);
// Whether the window manager offers maximise only to a window it may resize (openbox): a fixed
// frame then cannot be maximised by it.
bool maximisesOnlyResizable(const QString& windowManager);

// _NET_WM_WINDOW_TYPE of a created native window, most wanted first (names without the
// "_NET_WM_WINDOW_TYPE_" prefix, such as "TOOLBAR"). Call before the window is mapped.
void setWindowTypes(const QWidget& window, std::initializer_list<const char*> types);

// Motif hints (_MOTIF_WM_HINTS) of a created native window.
namespace motif {
inline constexpr uint32_t kResize = 1u << 1, kMove = 1u << 2, kMinimize = 1u << 3,
                          kMaximize = 1u << 4, kClose = 1u << 5;
inline constexpr uint32_t kDecorBorder = 1u << 1, kDecorResizeH = 1u << 2, kDecorTitle = 1u << 3,
                          kDecorMenu = 1u << 4, kDecorMinimize = 1u << 5, kDecorMaximize = 1u << 6;
}  // namespace motif
void setMotifHints(const QWidget& window, uint32_t functions, uint32_t decorations);

}  // namespace wm
}  // namespace platform
