#pragma once
// Text drawings of a panel's display for a terminal.

#include <string>
#include <vector>

#include "panel/CommandText.h"
#include "panel/SimulatedPanel.h"
#include "terminal/SegmentArt.h"

namespace dln7w::panel {

// The panel's display as DrawSegments draws it, lit in the panel's colour.
std::vector<std::string> RenderDisplay(const PanelState& state, DisplayStyle style);

// What the panel shows, in words: "red 123", "segment 5", "address 7", "off".
std::string DescribeState(const PanelState& state, Language lang);

// "#0 addr 0: red 123" / "№0 адрес 0: красный 123".
std::string PanelCaption(int index, const PanelState& state, Language lang);

}  // namespace dln7w::panel
