#include "platform/PortNames.h"

#include "common/ComName.h"

// Windows names its serial ports itself: COMn is the device \\.\COMn. There is no table, no
// kernel console among them and no virtual-port folder.

namespace dln7w {

namespace {

constexpr int MaxCom = 256;

}  // namespace

std::string VirtualPortFolder() {
    return {};
}

PortRoots SystemPortRoots() {
    return PortRoots{};
}

PortRoots PortRootsUnder(const std::string& root) {
    return PortRoots{root + "/dev", root + "/sys", root + "/consoles", VirtualPortFolder()};
}

FolderTrust EnsureVirtualPortFolder(int* systemCode) {
    if (systemCode)
        *systemCode = 0;
    return FolderTrust::Missing;
}

FolderTrust CheckVirtualPortFolder(const std::string& /*folder*/) {
    return FolderTrust::Missing;
}

std::optional<std::string> NodeNameForCom(int com) {
    if (com < 1 || com > MaxCom)
        return std::nullopt;
    return "COM" + std::to_string(com);
}

std::optional<int> ComNumberForNode(std::string_view node) {
    const auto number = ComNumberFromPortName(node);
    // ComNumberFromPortName has already refused numbers below 1 but allows three digits, so COM999
    // gets this far and is turned away here.
    if (!number || *number > MaxCom)
        return std::nullopt;
    return number;
}

std::optional<std::string> DevicePathForCom(int com, const PortRoots& /*roots*/) {
    const auto node = NodeNameForCom(com);
    if (!node)
        return std::nullopt;
    return "\\\\.\\" + *node;
}

}  // namespace dln7w
