#pragma once
// The command line of dln7w-panel.

#include <cstdint>
#include <string>
#include <vector>

#include "panel/CommandText.h"

namespace dln7w::panel {

struct PanelOptions {
    std::vector<uint8_t> Addresses{0};  // one simulated panel per address
    bool Echo = false;                  // send every valid frame back
    bool Quiet = false;                 // no frame lines and no drawing
    bool Machine = false;               // key=value lines for scripts
    bool Commands = false;              // bus commands on standard input
    Language Lang = Language::Russian;
    bool Help = false;
    std::string Device;  // an existing terminal to serve the bus on; empty: a pty of our own
};

// Parses the arguments after the program name. On failure returns false with a message
// in `error` (English; it names the offending argument).
//   --address N[,N...]  (repeatable; 0..254; replaces the default single panel at 0)
//   --device PATH  (a full path)  --echo  --quiet  --machine  --commands  --lang ru|en  --help
// "--address=N", "--device=PATH" and "--lang=en" are accepted too.
bool ParsePanelOptions(const std::vector<std::string>& args, PanelOptions& options,
                       std::string& error);

// The usage text; it names the virtual-port folder in use (`folder`) and how it is chosen.
std::string PanelUsage(Language lang, const std::string& folder);

}  // namespace dln7w::panel
