#pragma once

#include <Qt>

namespace platform {

// The Windows virtual-key code of a Qt key (US layout for punctuation); 0 when there is none.
// Keypad digits and operators give the numeric-pad codes when `modifiers` has KeypadModifier.
int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace platform
