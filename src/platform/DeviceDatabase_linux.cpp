#include "platform/DeviceDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/PortNames.h"
#include "platform/UniqueFd.h"

namespace dln7w {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view EnumKey = "\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Enum\\";
// Deeper than any real sysfs chain from a tty to its USB device; stops a looping fixture.
constexpr int MaxClimb = 32;

// One attribute file, read the way sysfs serves it: a single read of at most a page.
// O_NONBLOCK so that a FIFO planted in a tree cannot stall the scan.
std::string ReadAttribute(const fs::path& file) {
    const UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.Valid())
        return {};
    std::array<char, 4096> buffer{};
    const ssize_t n = read(fd.Get(), buffer.data(), buffer.size());
    if (n <= 0)
        return {};
    return ParseSysfsAttribute(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
}

bool HasAttribute(const fs::path& dir, const char* name) {
    struct stat st {};
    return lstat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SubsystemOf(const fs::path& dir) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(dir / "subsystem", ec);
    return ec ? std::string() : target.filename().string();
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// A key name segment cannot hold a backslash or control characters.
std::string KeySegment(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    }
    return out;
}

std::string Hex4(uint16_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04X", static_cast<unsigned>(value));
    return text.data();
}

bool IsUnder(const fs::path& path, const fs::path& root) {
    const auto mismatch = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return mismatch.first == root.end();
}

// What climbing from a tty's device towards the root found.
struct Ancestry {
    fs::path RealDevice;  // the first ancestor that is not a serial-base layer
    bool Usb = false;
    uint16_t Vendor = 0;
    uint16_t Product = 0;
    std::string UsbName;  // "1-1"
    std::string Serial;
    std::string ProductText;
    std::optional<uint16_t> InterfaceNumber;
    std::string InterfaceText;
};

Ancestry Climb(const fs::path& device, const fs::path& sysRoot) {
    Ancestry found;
    fs::path dir = device;
    for (int step = 0; step < MaxClimb && IsUnder(dir, sysRoot) && dir != sysRoot; ++step) {
        if (found.RealDevice.empty() && SubsystemOf(dir) != "serial-base")
            found.RealDevice = dir;
        if (!found.InterfaceNumber && HasAttribute(dir, "bInterfaceNumber")) {
            found.InterfaceNumber = ParseSysfsHex16(ReadAttribute(dir / "bInterfaceNumber"));
            found.InterfaceText = ReadAttribute(dir / "interface");
        }
        if (HasAttribute(dir, "idVendor")) {
            found.Usb = true;
            found.Vendor = ParseSysfsHex16(ReadAttribute(dir / "idVendor")).value_or(0);
            found.Product = ParseSysfsHex16(ReadAttribute(dir / "idProduct")).value_or(0);
            found.UsbName = dir.filename().string();
            found.Serial = ReadAttribute(dir / "serial");
            found.ProductText = ReadAttribute(dir / "product");
            break;
        }
        dir = dir.parent_path();
    }
    return found;
}

std::string KeyObjectNameFor(const Ancestry& a, const std::string& node) {
    std::string key(EnumKey);
    if (a.Usb && a.Vendor == 0x0403 && a.Product == 0x6001) {
        // The FTDI driver names its key after the serial plus the port letter (A, B, …).
        const uint16_t interface = a.InterfaceNumber.value_or(0);
        const char letter = static_cast<char>('A' + (interface < 26 ? interface : 0));
        return key + "FTDIBUS\\VID_0403+PID_6001+" + KeySegment(a.Serial) + letter + "\\0000";
    }
    if (a.Usb) {
        const std::string instance = a.Serial.empty() ? a.UsbName : a.Serial;
        return key + "USB\\VID_" + Hex4(a.Vendor) + "&PID_" + Hex4(a.Product) + "\\" +
               KeySegment(instance);
    }
    if (a.RealDevice.empty())
        return key + "ROOT\\PORTS\\" + node;
    const std::string bus = SubsystemOf(a.RealDevice);
    return key + (bus.empty() ? "ROOT" : Upper(KeySegment(bus))) + "\\" +
           KeySegment(a.RealDevice.filename().string()) + "\\" + node;
}

std::optional<DeviceRecord> RecordForTty(const fs::path& classDir, const std::string& node, int com,
                                         const fs::path& sysRoot, const PortRoots& roots) {
    if (IsSystemConsole(node, roots) || IsSerialPlaceholder(node, roots))
        return std::nullopt;
    Ancestry ancestry;
    std::error_code ec;
    const fs::path device = fs::canonical(classDir / node / "device", ec);
    if (!ec)
        ancestry = Climb(device, sysRoot);

    std::string description = ancestry.ProductText;
    if (description.empty())
        description = ancestry.InterfaceText;
    if (description.empty())
        description = GenericPortDescription;

    DeviceRecord record;
    record.SetupClass = node.rfind("ttyACM", 0) == 0 ? ModemClass : PortsClass;
    record.Description = description + ", " + roots.Dev + "/" + node;
    record.PortName = "COM" + std::to_string(com);
    record.KeyObjectName = KeyObjectNameFor(ancestry, node);
    record.Node = node;
    return record;
}

void AppendSysfsRecords(const PortRoots& roots, std::vector<DeviceRecord>& records) {
    std::error_code ec;
    const fs::path sysRoot = fs::canonical(roots.Sys, ec);
    if (ec)
        return;
    const fs::path classDir = sysRoot / "class" / "tty";
    std::vector<std::pair<int, std::string>> ttys;
    for (auto it = fs::directory_iterator(classDir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string node = it->path().filename().string();
        if (const auto com = ComNumberForNode(node); com && *com < FirstVirtualCom) {
            ttys.emplace_back(*com, std::move(node));
        }
    }
    std::sort(ttys.begin(), ttys.end());
    for (const auto& [com, node] : ttys) {
        if (auto record = RecordForTty(classDir, node, com, sysRoot, roots)) {
            records.push_back(std::move(*record));
        }
    }
}

void AppendVirtualRecords(const PortRoots& roots, std::vector<DeviceRecord>& records) {
    const std::string& folder = roots.VirtualFolder;
    if (!IsTrustedVirtualPortFolder(folder))
        return;
    for (int index = 0; index < VirtualPortCount; ++index) {
        const std::string node = "ttyV" + std::to_string(index);
        // A dead panel's link may lead to a terminal by now: only live ports are listed.
        if (!IsLiveVirtualPort(folder, node))
            continue;
        DeviceRecord record;
        record.SetupClass = PortsClass;
        record.Description = std::string(VirtualPortDescription) + ", " + node;
        record.PortName = "COM" + std::to_string(FirstVirtualCom + index);
        record.KeyObjectName = std::string(EnumKey) + "ROOT\\DLN7W\\" + node;
        record.Node = node;
        records.push_back(std::move(record));
    }
}

}  // namespace

std::vector<DeviceRecord> ReadDeviceDatabase(const PortRoots& roots) {
    std::vector<DeviceRecord> records;
    AppendSysfsRecords(roots, records);
    AppendVirtualRecords(roots, records);
    return records;
}

std::vector<DeviceRecord> ReadClassDevices(std::string_view setupClass, const PortRoots& roots) {
    // Linux has no class of its own for multiport boards: their ports are plain ttyS nodes.
    if (setupClass != PortsClass && setupClass != ModemClass)
        return {};
    std::vector<DeviceRecord> records = ReadDeviceDatabase(roots);
    std::erase_if(records, [&](const DeviceRecord& r) { return r.SetupClass != setupClass; });
    return records;
}

}  // namespace dln7w
