#pragma once

#include <QStringView>
#include <cstdint>

namespace builder {

// Reads a signed 32-bit number from the whole of `text`, as the options dialog's edit box does:
// leading blanks, one sign, "$", "x", "X", "0x" or "0X" for hexadecimal, then digits to the end.
// A character that is no digit of the base stops the reading and gives the digits before it
// without the sign (0 when there were none); an empty text, or a sign or prefix alone, gives 0.
// A decimal number stops before the digit that would overflow; hexadecimal digits fill 32 bits
// (the reading stops before a ninth significant digit) and are taken as two's complement.
int32_t readNumber(QStringView text);

}  // namespace builder
