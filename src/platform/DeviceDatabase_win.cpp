#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/DeviceDatabase.h"
#include "platform/DeviceDatabase_win.h"
#include "platform/Support_win.h"

// The device-installation database (SetupAPI) lists the present devices of each setup class
// with their descriptions, port names and instance ids. Where it knows none (Wine lists no
// serial devices there), the ports the system has mapped, HARDWARE\DEVICEMAP\SERIALCOMM,
// are listed instead.

namespace dln7w {

namespace {

constexpr std::size_t MaxText = 255;
// Far beyond any real property; a bound on what a broken driver can make us allocate.
constexpr DWORD MaxPropertyBytes = 64 * 1024;
constexpr DWORD MaxInstanceId = 511;
constexpr DeviceKind Kinds[] = {DeviceKind::Port, DeviceKind::Modem, DeviceKind::MultiportSerial};

// The setup class the system lists the devices of a kind in.
const wchar_t* SetupClassOf(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Modem:
            return L"Modem";
        case DeviceKind::MultiportSerial:
            return L"Multiport Serial";
        case DeviceKind::Port:
            break;
    }
    return L"Ports";
}

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;
struct DeviceSetCloser {
    void operator()(HDEVINFO set) const { SetupDiDestroyDeviceInfoList(set); }
};
using UniqueDeviceSet = std::unique_ptr<void, DeviceSetCloser>;

std::string Clean(std::wstring_view text) {
    std::string out = SanitizeDeviceText(Narrow(text));
    if (out.size() > MaxText)
        out.resize(MaxText);  // may cut a character: sanitised again below
    return SanitizeDeviceText(out);
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// `digits` hexadecimal digits after `prefix` at the start of `token` ("VID_0403").
std::optional<uint16_t> HexField(std::string_view token, std::string_view prefix,
                                 std::size_t digits) {
    if (token.size() != prefix.size() + digits || Upper(token.substr(0, prefix.size())) != prefix)
        return std::nullopt;
    uint16_t value = 0;
    const char* first = token.data() + prefix.size();
    const char* last = token.data() + token.size();
    const auto [end, error] = std::from_chars(first, last, value, 16);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

DeviceBus BusOfEnumerator(std::string_view enumerator) {
    const std::string name = Upper(enumerator);
    if (name == "USB" || name == "FTDIBUS")
        return DeviceBus::Usb;
    if (name == "PCI")
        return DeviceBus::Pci;
    if (name == "ACPI")
        return DeviceBus::Pnp;
    if (name.empty() || name == "ROOT")
        return DeviceBus::None;  // a software port
    return DeviceBus::Other;
}

std::pair<std::string_view, std::string_view> SplitAt(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

// "VID_0403+PID_6001+A50285BIA": the vendor's bus driver writes the serial number and the
// port letter after the ids.
void SetVendorBusFields(std::string_view device, DeviceRecord& record) {
    const auto [vendor, afterVendor] = SplitAt(device, '+');
    const auto [product, serialAndLetter] = SplitAt(afterVendor, '+');
    record.VendorId = HexField(vendor, "VID_", 4).value_or(0);
    record.ProductId = HexField(product, "PID_", 4).value_or(0);
    std::string_view serial = serialAndLetter;
    if (!serial.empty() && serial.back() >= 'A' && serial.back() <= 'Z') {
        record.Interface = static_cast<uint8_t>(serial.back() - 'A');
        serial.remove_suffix(1);
    }
    record.SerialNumber = SanitizeDeviceText(serial);
}

// "VID_2341&PID_0043", or "VID_0403&PID_6010&MI_01" for one interface of a composite device.
// The instance part is the serial number unless the system made one up (it then holds '&').
void SetUsbFields(std::string_view device, std::string_view instance, DeviceRecord& record) {
    while (!device.empty()) {
        const auto [token, rest] = SplitAt(device, '&');
        if (const auto vendor = HexField(token, "VID_", 4))
            record.VendorId = *vendor;
        else if (const auto product = HexField(token, "PID_", 4))
            record.ProductId = *product;
        else if (const auto number = HexField(token, "MI_", 2))
            record.Interface = static_cast<uint8_t>(*number);
        device = rest;
    }
    if (instance.find('&') == std::string_view::npos)
        record.SerialNumber = SanitizeDeviceText(instance);
}

// A text property of the device, sized by asking first; empty when missing or not a text.
std::wstring TextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD type = 0;
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &size);
    if (size == 0 || size > MaxPropertyBytes)
        return {};
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text.data()), size, nullptr) ||
        type != REG_SZ)
        return {};
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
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

std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    const UniqueKey owner(key);
    return Clean(RegistryText(key, L"PortName"));
}

