#pragma once
// A seven-segment display drawn in characters: the leading column (upper and lower stroke)
// and two digits, three lines high, lit segments in their colour.

#include <cstdint>
#include <string>
#include <vector>

namespace dln7w {

inline constexpr int DisplayLines = 3;
inline constexpr int DisplayWidth = 9;  // visible characters per line

// How dark segments are told from lit ones.
enum class DisplayStyle {
    Colour,  // lit in their colour, dark in dim grey (escape sequences)
    Plain,   // no escape sequences: a dark segment is drawn as '.'
};

// The colour lit segments are drawn in.
enum class ArtColour : uint8_t {
    Green,
    Red,
    Neutral,  // either colour will do: a light one that is neither
};

// Three lines of seven-segment art; bit n of `lit` is segment n of the segment command (0..6
// A..G of the right digit, 7 the column's upper stroke, 8..14 A..G of the middle digit, 15 the
// column's lower stroke). "123" in Plain:
//        _   _
//     | ._| ._|
//     | |_. ._|
std::vector<std::string> DrawSegments(uint16_t lit, ArtColour colour, DisplayStyle style);

// Whether a terminal may be sent escape sequences: not when NO_COLOR is set and not empty,
// nor when TERM is "dumb". The arguments are the variables' values (nullptr when unset).
bool TerminalTakesEscapes(const char* noColor, const char* term);

}  // namespace dln7w
