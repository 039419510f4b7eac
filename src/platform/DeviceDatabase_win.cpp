#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/DeviceDatabase.h"
#include "platform/Win32Support.h"

// The device-installation database (SetupAPI) lists the present devices of each setup class
// with their friendly names and port names. Where it knows none (Wine lists no serial
// devices there), the ports the system has mapped, HARDWARE\DEVICEMAP\SERIALCOMM, stand in.

namespace dln7w {

namespace {

constexpr std::string_view EnumKey = "\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Enum\\";
constexpr std::size_t MaxText = 255;

std::string Clean(std::wstring_view text) {
    std::string out = SanitizeDeviceText(Narrow(text));
    if (out.size() > MaxText)
        out.resize(MaxText);  // may cut a character: sanitised again below
    return SanitizeDeviceText(out);
}

std::wstring TextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(buffer),
                                           sizeof buffer - sizeof(wchar_t), nullptr) ||
        type != REG_SZ)
        return {};
    return buffer;
}

// A string value of at most 255 characters; empty when missing or of another type.
std::wstring RegistryText(HKEY key, const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::wstring(buffer, wcsnlen(buffer, size / sizeof(wchar_t)));
}

int ComNumber(const std::string& portName) {
    const auto n = ComNumberForNode(portName);
    return n ? *n : 0;
}

void AppendClassRecords(std::string_view setupClass, std::vector<DeviceRecord>& records) {
    GUID guids[8];
    DWORD count = 0;
    if (!SetupDiClassGuidsFromNameW(Widen(setupClass).c_str(), guids, 8, &count))
        return;
    for (DWORD g = 0; g < std::min<DWORD>(count, 8); ++g) {
        const HDEVINFO set = SetupDiGetClassDevsW(&guids[g], nullptr, nullptr, DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE)
            continue;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
            const HKEY key =
                SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            if (key == INVALID_HANDLE_VALUE)
                continue;
            const std::string portName = Clean(RegistryText(key, L"PortName"));
            RegCloseKey(key);
            if (ComNumber(portName) == 0)
                continue;  // a device of the class without a COM port (a parallel port …)
            std::wstring description = TextProperty(set, device, SPDRP_FRIENDLYNAME);
            if (description.empty())
                description = TextProperty(set, device, SPDRP_DEVICEDESC);
            // The instance ID is the key's path under Enum, e.g.
            // FTDIBUS\VID_0403+PID_6001+A12345A\0000 or USB\VID_xxxx&PID_yyyy\<serial>.
            wchar_t id[512] = {};
            std::string keyName;
            if (SetupDiGetDeviceInstanceIdW(set, &device, id, 511, nullptr))
                keyName = std::string(EnumKey) + Clean(id);
            DeviceRecord record;
            record.SetupClass = std::string(setupClass);
            record.Description =
                description.empty() ? std::string(GenericPortDescription) : Clean(description);
            record.PortName = portName;
            record.KeyObjectName = std::move(keyName);
            record.Node = portName;
            records.push_back(std::move(record));
        }
        SetupDiDestroyDeviceInfoList(set);
    }
}

// The ports the system has mapped, whatever drivers made them.
std::vector<std::string> MappedPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0; i < 1024; ++i) {
        wchar_t name[256] = {};
        DWORD nameSize = 255;
        wchar_t data[256] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, name, &nameSize, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const std::string port =
            Clean(std::wstring(data, wcsnlen(data, dataSize / sizeof(wchar_t))));
        if (ComNumber(port) != 0)
            ports.push_back(port);
    }
    RegCloseKey(key);
    return ports;
}

void SortByPort(std::vector<DeviceRecord>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const DeviceRecord& a, const DeviceRecord& b) {
                         return ComNumber(a.PortName) < ComNumber(b.PortName);
                     });
}

}  // namespace

std::vector<DeviceRecord> ReadClassDevices(std::string_view setupClass,
                                           const PortRoots& /*roots*/) {
    std::vector<DeviceRecord> records;
    AppendClassRecords(setupClass, records);
    if (setupClass == PortsClass) {
        std::vector<DeviceRecord> all;
        for (std::string_view c : {PortsClass, ModemClass, MultiportSerialClass})
            AppendClassRecords(c, all);
        for (const std::string& port : MappedPorts()) {
            const bool known = std::any_of(
                all.begin(), all.end(), [&](const DeviceRecord& r) { return r.PortName == port; });
            if (!known)
                records.push_back(
                    {std::string(PortsClass), std::string(GenericPortDescription), port, {}, port});
        }
    }
    SortByPort(records);
    return records;
}

std::vector<DeviceRecord> ReadDeviceDatabase(const PortRoots& roots) {
    std::vector<DeviceRecord> records;
    for (std::string_view c : {PortsClass, ModemClass, MultiportSerialClass}) {
        std::vector<DeviceRecord> part = ReadClassDevices(c, roots);
        records.insert(records.end(), part.begin(), part.end());
    }
    SortByPort(records);
    return records;
}

}  // namespace dln7w
