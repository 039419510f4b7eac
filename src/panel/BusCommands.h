#pragma once
// Commands that change the simulated bus while it runs, one per line (dln7w-panel --commands
// reads them on its standard input): a panel is attached or taken off as a relay or a hand
// would, and the console's link stays up meanwhile.
//   add N       a factory-fresh panel at address N (0..254) joins the bus
//   remove N    every panel at address N leaves it
//   remove #I   panel I (as its index is told) leaves it
// Blank lines and lines starting with '#' are nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "panel/CommandText.h"
#include "panel/ConnectionStatistics.h"
#include "panel/SimulatedPanel.h"

namespace dln7w::panel {

// Longer lines are no command: the rest of such a line is left unread.
inline constexpr std::size_t MaxCommandLine = 256;

// Applies one line to `bus` (and counts a new panel in `stats`); returns what to tell, as
// machine lines ("PANEL added index=1 address=0", "PANEL removed …", "PANEL error text=\"…\"")
// or in words.
std::vector<std::string> ApplyBusCommand(std::string_view line, PanelBus& bus,
                                         ConnectionStatistics& stats, bool machine, Language lang);

// Collects command lines from bytes as they arrive, at most MaxCommandLine each.
// Thread safety: none; owned by the panel's single loop.
class CommandLines {
  public:
    // The lines completed by `bytes`, without their line ends. A line grown past the limit
    // comes back at once as its start and "..." (no command, so refused), and the rest of it
    // is dropped.
    void Feed(std::string_view bytes, std::vector<std::string>& lines);

  private:
    std::string pending_;
    bool skipping_ = false;
};

}  // namespace dln7w::panel
