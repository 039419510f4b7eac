#pragma once
// The port scan behind the window's port selector: the devices of the enumeration merged
// with a direct probe of COM256 down to COM1, keeping only ports that open right now, sorted
// by number. The window sets the hourglass and Busy around the call, shows the result and
// logs what it returns.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/PortList.h"
#include "discovery/PortProbe.h"
#include "discovery/SerialHelpers.h"
#include "platform/DeviceHolder.h"

namespace dln7w {

inline constexpr int MaxComNumber = 256;
inline constexpr std::string_view NoPortsMessage = "Нет доступных COM-портов!";

struct ScanOptions {
    PortRoots Roots;                        // where ports are enumerated and resolved
    const VendorDevices* Vendor = nullptr;  // the vendor library's adapters; null: none
    PathProbe Probe;                        // empty: ProbeSerialPath under Roots
    ProcessEventsFn ProcessEvents;          // once per enumerated device; may be empty
};

// A port of the list, for a reader that wants its parts rather than the selector's text.
struct ListedPort {
    int32_t Number = 0;
    std::string Device;       // the node the number leads to
    std::string Description;  // the device's, as the selector shows it; may be empty
};

// A port the scan found but left out, and why.
struct UnusablePort {
    int32_t Number = 0;
    std::string Device;
    std::string Description;                    // as a listed port's; may be empty
    ProbeOutcome Reason = ProbeOutcome::InUse;  // InUse or NoPermission
    std::string Group;                          // NoPermission: the node's owning group
    std::optional<DeviceHolder> Holder;         // InUse: who holds it, when that can be seen
};

struct ScanResult {
    std::vector<std::string> Items;  // selector texts, item i is PortList entry i
    int SelectedIndex = -1;          // -1 when the list is empty
    int32_t PortNumber = 0;          // the new PortNumber; unchanged when the list is empty
    bool Empty = false;              // the window clears the log and logs NoPortsMessage
    // One line per port left out that the operator could use otherwise, by number: "Нет
    // доступа к …" (permission) or "Порт COM… занят: …" (another program holds it); last, why
    // the virtual-port folder is not used, when it is there but refused.
    std::vector<std::string> Hints;
    std::vector<ListedPort> Ports;       // item i's parts
    std::vector<UnusablePort> Unusable;  // the ports behind the first hints, by number
};

// The number after the first three characters of a 4- to 7-character text, by the rule for
// whole numbers; -1 otherwise ("COM12" → 12, "COM1234" → 1234, "COM12345" → -1).
int32_t ParsePortNumber(std::string_view text);

// "Нет доступа к <path>: добавьте пользователя в группу <group>" for the groups that exist to
// share serial devices (dialout, uucp, plugdev); for any other owner group, that the device
// belongs to another user or group.
std::string PermissionHint(const std::string& path, const std::string& group);

// "Порт COM<n> занят: <path> открыт программой <name> (pid <pid>)", or "… открыт другой
// программой" when the process table does not tell which.
std::string BusyHint(int32_t number, const std::string& path);

// "Папка виртуальных портов <folder> не используется: …" with the reason the folder is
// refused; empty when it is trusted or missing.
std::string VirtualFolderHint(const std::string& folder, FolderTrust trust);

// Refills `list` and returns what the selector shows. `portNumber` is the current PortNumber.
// Thread safety: the thread that owns options.Vendor.
ScanResult ScanPortList(PortList& list, int32_t portNumber, const ScanOptions& options = {});

}  // namespace dln7w
