#include "platform/PortNames_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/ComName.h"
#include "platform/UniqueFd.h"

namespace dln7w {

namespace {

// The fixed table between COM numbers and device nodes; every other number leads nowhere.
//   COM1–COM32     /dev/ttyS0–ttyS31 (on-board UARTs)
//   COM33–COM96    /dev/ttyUSB0–ttyUSB63 (USB-serial adapters)
//   COM97–COM160   /dev/ttyACM0–ttyACM63 (CDC-ACM devices)
//   COM241–COM256  ttyV0–ttyV15 in the virtual-port folder
struct Range {
    int FirstCom;
    int Count;
    const char* Prefix;
};

// Ranges must not overlap, since NodeNameForCom takes the first row that holds a number. The
// virtual row must keep the highest numbers, because other code tests for it with `>=
// FirstVirtualCom` alone.
constexpr std::array<Range, 4> Table{{
    {1, 32, "ttyS"},
    {33, 64, "ttyUSB"},
    {97, 64, "ttyACM"},
    {FirstVirtualCom, VirtualPortCount, "ttyV"},
}};

// A file that is absent or unreadable gives an empty string, which the callers treat as "attribute
// not set".
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Node and port numbers have at most three digits, and no leading zero: "ttyS01" is not a
// kernel name, so "COM01" names no port either.
constexpr std::size_t MaxNumberDigits = 3;

// Unix98 pty slaves (/dev/pts/N) have majors 136..143.
constexpr unsigned FirstPtySlaveMajor = 136;
constexpr unsigned LastPtySlaveMajor = 143;

// The type test comes first because st_rdev names a device only for device nodes.
bool IsOwnPtySlave(const struct stat& st) {
    if (!S_ISCHR(st.st_mode) || st.st_uid != geteuid())
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= FirstPtySlaveMajor && m <= LastPtySlaveMajor;
}

// A lock file holds one short line; anything longer is not a panel's.
constexpr std::size_t MaxLockBytes = 64;

// "136:5"
std::string DeviceText(uint64_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// "136:5" at the start of `text`, consumed; nullopt unless both numbers are there.
std::optional<uint64_t> TakeDevice(std::string_view& text) {
    constexpr std::size_t MaxDigits = 9;  // the kernel's numbers have 12 and 20 bits
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto maj = ParseDecimalDigits(text.substr(0, colon), MaxDigits, false);
    const std::string_view rest = text.substr(colon + 1);
    // With only digits left the search gives npos, and min turns that into the whole rest. For
    // "136:5 fs=0:25" the major is 136, `rest` is "5 fs=0:25", `end` is 1, and `text` becomes "
    // fs=0:25". `text` moves on only after both numbers have parsed.
    const std::size_t end = std::min(rest.find_first_not_of("0123456789"), rest.size());
    const auto min = ParseDecimalDigits(rest.substr(0, end), MaxDigits, false);
    if (!maj || !min)
        return std::nullopt;
    text = rest.substr(end);
    return makedev(static_cast<unsigned>(*maj), static_cast<unsigned>(*min));
}

// Leaves `text` as it was on a mismatch. substr clamps the length, so a text shorter than the
// prefix just compares unequal.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// ---- who holds a lock file, and which terminal's master it holds ----

constexpr unsigned PtyMasterMajor = 5;  // /dev/ptmx and a devpts instance's ptmx
constexpr unsigned PtyMasterMinor = 2;
constexpr unsigned PtyMinorsPerMajor = 256;

// /dev/pts/N of a slave's device number.
unsigned PtyIndex(uint64_t device) {
    return (major(device) - FirstPtySlaveMajor) * PtyMinorsPerMajor + minor(device);
}

// The processes holding an flock on a file with inode `inode`, as /proc/locks lists them
// ("1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"; waiters are marked "->"). The device is
// not compared: on a layered file system the lock names the layer's.
std::vector<long> FlockHolders(uint64_t inode) {
    std::vector<long> holders;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::array<std::string, 6> field;  // number, kind, advisory, mode, pid, file
        if (!(words >> field[0] >> field[1]) || field[1] != "FLOCK" ||
            !(words >> field[2] >> field[3] >> field[4] >> field[5]))
            continue;
        const std::string& pid = field[4];
        const std::string& file = field[5];
        const std::size_t colon = file.rfind(':');
        if (colon == std::string::npos || file.substr(colon + 1) != std::to_string(inode))
            continue;
        if (const auto id = ParseDecimalDigits(pid, 10, false); id && *id > 0)
            holders.push_back(static_cast<long>(*id));
    }
    return holders;
}

// What descriptor `fd` of process `pid` leads to (stat through /proc, never opening it).
bool StatOfDescriptor(const std::string& fdFolder, const std::string& fd, struct stat& st) {
    return stat((fdFolder + "/" + fd).c_str(), &st) == 0;
}

// The "tty-index:" the kernel names in a pty master's fdinfo; nullopt for anything else.
std::optional<unsigned> MasterIndex(const std::string& fdinfo) {
    std::ifstream in(fdinfo);
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text(line);
        if (!TakePrefix(text, "tty-index:"))
            continue;
        text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
        if (const auto index = ParseDecimalDigits(text, 9, false))
            return static_cast<unsigned>(*index);
    }
    return std::nullopt;
}

// Process `pid` has `lock` open and holds the master of pseudo-terminal `index`.
bool HoldsLockAndMaster(long pid, const struct stat& lock, unsigned index) {
    const std::string proc = "/proc/" + std::to_string(pid);
    DIR* folder = opendir((proc + "/fd").c_str());
    if (folder == nullptr)
        return false;
    bool hasLock = false;
    bool hasMaster = false;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st {};
        if (!StatOfDescriptor(proc + "/fd", entry->d_name, st))
            continue;
        if (S_ISREG(st.st_mode) && st.st_dev == lock.st_dev && st.st_ino == lock.st_ino) {
            hasLock = true;
        } else if (S_ISCHR(st.st_mode) && major(st.st_rdev) == PtyMasterMajor &&
                   minor(st.st_rdev) == PtyMasterMinor) {
            hasMaster =
                hasMaster || MasterIndex(proc + "/fdinfo/" + entry->d_name) == std::optional(index);
        }
    }
    closedir(folder);
    return hasLock && hasMaster;
}

