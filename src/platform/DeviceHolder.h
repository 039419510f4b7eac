#pragma once
// Which program holds a device open, as far as the system lets this user see.

#include <optional>
#include <string>

namespace dln7w {

struct DeviceHolder {
    int Pid = 0;
    std::string Name;  // the program's name as the system keeps it (at most 15 characters)
};

// Another process of this user that has the device behind `path` open, if there is one the
// process table shows; this process itself is left out.
std::optional<DeviceHolder> FindDeviceHolder(const std::string& path);

}  // namespace dln7w
