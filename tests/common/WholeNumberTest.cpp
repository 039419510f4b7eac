/*
 * Runs a table of texts through ParseWholeNumber, comparing each result with the expected 32-bit
 * value or nullopt, and then checks that WholeNumberOr returns its second argument for a text the
 * parser rejects.
 */
#include <gtest/gtest.h>

#include <optional>

#include "common/WholeNumber.h"

namespace dln7w {
namespace {

TEST(WholeNumber, Table) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // The smallest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int, so a minus sign in front of it would not give an int either.
    const Case cases[] = {
        {"188", 188},
        {"   42", 42},
        {"+7", 7},
        {"-5", -5},
        {"$1F", 31},
        {"x1f", 31},
        {"X10", 16},
        {"0x10", 16},
        {"0X7fffffff", 2147483647},
        {"-$10", -16},
        {"007", 7},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},  // one past the 32-bit signed range
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"1.5", std::nullopt},
        {"12a", std::nullopt},
        {"12 ", std::nullopt},  // trailing blanks are not allowed
        {"1 2", std::nullopt},
        {"--1", std::nullopt},
        {"0x1g", std::nullopt},
        {"\t1", std::nullopt},
    };
    for (const auto& c : cases) {
        // Every row fails at the same source line, so the trace is what names the text in a
        // failure.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWholeNumber(c.text), c.value);
    }
    EXPECT_EQ(WholeNumberOr("1.5", 88), 88);
    EXPECT_EQ(WholeNumberOr("", 0), 0);
}

}  // namespace
}  // namespace dln7w
