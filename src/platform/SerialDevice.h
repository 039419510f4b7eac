#pragma once
// One recipe for opening a serial device node, shared by the port scan's probe and the driver:
// what the node is gets decided from the node itself before the device is opened, and again on
// the opened descriptor before anything else is done with it.

#include <string>

#include "platform/PortNames.h"
#include "platform/UniqueFd.h"

namespace dln7w {

// Why a device could not be used, with the system's own reason where there is one.
enum class DeviceError {
    None,
    Absent,        // no such node, or no device behind it
    NoPermission,  // it exists, but this user may not open it
    InUse,         // another program holds it
    NotSerial,     // not a terminal (an ordinary file, a memory device …)
    Forbidden,     // a console, /dev/tty, /dev/ptmx, or not a port of ours behind a virtual link
    Rejected,      // open, but it refuses the line settings asked for
    Failed,        // anything else
};

struct DeviceFailure {
    DeviceError Kind = DeviceError::None;
    int Errno = 0;  // the system's reason, 0 when the decision was ours
};

// What a name is expected to lead to.
enum class NodeKind {
    TableNode,    // a node of the COM table (/dev/ttyS4, /dev/ttyUSB0, …) or a path given as is
    VirtualPort,  // a ttyVn link: only a pseudo-terminal slave of this user may be behind it
};

// Opens `path` read-write, never as the controlling terminal, without waiting (O_NONBLOCK,
// O_CLOEXEC). Virtual consoles, /dev/tty, /dev/console, /dev/ptmx and the kernel console are
// never opened, and neither is anything but a pseudo-terminal slave of this user behind a
// virtual port; the decision is made on a reference to the node that does not open the device.
// The opened descriptor must be the same node and a terminal. Nothing is left open on failure.
// The kernel console is recognised under `roots.Sys`.
UniqueFd OpenSerialDevice(const std::string& path, NodeKind kind, const PortRoots& roots,
                          DeviceFailure& failure);

// Takes the exclusive lock that the driver holds while connected, without waiting; false
// (InUse, or Failed with the reason) when another program holds it.
bool LockSerialDevice(int fd, DeviceFailure& failure);

}  // namespace dln7w
