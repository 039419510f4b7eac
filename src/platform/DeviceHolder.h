#pragma once
// Which program holds a device open, as far as the system lets this user see.

#include <optional>
#include <string>

namespace dln7w {

struct DeviceHolder {
    int Pid = 0;
    std::string Name;  // the program's name as the system keeps it (at most 15 characters)
    bool operator==(const DeviceHolder&) const = default;
};

// The program that keeps others from the device behind `path`, as far as the system shows:
// the process holding a lock on the device, or else another process that has it open. This
// process is left out, and so is the panel that owns a virtual port (the holder of its lock
// file), which keeps its own pseudo-terminal open all the time.
std::optional<DeviceHolder> FindDeviceHolder(const std::string& path);

}  // namespace dln7w