// The lock's holder serves that very terminal: it holds the pty's master. A lock file
// rewritten to name another terminal of the user is believed no further than that.
bool HolderServes(const struct stat& lock, uint64_t device) {
    const unsigned m = major(device);
    if (m < FirstPtySlaveMajor || m > LastPtySlaveMajor)
        return false;
    const std::vector<long> holders = FlockHolders(static_cast<uint64_t>(lock.st_ino));
    return std::any_of(holders.begin(), holders.end(),
                       [&](long pid) { return HoldsLockAndMaster(pid, lock, PtyIndex(device)); });
}

// Guards the functions that build paths from `node`: a name passes only if it is a table prefix
// followed by a number in range.
bool IsVirtualNode(std::string_view node) {
    const auto com = ComNumberForNode(node);
    return com && *com >= FirstVirtualCom;
}

}  // namespace

std::string VirtualPortFolder() {
    // A relative value is to be ignored, as if the variable were unset.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/dln7w";
    // The user number keeps the folders of different users apart in the shared /tmp.
    return "/tmp/dln7w-" + std::to_string(geteuid());
}

PortRoots SystemPortRoots() {
    return PortRoots{};
}

PortRoots PortRootsUnder(const std::string& root) {
    return PortRoots{root + "/dev", root + "/sys", root + "/consoles", VirtualPortFolder()};
}

FolderTrust CheckVirtualPortFolder(const std::string& folder) {
    struct stat st {};
    // lstat shows a link as a link, so it ends as NotAFolder and is not judged by the directory it
    // points to.
    if (lstat(folder.c_str(), &st) != 0)
        return FolderTrust::Missing;
    if (!S_ISDIR(st.st_mode))
        return FolderTrust::NotAFolder;
    if (st.st_uid != geteuid())
        return FolderTrust::OtherOwner;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return FolderTrust::WritableByOthers;
    return FolderTrust::Trusted;
}

bool IsTrustedVirtualPortFolder(const std::string& folder) {
    return CheckVirtualPortFolder(folder) == FolderTrust::Trusted;
}

FolderTrust EnsureVirtualPortFolder(int* systemCode) {
    const std::string folder = VirtualPortFolder();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (systemCode)
            *systemCode = errno;
        return FolderTrust::Missing;
    }
    if (systemCode)
        *systemCode = 0;
    return CheckVirtualPortFolder(folder);
}

std::string VirtualPortLockPath(const std::string& folder, std::string_view node) {
    return folder + "/" + std::string(node) + ".lock";
}

std::string FormatVirtualPortLock(const PtyIdentity& pty) {
    return "pty=" + DeviceText(pty.Device) + " fs=" + DeviceText(pty.FileSystem) + "\n";
}

std::optional<PtyIdentity> ParseVirtualPortLock(std::string_view text) {
    // Drops at most one newline; a second one would remain after the last number and be refused by
    // the empty test below.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    PtyIdentity pty;
    if (!TakePrefix(text, "pty="))
        return std::nullopt;
    const auto device = TakeDevice(text);
    if (!device || !TakePrefix(text, " fs="))
        return std::nullopt;
    const auto fileSystem = TakeDevice(text);
    if (!fileSystem || !text.empty())
        return std::nullopt;
    pty.Device = *device;
    pty.FileSystem = *fileSystem;
    return pty;
}

