#pragma once
// The virtual panel program of this build as a child process (DLN7W_PANEL_PROGRAM comes from
// the dln7w_panel_program target).

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace dln7w::test {

class PanelProcess : public ChildProcess {
  public:
    explicit PanelProcess(const std::vector<std::string>& args,
                          ChildInput input = ChildInput::Inherited)
        : ChildProcess(DLN7W_PANEL_PROGRAM, args, input) {}
    PanelProcess(const std::vector<std::string>& args, const ChildTerminal& terminal)
        : ChildProcess(DLN7W_PANEL_PROGRAM, args, terminal) {}
};

using PanelTerminal = ChildTerminal;

// key=value fields of a machine line; the quoted text field is left out.
inline std::map<std::string, std::string> LineFields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line.substr(0, line.find(" text=\"")));
    std::string word;
    while (words >> word) {
        if (const auto eq = word.find('='); eq != std::string::npos)
            fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

}  // namespace dln7w::test
