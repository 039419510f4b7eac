#pragma once
// The virtual panel program: serves its line (a pseudo-terminal of its own, or the terminal
// given with --device) until SIGINT, SIGTERM or SIGHUP.

#include "panel/PanelOptions.h"

namespace dln7w::panel {

// Registers the port (or opens the terminal), prints its name, then reads, decodes, simulates
// and reports until a stop signal; removes the link (or restores the terminal) and prints the
// final statistics. Returns the exit code (0, or 1 when the panel cannot start).
int RunPanel(const PanelOptions& options);

}  // namespace dln7w::panel
