#pragma once
// One recipe for opening a serial device node, shared by the port scan's probe and the driver:
// what the node is gets decided from the node itself before the device is opened, and again on
// the opened device before anything else is done with it.

#include <memory>
#include <string>

#include "platform/PortNames.h"

namespace dln7w {

// Why a device could not be used, with the system's own reason where there is one.
enum class DeviceError {
    None,
    Absent,        // no such node, or no device behind it
    NoPermission,  // it exists, but this user may not open it
    InUse,         // another program holds it
    NotSerial,     // not a terminal (an ordinary file, a memory device …)
    Forbidden,     // a console, a terminal that is never a port, or not ours behind a virtual port
    Rejected,      // open, but it refuses the line settings asked for
    Failed,        // anything else
};

struct DeviceFailure {
    DeviceError Kind = DeviceError::None;
    int SystemCode = 0;  // the system's own error code for the reason; 0 when the decision was ours
    bool operator==(const DeviceFailure&) const = default;
};

// What a name is expected to lead to.
enum class NodeKind {
    TableNode,    // a device the port names give for a COM number, or a path given as is
    VirtualPort,  // a virtual panel's port: only a pseudo-terminal of this user may be behind it
};

// An opened serial device, owned: closed when this goes. What it holds is each system's own
// (defined in its files); portable code only hands it on or lets it go.
// Thread safety: none; like any value, one thread at a time.
class SerialDevice {
  public:
    struct Impl;

    SerialDevice();
    explicit SerialDevice(std::unique_ptr<Impl> impl);
    ~SerialDevice();
    SerialDevice(SerialDevice&& other) noexcept;
    SerialDevice& operator=(SerialDevice&& other) noexcept;

    bool IsOpen() const { return impl_ != nullptr; }
    // The system's own handle, for that system's files; null when not open.
    Impl* Native() const { return impl_.get(); }

  private:
    std::unique_ptr<Impl> impl_;
};

// Opens `path` for reading and writing without waiting, never as the controlling terminal and
// never inherited by child processes. Consoles and terminals that are never serial ports are
// never opened, and neither is anything but a pseudo-terminal of this user behind a virtual
// port; the decision is made on a reference to the node that does not open the device, and
// the opened device must be that same node and a terminal. Nothing is left open on failure.
// The kernel console is recognised under `roots.Sys`.
SerialDevice OpenSerialDevice(const std::string& path, NodeKind kind, const PortRoots& roots,
                              DeviceFailure& failure);

// Takes the exclusive lock that the driver holds while connected, without waiting; false
// (InUse, or Failed with the reason) when another program holds it. Where the open itself is
// exclusive, there is nothing more to take.
bool LockSerialDevice(const SerialDevice& device, DeviceFailure& failure);

}  // namespace dln7w
