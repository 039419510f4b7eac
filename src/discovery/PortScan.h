#pragma once
// The port scan behind the selector: the devices of the enumeration merged with a direct probe
// of COM256 down to COM1, keeping only ports that open right now, sorted by number. What it
// finds are values (ports, and hints of ports left out); the front end words them.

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

struct ScanOptions {
    PortRoots Roots;                        // where ports are enumerated and resolved
    const VendorDevices* Vendor = nullptr;  // the vendor library's adapters; null: none
    PathProbe Probe;                        // empty: ProbeSerialPath under Roots
    ProcessEventsFn ProcessEvents;          // once per enumerated device; may be empty
};

// A port the selector offers.
struct PortEntry {
    std::string Name;                // "COM5"
    std::optional<PortInfo> Device;  // what a database or the vendor library tells of it
    std::string Path = {};           // the device node the name leads to
    bool operator==(const PortEntry& other) const;
};

// Why a port the operator could use otherwise is left out, or why the virtual-port folder is
// not used.
struct ScanHint {
    enum class Kind : uint8_t {
        NoPermission,          // the port exists, but this user may not open it
        InUse,                 // another program holds it
        VirtualFolderRefused,  // the virtual-port folder is there but not this user's alone
    };
    Kind What = Kind::NoPermission;
    int32_t Com = 0;   // NoPermission, InUse
    std::string Path;  // the device, or the folder
    // NoPermission: the group owning the device, and whether it is one made for sharing serial
    // devices (then joining it is the remedy; joining any other would grant far more).
    std::string Group;
    bool SerialGroup = false;
    std::optional<DeviceHolder> Holder;        // InUse: who holds it, when the system tells
    std::optional<PortInfo> Device;            // NoPermission, InUse: what the port list knew of it
    FolderTrust Trust = FolderTrust::Trusted;  // VirtualFolderRefused: what the folder is
    bool operator==(const ScanHint& other) const;
};

struct ScanResult {
    std::vector<PortEntry> Ports;  // in selector order: port i is PortList entry i
    int SelectedIndex = -1;        // -1 when the list is empty
    int32_t PortNumber = 0;        // the new PortNumber; unchanged when the list is empty
    bool Empty = false;            // no port at all
    // One per port left out that the operator could use otherwise, by number; last, the
    // virtual-port folder, when it is there but refused.
    std::vector<ScanHint> Hints;
};

// The number after the first three characters of a 4- to 7-character text, by the rule for
// whole numbers; -1 otherwise ("COM12" → 12, "COM1234" → 1234, "COM12345" → -1).
int32_t ParsePortNumber(std::string_view text);

// The groups that exist to share serial devices (dialout, uucp, plugdev).
bool IsSerialDeviceGroup(std::string_view group);
// The hint for a port another program holds, naming the holder when the system shows it.
ScanHint InUseHint(int32_t number, const std::string& path);

// Refills `list` and returns what the selector shows. `portNumber` is the current PortNumber.
// Thread safety: the thread that owns options.Vendor.
ScanResult ScanPortList(PortList& list, int32_t portNumber, const ScanOptions& options = {});

}  // namespace dln7w