std::optional<PtyIdentity> VouchedVirtualPort(const std::string& folder, std::string_view node) {
    if (!IsVirtualNode(node))
        return std::nullopt;
    const std::string path = VirtualPortLockPath(folder, node);
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid())
        return std::nullopt;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        st.st_size > static_cast<off_t>(MaxLockBytes)) {
        return std::nullopt;
    }
    // Held by a running process: a shared lock that is granted instead is given back at once
    // by the close, so the check never keeps a lock.
    if (flock(fd.Get(), LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return std::nullopt;
    std::array<char, MaxLockBytes + 1> content{};
    const ssize_t n = pread(fd.Get(), content.data(), content.size(), 0);
    if (n <= 0)
        return std::nullopt;
    const auto pty =
        ParseVirtualPortLock(std::string_view(content.data(), static_cast<std::size_t>(n)));
    if (!pty || !HolderServes(st, pty->Device))
        return std::nullopt;
    return pty;
}

VirtualPortCheck CheckVirtualPort(const std::string& folder, std::string_view node) {
    if (!IsVirtualNode(node))
        return {};
    const std::string link = folder + "/" + std::string(node);
    struct stat entry {};
    // lstat looks at the entry itself, so a plain file or device node under this name is refused.
    // The stat below then follows the link, and fails if its target is gone.
    if (lstat(link.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
        return {};
    struct stat target {};
    if (stat(link.c_str(), &target) != 0 || !IsOwnPtySlave(target))
        return {};
    const auto vouched = VouchedVirtualPort(folder, node);
    // Both numbers are needed, since separate devpts mounts can each have a terminal 136:5 and
    // only st_dev tells them apart.
    const PtyIdentity behindLink{static_cast<uint64_t>(target.st_rdev),
                                 static_cast<uint64_t>(target.st_dev)};
    if (!vouched || *vouched != behindLink)
        return {};
    return {true, behindLink.Device};
}

bool IsLiveVirtualPort(const std::string& folder, std::string_view node) {
    return CheckVirtualPort(folder, node).Live;
}

std::optional<std::string> NodeNameForCom(int com) {
    for (const auto& r : Table) {
        // The upper bound is exclusive: 32 is below 1 + 32 and gives ttyS31, while 33 falls to the
        // next row and gives ttyUSB0.
        if (com >= r.FirstCom && com < r.FirstCom + r.Count) {
            return r.Prefix + std::to_string(com - r.FirstCom);
        }
    }
    return std::nullopt;
}

std::optional<int> ComNumberForNode(std::string_view node) {
    // Longest prefixes first would matter only if one prefix began another; ttyS/ttyUSB differ
    // at the fifth character, and the digits check rejects "ttyUSB0" as a ttyS name.
    for (const auto& r : Table) {
        const std::string_view prefix(r.Prefix);
        if (node.substr(0, prefix.size()) != prefix)
            continue;
        const auto index = ParseDecimalDigits(node.substr(prefix.size()), MaxNumberDigits, false);
        // "ttyACM5" gives 97 + 5 = 102. "ttyS32" has index 32, which is not below the row's count
        // of 32, so it has no COM number.
        if (index && *index < r.Count)
            return r.FirstCom + *index;
    }
    return std::nullopt;
}

bool IsSystemConsole(std::string_view node, const PortRoots& roots) {
    const std::string name(node);
    // When the attribute is missing or does not say yes, the console list below still gets its
    // say.
    const std::string flag = ReadFirstLine(roots.Sys + "/class/tty/" + name + "/console");
    if (!flag.empty() && (flag[0] == 'Y' || flag[0] == 'y' || flag[0] == '1'))
        return true;
    std::ifstream consoles(roots.ProcConsoles);
    std::string line;
    while (std::getline(consoles, line)) {
        // The first column is the device name, and it is compared as a whole word, so ttyS1 does
        // not match a line for ttyS10.
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == name)
            return true;
    }
    return false;
}

bool IsSerialPlaceholder(std::string_view node, const PortRoots& roots) {
    if (node.substr(0, 4) != "ttyS")
        return false;
    const std::string type = ReadFirstLine(roots.Sys + "/class/tty/" + std::string(node) + "/type");
    // A missing type file reads as empty, so such a node is not taken for a placeholder.
    return type == "0";
}

std::optional<std::string> DevicePathForCom(int com, const PortRoots& roots) {
    const auto node = NodeNameForCom(com);
    if (!node)
        return std::nullopt;
    if (com >= FirstVirtualCom) {
        const std::string& folder = roots.VirtualFolder;
        // The folder is judged first, since a link and lock file prove something only where no
        // other user can change them.
        if (!IsTrustedVirtualPortFolder(folder) || !IsLiveVirtualPort(folder, *node))
            return std::nullopt;
        // This is the path of the link, not of the terminal behind it.
        return folder + "/" + *node;
    }
    if (IsSystemConsole(*node, roots) || IsSerialPlaceholder(*node, roots))
        return std::nullopt;
    return roots.Dev + "/" + *node;
}

}  // namespace dln7w
