#pragma once
// The console's rule for reading a text field as a whole number.

#include <cstdint>
#include <optional>
#include <string_view>

namespace dln7w {

// Optional leading blanks, then an optional sign and decimal digits, or hex digits after
// "$", "x", "X", "0x" or "0X"; the value must fit in 32 bits signed. Anything else: nullopt.
std::optional<int32_t> ParseWholeNumber(std::string_view text);

// ParseWholeNumber, or `fallback` when the text is not a whole number.
inline int32_t WholeNumberOr(std::string_view text, int32_t fallback) {
    return ParseWholeNumber(text).value_or(fallback);
}

}  // namespace dln7w
