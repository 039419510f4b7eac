/*
 * Reads the number out of a "COM<n>" text under a rule the caller picks. ParseComName checks
 * length and prefix, then hands the rest to ParseDecimalDigits or ParseWholeNumber, depending on
 * the rule.
 */
#include "common/ComName.h"

#include "common/WholeNumber.h"

namespace dln7w {

namespace {

// More digits than this never fit a text of the longest rule, and keep the sum within int32.
constexpr std::size_t MaxDecimalDigits = 9;

// Converts ASCII letters only, so the result does not depend on the locale.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithComPrefix(std::string_view text) {
    if (text.size() < ComPrefix.size())
        return false;
    for (std::size_t i = 0; i < ComPrefix.size(); ++i) {
        if (Upper(text[i]) != ComPrefix[i])
            return false;
    }
    return true;
}

}  // namespace

std::optional<int32_t> ParseDecimalDigits(std::string_view digits, std::size_t maxDigits,
                                          bool leadingZeros) {
    if (digits.empty() || digits.size() > maxDigits || digits.size() > MaxDecimalDigits)
        return std::nullopt;
    int32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // "0" passes because it is a single digit; "01" is refused unless leading zeros are allowed.
    if (!leadingZeros && digits.size() > 1 && digits[0] == '0')
        return std::nullopt;
    return value;
}

std::optional<int32_t> ParseComName(std::string_view text, const ComNameRule& rule) {
    // The last test holds even if a rule sets a smaller MinLength: substr below would throw on a
    // text shorter than the prefix.
    if (text.size() < rule.MinLength || text.size() > rule.MaxLength ||
        text.size() < ComPrefix.size())
        return std::nullopt;
    if (rule.RequirePrefix && !StartsWithComPrefix(text))
        return std::nullopt;
    const std::string_view rest = text.substr(ComPrefix.size());
    switch (rule.Digits) {
        case ComDigits::Decimal:
            // Passing the text's own size leaves MaxDecimalDigits as the only limit. A bare "COM"
            // leaves nothing to parse and gives nullopt.
            return ParseDecimalDigits(rest, rest.size(), true);
        case ComDigits::KernelStyle:
            return ParseDecimalDigits(rest, rest.size(), false);
        case ComDigits::WholeNumber:
            return ParseWholeNumber(rest);
    }
    return std::nullopt;
}

}  // namespace dln7w
