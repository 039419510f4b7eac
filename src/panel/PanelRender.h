#pragma once
// Text drawings of a panel's display for a terminal.

#include <string>
#include <vector>

#include "panel/CommandText.h"
#include "panel/SimulatedPanel.h"

namespace dln7w::panel {

inline constexpr int DisplayLines = 3;
inline constexpr int DisplayWidth = 9;  // visible characters per line

// How dark segments are told from lit ones.
enum class DisplayStyle {
    Colour,  // lit in the panel's colour, dark in dim grey (escape sequences)
    Plain,   // no escape sequences: a dark segment is drawn as '.'
};

// Three lines of seven-segment art (column, middle digit, right digit); "123" in Plain:
//        _   _
//     | ._| ._|
//     | |_. ._|
std::vector<std::string> RenderDisplay(const PanelState& state, DisplayStyle style);

// What the panel shows, in words: "red 123", "segment 5", "address 7", "off".
std::string DescribeState(const PanelState& state, Language lang);

// "#0 addr 0: red 123" / "№0 адрес 0: красный 123".
std::string PanelCaption(int index, const PanelState& state, Language lang);

}  // namespace dln7w::panel
