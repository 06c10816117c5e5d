/*
 * Implements the X11 side of the guard over Qt's own xcb connection, which is never closed here.
 * The constructor finds the keycodes carrying the Print or SysReq keysym and interns the CLIPBOARD
 * atom once; after that each query costs one round trip. create() builds the object only when Qt
 * runs on xcb and has a connection.
 */
#include "player/printscreen/X11KeyState.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace player {

namespace {

constexpr xcb_keysym_t kPrint = 0xff61;   // XK_Print
constexpr xcb_keysym_t kSysReq = 0xff15;  // XK_Sys_Req: the same key with Alt

// Owns one xcb reply and frees it with std::free on scope exit, a null reply included; copying is
// deleted so no reply is freed twice.
template <class T>
struct Reply {
    T* p;
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

class XcbKeyState final : public X11KeyState {
public:
    explicit XcbKeyState(xcb_connection_t* connection) : c_(connection) {
        findPrintKeys();
        static const char name[] = "CLIPBOARD";
        Reply atom(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr));
        if (atom) clipboard_ = atom->atom;
    }

    bool printScreenDown() override {
        if (keycodes_.empty()) return false;
        Reply map(xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr));
        if (!map) return false;
        for (const xcb_keycode_t k : keycodes_)
            if (map->keys[k / 8] & (1u << (k % 8))) return true;
        return false;
    }

    bool releaseClipboard() override {
        if (clipboard_ == XCB_NONE) return false;
        // The server's present time: a selection that another program took after our last event
        // would ignore a request stamped with that older time.
        xcb_set_selection_owner(c_, XCB_NONE, clipboard_, XCB_CURRENT_TIME);
        Reply owner(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
        // The owner reply comes back only after the server has handled the earlier set request; a
        // failed reply counts as not released.
        return owner && owner->owner == XCB_NONE;
    }

private:
    void findPrintKeys() {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        Reply mapping(xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, xcb_keycode_t(first), uint8_t(count)), nullptr));
        if (!mapping || mapping->keysyms_per_keycode == 0) return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.p);
        const int perKey = mapping->keysyms_per_keycode;
        const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.p);
        // Keysyms arrive flat, perKey per keycode, so keycode first+k owns the entries from
        // k*perKey on. The bound stops at a reply shorter than asked, and the break adds each
        // keycode once.
        for (int k = 0; k < count && (k + 1) * perKey <= total; ++k) {
            for (int j = 0; j < perKey; ++j) {
                const xcb_keysym_t s = syms[k * perKey + j];
                if (s == kPrint || s == kSysReq) {
                    keycodes_.push_back(xcb_keycode_t(first + k));
                    break;
                }
            }
        }
    }

    xcb_connection_t* c_;
    xcb_atom_t clipboard_ = XCB_NONE;
    std::vector<xcb_keycode_t> keycodes_;
};

}  // namespace

std::unique_ptr<X11KeyState> X11KeyState::create() {
    auto* app = qGuiApp;
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return nullptr;
    return std::make_unique<XcbKeyState>(x11->connection());
}

}  // namespace player
