/*
 * Turns a text into a 32-bit signed integer in one pass from left to right: blanks, sign, base
 * prefix, digits. The order is fixed, so "-$1F" is -31 while "$-1F" is refused.
 */
#include "common/WholeNumber.h"

#include <cstdint>

namespace dln7w {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<int32_t> ParseWholeNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // Only spaces before the sign are skipped; a space after it, or at the end of the text, fails
    // as a non-digit.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix without digits, such as "-" or "0x", ends here.
    if (i >= text.size())
        return std::nullopt;

    // One past INT32_MAX is allowed only for the negative limit.
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = base == 16 ? HexDigit(text[i])
                                 : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0)
            return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Checked after every digit, so `value` stays far below the 64-bit range however long the
        // text is.
        if (value > limit)
            return std::nullopt;
    }
    // Negated in 64 bits because 2147483648, the magnitude of the lowest int32, does not fit in
    // int32 itself.
    const int64_t signedValue =
        negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return static_cast<int32_t>(signedValue);
}

}  // namespace dln7w
