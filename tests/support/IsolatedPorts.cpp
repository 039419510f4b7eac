#include "support/IsolatedPorts.h"

#include <stdlib.h>

#include <filesystem>

#include "support/Pty.h"

namespace dln7w::test {

namespace {

struct IsolatedPorts {
    IsolatedPorts() {
        std::filesystem::create_directories(root.Path() + "/dev");
        std::filesystem::create_directories(root.Path() + "/sys/class/tty");
        setenv("XDG_STATE_HOME", (root.Path() + "/state").c_str(), 1);
    }
    TempDir root;
    TempVirtualFolder virtualFolder;  // sets XDG_RUNTIME_DIR
};

const IsolatedPorts isolated;

}  // namespace

PortRoots IsolatedPortRoots() {
    // Made after the folder above, whose location it reads from the environment.
    return PortRootsUnder(isolated.root.Path());
}

}  // namespace dln7w::test
