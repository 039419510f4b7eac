#pragma once
// One entry of the port list: a port name and the description of the device behind it.

#include <string>
#include <utility>
#include <vector>

namespace dln7w {

struct PortInfo {
    PortInfo(std::string name, std::string description)
        : Name(std::move(name)), Description(std::move(description)) {}

    // "COM5"; for a device only the vendor library reported, its serial number until a port
    // is matched to it.
    std::string Name;
    std::string Description;  // UTF-8
};

using PortInfoList = std::vector<PortInfo>;

}  // namespace dln7w
