#pragma once
// The virtual panel program of this build as a child process (DLN7W_PANEL_PROGRAM comes from
// the dln7w_panel_program target).

#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace dln7w::test {

class PanelProcess : public ChildProcess {
  public:
    explicit PanelProcess(const std::vector<std::string>& args)
        : ChildProcess(DLN7W_PANEL_PROGRAM, args) {}
    PanelProcess(const std::vector<std::string>& args, const ChildTerminal& terminal)
        : ChildProcess(DLN7W_PANEL_PROGRAM, args, terminal) {}
};

using PanelTerminal = ChildTerminal;

}  // namespace dln7w::test
