#include "discovery/SerialHelpers.h"

#include <algorithm>
#include <memory>

#include "common/ComName.h"
#include "discovery/VendorDevices.h"

namespace dln7w {

namespace {

// A sane library reports a handful of adapters; this bounds the loop when one does not.
constexpr uint32_t MaxVendorDevices = 1024;
constexpr int MaxListedCom = 256;
// "COM" and one to three digits; leading zeros allowed.
constexpr ComNameRule DeviceListRule{ComPrefix.size() + 1, ComPrefix.size() + 3, true,
                                     ComDigits::Decimal};

void Pump(const ProcessEventsFn& processEvents) {
    if (processEvents)
        processEvents();
}

// Vendor texts are 8-bit; the list holds UTF-8.
std::string FromVendorText(const std::string& text) {
    return SanitizeDeviceText(text);
}

void AddClassDevice(const DeviceRecord& device, bool includeAll, PortInfoList& list) {
    const std::string& portName = device.PortName;
    if (!IsComPortName(portName))
        return;
    const std::string& path = device.KeyObjectName;
    const std::size_t marker = path.find(FtdiKeyMarker);
    if (marker != std::string::npos) {
        const std::string_view rest = std::string_view(path).substr(marker + FtdiKeyMarker.size());
        const std::size_t backslash = rest.find('\\');
        if (backslash == std::string_view::npos)
            return;
        const std::string_view serial = rest.substr(0, backslash);
        const int found = FindPortBySerial(serial, list);
        if (found >= 0) {
            list[static_cast<std::size_t>(found)].Name = portName;
        } else {
            list.emplace_back(portName, device.Description);
        }
    } else if (includeAll) {
        list.emplace_back(portName, device.Description);
    }
}

void AddVendorDevices(const VendorDevices& vendor, PortInfoList& list) {
    if (vendor.CountDevices() != 0 || vendor.DeviceCount() == 0)
        return;
    const uint32_t count = std::min(vendor.DeviceCount(), MaxVendorDevices);
    for (uint32_t index = 0; index < count; ++index) {
        if (vendor.DescriptionByIndex(index) != 0)
            continue;
        const std::string description = FromVendorText(vendor.ResultText());
        if (vendor.SerialByIndex(index) != 0)
            continue;
        list.emplace_back(FromVendorText(vendor.ResultText()), description);
    }
}

}  // namespace

bool IsComPortName(std::string_view text) {
    const auto number = ParseComName(text, DeviceListRule);
    return number && *number >= 1 && *number <= MaxListedCom;
}

int FindPortBySerial(std::string_view serial, const PortInfoList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& name = list[i].Name;
        if (!name.empty() && serial.find(name) != std::string_view::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void EnumerateClassPorts(std::string_view className, const PortRoots& roots, bool includeAll,
                         PortInfoList& list, const ProcessEventsFn& processEvents) {
    for (const DeviceRecord& device : ReadClassDevices(className, roots)) {
        Pump(processEvents);
        AddClassDevice(device, includeAll, list);
    }
}

void EnumerateSerialDevices(const VendorDevices* vendor, const PortRoots& roots, bool includeAll,
                            PortInfoList& list, const ProcessEventsFn& processEvents) {
    list.clear();
    if (vendor != nullptr)
        AddVendorDevices(*vendor, list);
    for (std::string_view className : SetupClassesSearched) {
        EnumerateClassPorts(className, roots, includeAll, list, processEvents);
    }
}

void BuildPortList(PortList& strings, const VendorDevices* vendor, const PortRoots& roots,
                   bool includeAll, const ProcessEventsFn& processEvents) {
    PortInfoList devices;
    EnumerateSerialDevices(vendor, roots, includeAll, devices, processEvents);
    for (const PortInfo& device : devices) {
        strings.Add(device.Name, std::make_unique<PortInfo>(device.Name, device.Description));
    }
}

}  // namespace dln7w
