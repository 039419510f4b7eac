#pragma once
// Whether a device node can be used as a serial port right now: the direct probe of the
// port scan.
//
// Thread safety: the functions keep no state; any thread.

#include <functional>
#include <string>

#include "platform/SerialDevice.h"

namespace dln7w {

enum class ProbeOutcome {
    Serial,        // opened: a character device and a terminal, not held by another opener
    Absent,        // no such node, or no device behind it
    NotSerial,     // opened, but not a serial terminal; or a console the probe never opens
    InUse,         // held by another opener (its exclusive lock or exclusive mode)
    NoPermission,  // exists, but this user may not open it (EACCES/EPERM)
    Failed,        // any other failure
};

// The probe the scan calls for each node path; tests inject their own.
using PathProbe = std::function<ProbeOutcome(const std::string& path, NodeKind kind)>;

// What a failed open of a port means for the scan.
ProbeOutcome OutcomeOf(DeviceError failure);

// Opens `path` as the driver does (OpenSerialDevice: never a console, never anything but a
// pseudo-terminal of this user behind a virtual port), takes the exclusive lock briefly to see
// that nobody holds it, and closes it again. The console is recognised under `roots`.
ProbeOutcome ProbeSerialPath(const std::string& path, NodeKind kind, const PortRoots& roots);

// Name of the group owning the node (following links), or its number when it has no name;
// empty when the node cannot be examined.
std::string OwningGroupName(const std::string& path);

}  // namespace dln7w
