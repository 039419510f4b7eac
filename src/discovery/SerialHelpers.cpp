#include "discovery/SerialHelpers.h"

#include <algorithm>
#include <memory>

#include "discovery/D2xxUnit.h"

namespace dln7w {

namespace {

// A sane library reports a handful of adapters; this bounds the loop when one does not.
constexpr uint32_t MaxVendorDevices = 1024;

void Pump(const ProcessEventsFn& processEvents) {
    if (processEvents)
        processEvents();
}

// Vendor texts are 8-bit; the list holds UTF-8.
std::string FromVendorText(const std::string& text) {
    return SanitizeDeviceText(text);
}

void AddClassDevice(const DeviceRecord& device, bool includeAll, ItemList& list) {
    const std::string& portName = device.PortName;
    if (!IsComPortName(portName))
        return;
    const std::string path = GetKeyObjectName(device);
    const std::size_t marker = path.find(FtdiKeyMarker);
    if (marker != std::string::npos) {
        const std::string_view rest = std::string_view(path).substr(marker + FtdiKeyMarker.size());
        const std::size_t backslash = rest.find('\\');
        if (backslash == std::string_view::npos)
            return;
        const std::string_view serial = rest.substr(0, backslash);
        const int found = FindItemBySerial(serial, list);
        if (found >= 0) {
            list[static_cast<std::size_t>(found)].Name = portName;
        } else {
            list.emplace_back(portName, device.Description);
        }
    } else if (includeAll) {
        list.emplace_back(portName, device.Description);
    }
}

}  // namespace

bool IsComPortName(std::string_view text) {
    if (text.size() < 4 || text.size() > 6)
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if ((text[i] & ~0x20) != "COM"[i])
            return false;
    }
    int number = 0;
    for (char c : text.substr(3)) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= 256;
}

std::string GetKeyObjectName(const DeviceRecord& key) {
    return key.KeyObjectName;
}

int FindItemBySerial(std::string_view serial, const ItemList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& name = list[i].Name;
        if (!name.empty() && serial.find(name) != std::string_view::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void EnumerateClassPorts(std::string_view className, bool includeAll, ItemList& list,
                         const ProcessEventsFn& processEvents) {
    for (const DeviceRecord& device : ReadClassDevices(className)) {
        Pump(processEvents);
        AddClassDevice(device, includeAll, list);
    }
}

void EnumerateSerialDevices(bool includeAll, ItemList& list, const ProcessEventsFn& processEvents) {
    list.clear();
    if (D2xxCountDevices() == 0 && FtDeviceCount() > 0) {
        const uint32_t count = std::min(FtDeviceCount(), MaxVendorDevices);
        for (uint32_t index = 0; index < count; ++index) {
            if (D2xxDescriptionByIndex(index) != 0)
                continue;
            const std::string description = FromVendorText(FtResultText());
            if (D2xxSerialByIndex(index) != 0)
                continue;
            list.emplace_back(FromVendorText(FtResultText()), description);
        }
    }
    for (std::string_view className : SetupClassesSearched) {
        EnumerateClassPorts(className, includeAll, list, processEvents);
    }
}

void BuildPortList(PortList& strings, bool includeAll, const ProcessEventsFn& processEvents) {
    ItemList devices;
    EnumerateSerialDevices(includeAll, devices, processEvents);
    for (const TItemInfo& device : devices) {
        strings.Add(device.Name, std::make_unique<TItemInfo>(device.Name, device.Description));
    }
}

}  // namespace dln7w
