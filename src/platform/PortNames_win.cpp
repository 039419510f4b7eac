/*
 * Answers the port-name questions for Windows, where a COM number from 1 to 256 turns into its
 * name and device path by adding a prefix. NodeNameForCom and ComNumberForNode share that upper
 * limit, so a number accepted by one comes back unchanged from the other. The virtual-port checks
 * give fixed negative answers, so code that asks about such a port finds none.
 */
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

bool EnsureVirtualPortFolder(std::string* error) {
    if (error)
        *error = "no virtual-port folder on this system";
    return false;
}

FolderTrust CheckVirtualPortFolder(const std::string& /*folder*/) {
    return FolderTrust::Missing;
}

bool IsTrustedVirtualPortFolder(const std::string& /*folder*/) {
    return false;
}

std::string FormatVirtualPortLock(const PtyIdentity& /*pty*/) {
    return {};
}

std::optional<PtyIdentity> ParseVirtualPortLock(std::string_view /*text*/) {
    return std::nullopt;
}

std::optional<PtyIdentity> VouchedVirtualPort(const std::string& /*folder*/,
                                              std::string_view /*node*/) {
    return std::nullopt;
}

std::string VirtualPortLockPath(const std::string& folder, std::string_view node) {
    return folder + "/" + std::string(node) + ".lock";
}

VirtualPortCheck CheckVirtualPort(const std::string& /*folder*/, std::string_view /*node*/) {
    return {};
}

bool IsLiveVirtualPort(const std::string& /*folder*/, std::string_view /*node*/) {
    return false;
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

bool IsSystemConsole(std::string_view /*node*/, const PortRoots& /*roots*/) {
    return false;
}

bool IsSerialPlaceholder(std::string_view /*node*/, const PortRoots& /*roots*/) {
    return false;
}

std::optional<std::string> DevicePathForCom(int com, const PortRoots& /*roots*/) {
    const auto node = NodeNameForCom(com);
    if (!node)
        return std::nullopt;
    return "\\\\.\\" + *node;
}

}  // namespace dln7w
