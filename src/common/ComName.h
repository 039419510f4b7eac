#pragma once
// The one reading of "COM<n>" texts. Port names, selector texts and device-list names each
// accept a slightly different form; they all go through ParseComName with a rule of their own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dln7w {

inline constexpr std::string_view ComPrefix = "COM";

// How the characters after the three-letter prefix are read.
enum class ComDigits {
    Decimal,      // decimal digits only, leading zeros allowed ("COM001" is 1)
    KernelStyle,  // decimal digits only, no leading zero ("COM01" is refused, as "ttyS01" is)
    WholeNumber,  // the whole-number rule of text fields (blanks, sign, hexadecimal)
};

struct ComNameRule {
    std::size_t MinLength;  // of the whole text, prefix included
    std::size_t MaxLength;
    bool RequirePrefix;  // "COM" in any letter case must lead; otherwise any three characters
    ComDigits Digits;
};

// The number `text` carries by `rule`, or nullopt when it does not follow the rule.
std::optional<int32_t> ParseComName(std::string_view text, const ComNameRule& rule);

// At most `maxDigits` decimal digits (no sign, no blanks); a leading zero only when
// `leadingZeros` allows it or the number is 0 itself.
std::optional<int32_t> ParseDecimalDigits(std::string_view digits, std::size_t maxDigits,
                                          bool leadingZeros);

}  // namespace dln7w
