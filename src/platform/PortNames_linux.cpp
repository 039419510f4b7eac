#include "platform/PortNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace dln7w {

namespace {

struct Range {
    int FirstCom;
    int Count;
    const char* Prefix;
};

constexpr std::array<Range, 4> Table{{
    {1, 32, "ttyS"},
    {33, 64, "ttyUSB"},
    {97, 64, "ttyACM"},
    {FirstVirtualCom, VirtualPortCount, "ttyV"},
}};

PortRoots& Roots() {
    static PortRoots roots;
    return roots;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::optional<int> ParseSmallNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 3)
        return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // "ttyS01" is not a kernel name.
    if (digits.size() > 1 && digits[0] == '0')
        return std::nullopt;
    return value;
}

// Unix98 pty slaves (/dev/pts/N) have majors 136..143.
constexpr unsigned FirstPtySlaveMajor = 136;
constexpr unsigned LastPtySlaveMajor = 143;

bool IsOwnPtySlave(const struct stat& st) {
    if (!S_ISCHR(st.st_mode) || st.st_uid != geteuid())
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= FirstPtySlaveMajor && m <= LastPtySlaveMajor;
}

// Closes the descriptor it was given when it goes out of scope.
class ScopedFd {
  public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0)
            close(fd_);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

// A running process holds an exclusive lock on the file. A shared lock that is granted is
// given back at once by the close: the check never keeps a lock.
bool LockIsHeld(const std::string& path) {
    const ScopedFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return false;
    return flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

bool IsVirtualNode(std::string_view node) {
    const auto com = ComNumberForNode(node);
    return com && *com >= FirstVirtualCom;
}

}  // namespace

void SetPortRoots(PortRoots roots) {
    Roots() = std::move(roots);
}
const PortRoots& GetPortRoots() {
    return Roots();
}

std::string VirtualPortFolder() {
    // A relative value is to be ignored, as if the variable were unset.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/dln7w";
    return "/tmp/dln7w-" + std::to_string(geteuid());
}

bool IsTrustedVirtualPortFolder(const std::string& folder) {
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool EnsureVirtualPortFolder(std::string* error) {
    const std::string folder = VirtualPortFolder();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!IsTrustedVirtualPortFolder(folder)) {
        if (error)
            *error = folder + ": not a private folder of this user";
        return false;
    }
    return true;
}

std::string VirtualPortLockPath(const std::string& folder, std::string_view node) {
    return folder + "/" + std::string(node) + ".lock";
}

VirtualPortCheck CheckVirtualPort(const std::string& folder, std::string_view node) {
    if (!IsVirtualNode(node))
        return {};
    const std::string link = folder + "/" + std::string(node);
    struct stat entry {};
    if (lstat(link.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
        return {};
    struct stat target {};
    if (stat(link.c_str(), &target) != 0 || !IsOwnPtySlave(target))
        return {};
    if (!LockIsHeld(VirtualPortLockPath(folder, node)))
        return {};
    return {true, static_cast<uint64_t>(target.st_rdev)};
}

bool IsLiveVirtualPort(const std::string& folder, std::string_view node) {
    return CheckVirtualPort(folder, node).Live;
}

std::optional<std::string> NodeNameForCom(int com) {
    for (const auto& r : Table) {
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
        const auto index = ParseSmallNumber(node.substr(prefix.size()));
        if (index && *index < r.Count)
            return r.FirstCom + *index;
    }
    return std::nullopt;
}

bool IsSystemConsole(std::string_view node) {
    const std::string name(node);
    const std::string flag = ReadFirstLine(Roots().Sys + "/class/tty/" + name + "/console");
    if (!flag.empty() && (flag[0] == 'Y' || flag[0] == 'y' || flag[0] == '1'))
        return true;
    std::ifstream consoles(Roots().ProcConsoles);
    std::string line;
    while (std::getline(consoles, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == name)
            return true;
    }
    return false;
}

bool IsSerialPlaceholder(std::string_view node) {
    if (node.substr(0, 4) != "ttyS")
        return false;
    const std::string type =
        ReadFirstLine(Roots().Sys + "/class/tty/" + std::string(node) + "/type");
    return type == "0";
}

std::optional<std::string> DevicePathForCom(int com) {
    const auto node = NodeNameForCom(com);
    if (!node)
        return std::nullopt;
    if (com >= FirstVirtualCom) {
        const std::string folder = VirtualPortFolder();
        if (!IsTrustedVirtualPortFolder(folder) || !IsLiveVirtualPort(folder, *node))
            return std::nullopt;
        return folder + "/" + *node;
    }
    if (IsSystemConsole(*node) || IsSerialPlaceholder(*node))
        return std::nullopt;
    return Roots().Dev + "/" + *node;
}

std::optional<int> ComNumberFromPortName(std::string_view name) {
    for (std::string_view prefix : {"//./", "\\\\.\\"}) {
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    if (name.size() < 4)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        if ((name[i] & ~0x20) != "COM"[i])
            return std::nullopt;
    }
    const auto number = ParseSmallNumber(name.substr(3));
    if (!number || *number < 1)
        return std::nullopt;
    return number;
}

std::optional<std::string> ResolvePortName(std::string_view name) {
    const auto com = ComNumberFromPortName(name);
    if (!com)
        return std::nullopt;
    return DevicePathForCom(*com);
}

}  // namespace dln7w
