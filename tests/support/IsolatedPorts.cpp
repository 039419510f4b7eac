// Linked into every program that opens the main window in a test or a measurement: before
// main() runs, the console's port names point at empty fixture trees and a private
// virtual-port folder, so the window's port scan never probes the machine's own serial ports,
// and the journal goes to a scratch state folder instead of the user's own.

#include <stdlib.h>

#include <filesystem>

#include "platform/PortNames.h"
#include "support/Pty.h"

namespace {

struct IsolatedPorts {
    IsolatedPorts() {
        std::filesystem::create_directories(root.Path() + "/dev");
        std::filesystem::create_directories(root.Path() + "/sys/class/tty");
        dln7w::SetPortRoots({root.Path() + "/dev", root.Path() + "/sys", root.Path() + "/consoles"});
        setenv("XDG_STATE_HOME", (root.Path() + "/state").c_str(), 1);
    }
    dln7w::test::TempDir root;
    dln7w::test::TempVirtualFolder virtualFolder;
};

const IsolatedPorts isolated;

}  // namespace
