/*
 * Talks to the X server over the xcb connection that Qt already holds. Each call fails quietly
 * when Qt is not on the xcb platform or has no native window for the widget. Atoms are interned
 * with blocking round trips, and replies are freed by a guard. Writes replace the whole property
 * and are flushed at once.
 */
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "WindowManager.h"

namespace platform::wm {

namespace {

// xcb replies are malloc'd, so std::free releases them on every return path, including a null
// reply.
struct Freed {
    void* p;
    ~Freed() { std::free(p); }
};

xcb_connection_t* connection() {
    auto* app = qGuiApp;
    // qGuiApp is null before the application exists, and only the xcb platform has an X11 native
    // interface.
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    Freed freed{reply};
    return reply ? reply->atom : XCB_NONE;
}

// The first 32-bit value of a property, or XCB_NONE.
uint32_t firstValue(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                    xcb_atom_t type) {
    auto* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr);
    Freed freed{reply};
    // One 32-bit unit is requested (long_length 1); a property of another format, or shorter than
    // four bytes, counts as absent.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) < 4) return XCB_NONE;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply));
}

xcb_window_t nativeWindow(const QWidget& window) {
    return window.internalWinId() ? xcb_window_t(window.internalWinId()) : XCB_NONE;
}

}  // namespace

QString name() {
    xcb_connection_t* c = connection();
    if (!c) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return {};
    // The name lives on the check window that the root points to, not on the root itself.
    const xcb_window_t check =
        firstValue(c, screen->root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check == XCB_NONE) return {};
    // Reads at most 64 32-bit units, so a longer name is cut off after 256 bytes.
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, check, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 0, 64),
        nullptr);
    Freed freed{reply};
    if (!reply || reply->format != 8) return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
}

void setWindowTypes(const QWidget& window, std::initializer_list<const char*> types) {
    xcb_connection_t* c = connection();
    const xcb_window_t w = nativeWindow(window);
    if (!c || w == XCB_NONE) return;
    std::vector<xcb_atom_t> atoms;
    for (const char* type : types) {
        // A type whose atom cannot be interned is dropped, and the rest keep their order of
        // preference.
        const xcb_atom_t a = atom(c, (std::string("_NET_WM_WINDOW_TYPE_") + type).c_str());
        if (a != XCB_NONE) atoms.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, uint32_t(atoms.size()), atoms.data());
    xcb_flush(c);
}

void setMotifHints(const QWidget& window, uint32_t functions, uint32_t decorations) {
    xcb_connection_t* c = connection();
    const xcb_window_t w = nativeWindow(window);
    if (!c || w == XCB_NONE) return;
    // Flags 1 and 2 mark the functions and decorations words as set; the input-mode and status
    // words stay zero.
    constexpr uint32_t kFunctionsAndDecorations = 1u | 2u;
    const uint32_t hints[5] = {kFunctionsAndDecorations, functions, decorations, 0, 0};
    const xcb_atom_t property = atom(c, "_MOTIF_WM_HINTS");
    // The property's type is its own atom, and five 32-bit words are written.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, property, 32, 5, hints);
    xcb_flush(c);
}

}  // namespace platform::wm
