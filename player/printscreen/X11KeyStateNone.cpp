#include "player/printscreen/X11KeyState.h"

namespace player {

// Built without the xcb library: the guard relies on the presses it sees.
std::unique_ptr<X11KeyState> X11KeyState::create() { return nullptr; }

}  // namespace player
