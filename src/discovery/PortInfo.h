#pragma once
// One entry of the port list: a port name and what is known of the device behind it.

#include <string>
#include <utility>
#include <vector>

namespace dln7w {

struct PortInfo {
    PortInfo(std::string name, std::string description, std::string location = {},
             bool virtualPanel = false)
        : Name(std::move(name)),
          Description(std::move(description)),
          Location(std::move(location)),
          VirtualPanel(virtualPanel) {}

    // "COM5"; for a device only the vendor library reported, its serial number until a port
    // is matched to it.
    std::string Name;
    // The device's own name as the system or the vendor library gives it (UTF-8); empty when
    // neither gives one.
    std::string Description;
    std::string Location;       // where the device is, when the port name does not say it
    bool VirtualPanel = false;  // a virtual panel's port
};

using PortInfoList = std::vector<PortInfo>;

}  // namespace dln7w
