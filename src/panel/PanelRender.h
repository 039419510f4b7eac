#pragma once
// Text drawings of a panel's display for a terminal.

#include <string>
#include <vector>

#include "panel/CommandText.h"
#include "panel/SimulatedPanel.h"

namespace dln7w::panel {

inline constexpr int DisplayLines = 3;
inline constexpr int DisplayWidth = 9;  // visible characters per line

// Three lines of seven-segment art (column, middle digit, right digit):
//        _   _
//     |  _|  _|
//     | |_   _|
// With `ansi`, lit segments are drawn in the panel's colour and dark ones in dim grey.
std::vector<std::string> RenderDisplay(const PanelState& state, bool ansi);

// What the panel shows, in words: "red 123", "segment 5", "address 7", "off".
std::string DescribeState(const PanelState& state, Language lang);

// "#0 addr 0: red 123" / "№0 адрес 0: красный 123".
std::string PanelCaption(int index, const PanelState& state, Language lang);

}  // namespace dln7w::panel
