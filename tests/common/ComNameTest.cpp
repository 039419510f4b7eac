#include <gtest/gtest.h>

#include <optional>

#include "common/ComName.h"

namespace dln7w {
namespace {

TEST(ComName, EachRuleReadsItsOwnForm) {
    // The three rules the port names, the device list and the selector use.
    constexpr ComNameRule Kernel{4, 6, true, ComDigits::KernelStyle};
    constexpr ComNameRule Decimal{4, 6, true, ComDigits::Decimal};
    constexpr ComNameRule Selector{4, 7, false, ComDigits::WholeNumber};
    constexpr std::nullopt_t No = std::nullopt;
    struct Case {
        const char* text;
        std::optional<int32_t> kernel;
        std::optional<int32_t> decimal;
        std::optional<int32_t> selector;
    };
    const Case cases[] = {
        {"COM5", 5, 5, 5},         {"com12", 12, 12, 12},
        {"COM001", No, 1, 1},       // a leading zero is no kernel name
        {"COM0", 0, 0, 0},          // the number 0 itself has no leading zero
        {"XYZ7", No, No, 7},        // only the selector ignores the prefix
        {"COM$1F", No, No, 31},     // hexadecimal by the whole-number rule
        {"COM 5", No, No, 5},       // a leading blank, likewise
        {"COM-1", No, No, -1},      // and a sign
        {"COM1234", No, No, 1234},  // seven characters: the selector's longest
        {"COM12345", No, No, No},  {"COM", No, No, No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseComName(c.text, Kernel), c.kernel);
        EXPECT_EQ(ParseComName(c.text, Decimal), c.decimal);
        EXPECT_EQ(ParseComName(c.text, Selector), c.selector);
    }
}

TEST(ComName, DecimalDigits) {
    struct Case {
        const char* digits;
        std::size_t maxDigits;
        bool leadingZeros;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"7", 3, false, 7},
        {"255", 3, false, 255},
        {"1000", 3, false, std::nullopt},
        {"07", 3, false, std::nullopt},
        {"07", 3, true, 7},
        {"", 3, true, std::nullopt},
        {"1a", 3, true, std::nullopt},
        {"+1", 3, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(ParseDecimalDigits(c.digits, c.maxDigits, c.leadingZeros), c.value);
    }
}

}  // namespace
}  // namespace dln7w