std::string InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    wchar_t id[MaxInstanceId + 1] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, &device, id, MaxInstanceId, nullptr))
        return {};
    return Clean(id);
}

// One member of a setup class: its COM port name, and its record when it has a description.
struct Member {
    std::string PortName;
    std::optional<DeviceRecord> Record;
};

std::optional<Member> ReadMember(HDEVINFO set, SP_DEVINFO_DATA& device, DeviceKind kind) {
    Member member{PortNameOf(set, device), std::nullopt};
    if (!DatabaseComNumber(member.PortName))
        return std::nullopt;  // a device of the class without a COM port (a parallel port …)
    const std::wstring description = TextProperty(set, device, SPDRP_DEVICEDESC);
    if (description.empty())
        return member;
    DeviceRecord record = IdentityFromInstanceId(InstanceIdOf(set, device));
    record.Kind = kind;
    record.Description = Clean(description);
    record.PortName = member.PortName;
    record.Node = member.PortName;
    member.Record = std::move(record);
    return member;
}

std::vector<Member> ReadMembers(DeviceKind kind, const DeviceVisit& visit) {
    std::vector<Member> members;
    GUID guids[8];
    DWORD count = 0;
    if (!SetupDiClassGuidsFromNameW(SetupClassOf(kind), guids, 8, &count))
        return members;
    for (DWORD g = 0; g < std::min<DWORD>(count, 8); ++g) {
        const HDEVINFO set = SetupDiGetClassDevsW(&guids[g], nullptr, nullptr, DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE)
            continue;
        const UniqueDeviceSet owner(set);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
            if (visit)
                visit();
            if (auto member = ReadMember(set, device, kind))
                members.push_back(std::move(*member));
        }
    }
    return members;
}

// The ports the system has mapped, whatever drivers made them.
std::vector<std::string> MappedPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    const UniqueKey owner(key);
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
        if (DatabaseComNumber(port))
            ports.push_back(port);
    }
    return ports;
}

// Mapped ports that no member of any class names, as ports without a name of their own. A
// member skipped for want of a description is not brought back this way.
void AppendUnlistedMappedPorts(std::vector<DeviceRecord>& records) {
    std::vector<int> listed;
    for (const DeviceKind kind : Kinds) {
        for (const Member& member : ReadMembers(kind, {}))
            listed.push_back(*DatabaseComNumber(member.PortName));
    }
    for (const std::string& port : MappedPorts()) {
        if (std::find(listed.begin(), listed.end(), *DatabaseComNumber(port)) != listed.end())
            continue;
        DeviceRecord record;
        record.Kind = DeviceKind::Port;
        record.PortName = port;
        record.Node = port;
        records.push_back(std::move(record));
    }
}

void SortByPort(std::vector<DeviceRecord>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const DeviceRecord& a, const DeviceRecord& b) {
                         return DatabaseComNumber(a.PortName) < DatabaseComNumber(b.PortName);
                     });
}

}  // namespace

DeviceRecord IdentityFromInstanceId(std::string_view instanceId) {
    DeviceRecord record;
    const auto [enumerator, rest] = SplitAt(instanceId, '\\');
    const auto [device, instance] = SplitAt(rest, '\\');
    record.Bus = BusOfEnumerator(enumerator);
    if (Upper(enumerator) == "FTDIBUS")
        SetVendorBusFields(device, record);
    else if (record.Bus == DeviceBus::Usb)
        SetUsbFields(device, instance, record);
    return record;
}

std::string CodePageTextToUtf8(std::string_view text, unsigned codePage) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (n <= 0)
        return SanitizeDeviceText(text);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), n);
    return SanitizeDeviceText(Narrow(wide));
}

std::string SystemTextToUtf8(std::string_view text) {
    return CodePageTextToUtf8(text, CP_ACP);
}

std::vector<DeviceRecord> ReadKindDevices(DeviceKind kind, const PortRoots& /*roots*/,
                                          const DeviceVisit& visit) {
    std::vector<DeviceRecord> records;
    for (Member& member : ReadMembers(kind, visit)) {
        if (member.Record)
            records.push_back(std::move(*member.Record));
    }
    if (kind == DeviceKind::Port)
        AppendUnlistedMappedPorts(records);
    SortByPort(records);
    return records;
}

std::vector<DeviceRecord> ReadDeviceDatabase(const PortRoots& roots) {
    std::vector<DeviceRecord> records;
    for (const DeviceKind kind : Kinds) {
        std::vector<DeviceRecord> part = ReadKindDevices(kind, roots);
        records.insert(records.end(), part.begin(), part.end());
    }
    SortByPort(records);
    return records;
}

}  // namespace dln7w
