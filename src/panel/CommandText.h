#pragma once
// What a command frame means, in words for people and in one word for scripts.

#include <cstdint>
#include <string>
#include <string_view>

namespace dln7w::panel {

enum class Language { Russian, English };

// "green 123", "segment 5 (right digit, F)", "set address 7", "unknown command 13", ...
// A value that the command ignores is mentioned when it is not 0.
std::string DescribeCommand(uint8_t command, uint16_t value, Language lang);

// Where a segment number (0..15) sits: "right digit, F", "leading column, upper stroke".
std::string DescribeSegment(int segment, Language lang);

// One stable English word per command: off, green, red, set_address, segment,
// show_address, eights, dashes, firmware, unknown.
std::string_view CommandKind(uint8_t command);

}  // namespace dln7w::panel
