// The display drawn in characters: the same cells in every colour, the lit ones in theirs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/SegmentArt.h"
#include "terminal/TextFit.h"

namespace dln7w {
namespace {

// Segments of "188": the column (7 and 15) and both eights (0..6, 8..14).
constexpr uint16_t All = 0xFFFF;

TEST(SegmentArt, PlainDrawingIsTheSameInEveryColour) {
    // Column "1" (strokes 7 and 15), middle digit 0 (A..F, bits 8..13), right digit 7 (A, B, C).
    constexpr uint16_t OneHundredSeven = (1u << 7) | (1u << 15) | (0x3Fu << 8) | 0x07u;
    const std::vector<std::string> plain = {"   _   _ ", "| |.| ..|", "| |_| ..|"};
    for (const ArtColour colour : {ArtColour::Green, ArtColour::Red, ArtColour::Neutral})
        EXPECT_EQ(DrawSegments(OneHundredSeven, colour, DisplayStyle::Plain), plain);
}

TEST(SegmentArt, LitSegmentsTakeTheirColourAndDarkOnesGrey) {
    const struct {
        ArtColour colour;
        const char* code;
    } cases[] = {
        {ArtColour::Green, "\x1b[1;92m"},
        {ArtColour::Red, "\x1b[1;91m"},
        {ArtColour::Neutral, "\x1b[1;97m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto lit = DrawSegments(All, c.colour, DisplayStyle::Colour);
        ASSERT_EQ(lit.size(), static_cast<std::size_t>(DisplayLines));
        for (const auto& line : lit) {
            EXPECT_EQ(DisplayColumns(line), static_cast<std::size_t>(DisplayWidth));
            EXPECT_EQ(line.find("\x1b[90m"), std::string::npos) << "nothing is dark";
            EXPECT_NE(line.find(c.code), std::string::npos);
            EXPECT_TRUE(line.ends_with("\x1b[0m"));
        }
        const auto dark = DrawSegments(0, c.colour, DisplayStyle::Colour);
        for (const auto& line : dark) EXPECT_EQ(line.find(c.code), std::string::npos);
    }
}

}  // namespace
}  // namespace dln7w
