// dln7w-panel: a virtual bus of ДЛН-7W panels on a pseudo-terminal.

#include <cstdio>
#include <string>
#include <vector>

#include "panel/PanelLoop.h"
#include "panel/PanelOptions.h"
#include "platform/PortNames.h"

int main(int argc, char** argv) {
    using namespace dln7w::panel;
    // Skips the program name, so the parser gets only the user's arguments.
    const std::vector<std::string> args(argv + 1, argv + argc);
    PanelOptions options;
    std::string error;
    // A failed parse prints the usage in whatever Lang the options hold by then, to stderr with
    // status 2; requested help goes to stdout with status 0.
    if (!ParsePanelOptions(args, options, error)) {
        std::fprintf(stderr, "dln7w-panel: %s\n\n%s", error.c_str(),
                     PanelUsage(options.Lang, dln7w::VirtualPortFolder()).c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(PanelUsage(options.Lang, dln7w::VirtualPortFolder()).c_str(), stdout);
        return 0;
    }
    return RunPanel(options);
}
