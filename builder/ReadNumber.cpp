/*
 * Parses a signed 32-bit number from text, with an optional sign and hexadecimal prefix, stopping
 * at the first character that is no digit or before a digit that would overflow.
 */
#include "ReadNumber.h"

namespace builder {

namespace {

// Gives the value of c as a digit of base, or -1; letters count only in base 16, so a decimal
// reading stops at 'a'.
int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (base == 16) {
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    }
    return -1;
}

}  // namespace

int32_t readNumber(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ') ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    // A lone "x" or "X" is a prefix too, so "x1F" reads as 31.
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }

    // Decimal: the largest magnitude a signed 32-bit number takes with this sign.
    const uint64_t decimalLimit = negative ? 2147483648u : 2147483647u;
    uint64_t value = 0;
    int significantHexDigits = 0;
    bool anyDigit = false;
    // A stop before the end gives the value so far, without its sign.
    auto stopped = [&] { return int32_t(uint32_t(value)); };

    for (; i < n; ++i) {
        const int d = digitValue(text[i], base);
        // stopped() drops the sign, so "-12a" gives 12.
        if (d < 0) return stopped();
        if (base == 16) {
            // Leading zeros are not counted, so "00000000FF" still reads as 255.
            if (value != 0 || d != 0) {
                if (significantHexDigits == 8) return stopped();
                ++significantHexDigits;
            }
            value = value * 16 + uint64_t(d);
        } else {
            const uint64_t next = value * 10 + uint64_t(d);
            // For "2147483648" with no sign, the last digit makes next exceed 2147483647, so the
            // reading stops and gives 214748364.
            if (next > decimalLimit) return stopped();
            value = next;
        }
        anyDigit = true;
    }
    if (!anyDigit) return 0;
    const uint32_t magnitude = uint32_t(value);
    // The negation is done unsigned: "-2147483648" has magnitude 0x80000000, which comes out as
    // the smallest int32_t, and "FFFFFFFF" gives -1.
    return int32_t(negative ? 0u - magnitude : magnitude);
}

}  // namespace builder
