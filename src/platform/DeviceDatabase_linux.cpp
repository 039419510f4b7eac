/*
 * Lists the machine's serial ports by walking the tty class folder in sysfs and then the
 * virtual-port folder. Each tty whose name maps to a COM number has its device link resolved, and
 * the climb from there towards the sysfs root gathers the USB identity, or else the first real
 * device whose subsystem names the bus. Both public reads go through one pair of append steps that
 * share a record vector and an optional kind filter. File system errors shorten the list or leave
 * fields empty; they are not reported to the caller.
 */
#include "platform/DeviceDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/PortNames_linux.h"
#include "platform/UniqueFd.h"

namespace dln7w {

namespace fs = std::filesystem;

namespace {

// Deeper than any real sysfs chain from a tty to its USB device; stops a looping fixture.
constexpr int MaxClimb = 32;

// One attribute file, read the way sysfs serves it: a single read of at most a page.
// O_NONBLOCK so that a FIFO planted in a tree cannot stall the scan.
std::string ReadAttribute(const fs::path& file) {
    // A missing, unreadable or symlinked attribute gives the same empty text as an empty one, so
    // callers need no error path.
    const UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.Valid())
        return {};
    std::array<char, 4096> buffer{};
    const ssize_t n = read(fd.Get(), buffer.data(), buffer.size());
    if (n <= 0)
        return {};
    return ParseSysfsAttribute(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
}

// Uses lstat, so a symlink does not count as an attribute, in step with ReadAttribute, which
// refuses to follow one.
bool HasAttribute(const fs::path& dir, const char* name) {
    struct stat st {};
    return lstat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SubsystemOf(const fs::path& dir) {
    std::error_code ec;
    // The link's last component is the subsystem's name: a target ending in bus/pnp gives "pnp".
    // Without a link the result is empty.
    const fs::path target = fs::read_symlink(dir / "subsystem", ec);
    return ec ? std::string() : target.filename().string();
}

// Compares whole path components, so /sys2 is not under /sys. The root counts as under itself,
// which is why Climb tests for it separately. The test is purely textual: both paths must be
// canonical already.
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
    std::string Serial;
    std::string ProductText;
    std::optional<uint16_t> InterfaceNumber;
    std::string InterfaceText;
};

// For a USB adapter the climb typically passes the port, then the interface folder with
// bInterfaceNumber, then the device folder with idVendor, where it ends. For other ports it runs
// on to the root and yields just RealDevice.
Ancestry Climb(const fs::path& device, const fs::path& sysRoot) {
    Ancestry found;
    fs::path dir = device;
    for (int step = 0; step < MaxClimb && IsUnder(dir, sysRoot) && dir != sysRoot; ++step) {
        // Serial-base layers sit between the tty and its hardware; taking one as the device would
        // make BusOf answer Other. A folder without a subsystem link is accepted here.
        if (found.RealDevice.empty() && SubsystemOf(dir) != "serial-base")
            found.RealDevice = dir;
        if (!found.InterfaceNumber && HasAttribute(dir, "bInterfaceNumber")) {
            found.InterfaceNumber = ParseSysfsHex16(ReadAttribute(dir / "bInterfaceNumber"));
            found.InterfaceText = ReadAttribute(dir / "interface");
        }
        if (HasAttribute(dir, "idVendor")) {
            found.Usb = true;
            // An unparsable id becomes 0, but the device still counts as USB.
            found.Vendor = ParseSysfsHex16(ReadAttribute(dir / "idVendor")).value_or(0);
            found.Product = ParseSysfsHex16(ReadAttribute(dir / "idProduct")).value_or(0);
            found.Serial = ReadAttribute(dir / "serial");
            found.ProductText = ReadAttribute(dir / "product");
            // The nearest idVendor is the adapter's own. Hubs further up have one too and would
            // overwrite its identity.
            break;
        }
        dir = dir.parent_path();
    }
    return found;
}

// Reached only for non-USB devices. An unreadable subsystem gives Other, while None is left for
// ports with no device at all.
DeviceBus BusOf(const fs::path& device) {
    const std::string subsystem = SubsystemOf(device);
    if (subsystem == "pnp")
        return DeviceBus::Pnp;
    if (subsystem == "platform")
        return DeviceBus::Platform;
    if (subsystem == "pci")
        return DeviceBus::Pci;
    return DeviceBus::Other;
}

void SetIdentity(const Ancestry& a, DeviceRecord& record) {
    if (a.Usb) {
        record.Bus = DeviceBus::Usb;
        record.VendorId = a.Vendor;
        record.ProductId = a.Product;
        record.SerialNumber = a.Serial;
        // A value above 255 leaves Interface unset; a plain cast would turn 0x0100 into interface
        // 0.
        if (a.InterfaceNumber && *a.InterfaceNumber <= UINT8_MAX)
            record.Interface = static_cast<uint8_t>(*a.InterfaceNumber);
    } else if (!a.RealDevice.empty()) {
        record.Bus = BusOf(a.RealDevice);
    }
}

DeviceKind KindOfNode(std::string_view node) {
    return node.rfind("ttyACM", 0) == 0 ? DeviceKind::Modem : DeviceKind::Port;
}

// Which records a read wants: one kind, or every one when none is given.
bool Wanted(std::optional<DeviceKind> wanted, DeviceKind kind) {
    return !wanted || *wanted == kind;
}

void Visit(const DeviceVisit& visit) {
    if (visit)
        visit();
}

// The kernel console and placeholders without a UART are no devices to list or to visit.
std::optional<DeviceRecord> RecordForTty(const fs::path& classDir, const std::string& node, int com,
                                         const fs::path& sysRoot, const PortRoots& roots,
                                         const DeviceVisit& visit) {
    if (IsSystemConsole(node, roots) || IsSerialPlaceholder(node, roots))
        return std::nullopt;
    Visit(visit);
    Ancestry ancestry;
    std::error_code ec;
    // Resolves the link into the real device tree, where parent folders are parent hardware. When
    // it fails the port is still listed, with no bus or identity.
    const fs::path device = fs::canonical(classDir / node / "device", ec);
    if (!ec)
        ancestry = Climb(device, sysRoot);

    DeviceRecord record;
    record.Kind = KindOfNode(node);
    record.Description =
        ancestry.ProductText.empty() ? ancestry.InterfaceText : ancestry.ProductText;
    // The node tells a Linux user which COM number is which.
    record.Location = roots.Dev + "/" + node;
    record.PortName = "COM" + std::to_string(com);
    record.Node = node;
    SetIdentity(ancestry, record);
    return record;
}

void AppendSysfsRecords(const PortRoots& roots, std::optional<DeviceKind> kind,
                        const DeviceVisit& visit, std::vector<DeviceRecord>& records) {
    std::error_code ec;
    // Device paths are canonical, so the root must be as well, or IsUnder would stop the climb at
    // its first step.
    const fs::path sysRoot = fs::canonical(roots.Sys, ec);
    if (ec)
        return;
    const fs::path classDir = sysRoot / "class" / "tty";
    std::vector<std::pair<int, std::string>> ttys;
    for (auto it = fs::directory_iterator(classDir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string node = it->path().filename().string();
        const auto com = ComNumberForNode(node);
        // Numbers from FirstVirtualCom up belong to the virtual folder's ports. Filtering by kind
        // here keeps the visit callback from running for unwanted devices.
        if (com && *com < FirstVirtualCom && Wanted(kind, KindOfNode(node)))
            ttys.emplace_back(*com, std::move(node));
    }
    // Directory order is arbitrary. The pairs sort by number first, so COM9 precedes COM10.
    std::sort(ttys.begin(), ttys.end());
    for (const auto& [com, node] : ttys) {
        if (auto record = RecordForTty(classDir, node, com, sysRoot, roots, visit))
            records.push_back(std::move(*record));
    }
}

void AppendVirtualRecords(const PortRoots& roots, std::optional<DeviceKind> kind,
                          const DeviceVisit& visit, std::vector<DeviceRecord>& records) {
    const std::string& folder = roots.VirtualFolder;
    if (!Wanted(kind, DeviceKind::Port) || !IsTrustedVirtualPortFolder(folder))
        return;
    for (int index = 0; index < VirtualPortCount; ++index) {
        const std::string node = "ttyV" + std::to_string(index);
        // A dead panel's link may lead to a terminal by now: only live ports are listed.
        if (!IsLiveVirtualPort(folder, node))
            continue;
        Visit(visit);
        DeviceRecord record;
        record.Kind = DeviceKind::Port;
        record.Location = node;
        record.VirtualPanel = true;
        record.PortName = "COM" + std::to_string(FirstVirtualCom + index);
        record.Node = node;
        records.push_back(std::move(record));
    }
}

std::vector<DeviceRecord> ReadRecords(const PortRoots& roots, std::optional<DeviceKind> kind,
                                      const DeviceVisit& visit) {
    std::vector<DeviceRecord> records;
    AppendSysfsRecords(roots, kind, visit, records);
    // Sysfs records stay below FirstVirtualCom and virtual ones count up from it, so appending in
    // this order keeps the whole list sorted.
    AppendVirtualRecords(roots, kind, visit, records);
    return records;
}

}  // namespace

std::vector<DeviceRecord> ReadDeviceDatabase(const PortRoots& roots) {
    return ReadRecords(roots, std::nullopt, {});
}

std::vector<DeviceRecord> ReadKindDevices(DeviceKind kind, const PortRoots& roots,
                                          const DeviceVisit& visit) {
    // Linux lists multiport boards apart from no other port: theirs are plain ttyS nodes.
    if (kind == DeviceKind::MultiportSerial)
        return {};
    return ReadRecords(roots, kind, visit);
}

std::string SystemTextToUtf8(std::string_view text) {
    return SanitizeDeviceText(text);
}

}  // namespace dln7w
