#pragma once

#include <memory>
#include <vector>

namespace player {

// The X server's side of the Print Screen guard, used only where the platform is xcb: the key's
// state in the server's key map, and the clipboard selection at the server. Built only when the
// xcb library is found; elsewhere create() returns nullptr.
class X11KeyState {
public:
    // nullptr unless the application runs on the xcb platform.
    static std::unique_ptr<X11KeyState> create();
    virtual ~X11KeyState() = default;

    // Whether the Print Screen key is down now (one key-map query).
    virtual bool printScreenDown() = 0;
    // Gives up the CLIPBOARD selection at the server for whichever program holds it. False when
    // a program still holds it afterwards.
    virtual bool releaseClipboard() = 0;
};

}  // namespace player
