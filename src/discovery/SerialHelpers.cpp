#include "discovery/SerialHelpers.h"

#include <algorithm>
#include <memory>

#include "discovery/VendorDevices.h"

namespace dln7w {

namespace {

// A sane library reports a handful of adapters; this bounds the loop when one does not.
constexpr uint32_t MaxVendorDevices = 1024;
constexpr int PortLetters = 26;

void AddClassDevice(const DeviceRecord& device, bool includeAll, PortInfoList& list) {
    const std::string& portName = device.PortName;
    if (!IsComPortName(portName))
        return;
    if (const auto serial = VendorAdapterSerial(device)) {
        const int found = FindPortBySerial(*serial, list);
        if (found >= 0) {
            list[static_cast<std::size_t>(found)].Name = portName;
        } else {
            list.emplace_back(portName, device.Description, device.Location, device.VirtualPanel);
        }
    } else if (includeAll) {
        list.emplace_back(portName, device.Description, device.Location, device.VirtualPanel);
    }
}

void AddVendorDevices(const VendorDevices& vendor, PortInfoList& list) {
    // CountDevices has to come first, as it fills the value DeviceCount returns. A missing library
    // gives a nonzero status and adds nothing.
    if (vendor.CountDevices() != 0 || vendor.DeviceCount() == 0)
        return;
    const uint32_t count = std::min(vendor.DeviceCount(), MaxVendorDevices);
    for (uint32_t index = 0; index < count; ++index) {
        if (vendor.DescriptionByIndex(index) != 0)
            continue;
        // Taken before SerialByIndex, which overwrites the same ResultText.
        const std::string description = SystemTextToUtf8(vendor.ResultText());
        if (vendor.SerialByIndex(index) != 0)
            continue;
        list.emplace_back(SystemTextToUtf8(vendor.ResultText()), description);
    }
}

}  // namespace

bool IsComPortName(std::string_view text) {
    return DatabaseComNumber(text).has_value();
}

std::optional<std::string> VendorAdapterSerial(const DeviceRecord& device) {
    if (device.Bus != DeviceBus::Usb || device.VendorId != VendorAdapterVendorId ||
        device.ProductId != VendorAdapterProductId)
        return std::nullopt;
    const int interface = device.Interface.value_or(0);
    const char letter = static_cast<char>('A' + (interface < PortLetters ? interface : 0));
    return device.SerialNumber + letter;
}

int FindPortBySerial(std::string_view serial, const PortInfoList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& name = list[i].Name;
        // The entry's name is sought inside the device's text, so for "X1A" both "X1" and "X1A"
        // match. An empty name would match every text.
        if (!name.empty() && serial.find(name) != std::string_view::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void EnumerateKindPorts(DeviceKind kind, const PortRoots& roots, bool includeAll,
                        PortInfoList& list, const ProcessEventsFn& processEvents) {
    for (const DeviceRecord& device : ReadKindDevices(kind, roots, processEvents))
        AddClassDevice(device, includeAll, list);
}

void EnumerateSerialDevices(const VendorDevices* vendor, const PortRoots& roots, bool includeAll,
                            PortInfoList& list, const ProcessEventsFn& processEvents) {
    list.clear();
    if (vendor != nullptr)
        AddVendorDevices(*vendor, list);
    for (const DeviceKind kind : KindsSearched) {
        EnumerateKindPorts(kind, roots, includeAll, list, processEvents);
    }
}

void BuildPortList(PortList& strings, const VendorDevices* vendor, const PortRoots& roots,
                   bool includeAll, const ProcessEventsFn& processEvents) {
    PortInfoList devices;
    EnumerateSerialDevices(vendor, roots, includeAll, devices, processEvents);
    for (const PortInfo& device : devices) {
        strings.Add(device.Name, std::make_unique<PortInfo>(device));
    }
}

}  // namespace dln7w
