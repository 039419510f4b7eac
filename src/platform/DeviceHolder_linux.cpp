#include "platform/DeviceHolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/DeviceDatabase.h"
#include "platform/PortNames_linux.h"

namespace dln7w {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool IsNumber(const char* text) {
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

std::string ProcessPath(int pid) {
    return "/proc/" + std::to_string(pid);
}

// The process has a descriptor on the character device node `device`. The file system counts
// too: every pseudo-terminal instance (a container's, a sandbox's) numbers its terminals from 0.
// nullopt when its descriptors cannot be seen (another user's process).
std::optional<bool> Holds(int pid, const struct stat& device) {
    const std::string fds = ProcessPath(pid) + "/fd";
    const Dir dir(opendir(fds.c_str()));
    if (!dir)
        return std::nullopt;
    while (const dirent* e = readdir(dir.get())) {
        struct stat st {};
        if (IsNumber(e->d_name) && stat((fds + "/" + e->d_name).c_str(), &st) == 0 &&
            S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev && st.st_dev == device.st_dev) {
            return true;
        }
    }
    return false;
}

// The processes that hold a lock on the file `file`, from the kernel's table of locks:
// "1: FLOCK  ADVISORY  WRITE 4242 00:19:7 0 EOF" (device numbers in hexadecimal). Waiters
// ("1: -> FLOCK …") hold nothing yet; a lock whose holder is not known has pid -1.
std::vector<int> LockHolders(const struct stat& file) {
    std::vector<int> pids;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string id;
        std::string type;
        std::string mode;
        std::string access;
        std::string where;
        long pid = 0;
        if (!(words >> id >> type) || type == "->" || !(words >> mode >> access >> pid >> where))
            continue;
        unsigned maj = 0;
        unsigned min = 0;
        unsigned long ino = 0;
        char rest = 0;
        if (pid <= 0 || std::sscanf(where.c_str(), "%x:%x:%lu%c", &maj, &min, &ino, &rest) != 3) {
            continue;
        }
        if (maj == major(file.st_dev) && min == minor(file.st_dev) && ino == file.st_ino)
            pids.push_back(static_cast<int>(pid));
    }
    return pids;
}

// The panel behind a virtual port holds the port's lock file and its own pty: it owns the port
// and is never the program to name.
std::vector<int> PortOwners(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string node = path.substr(slash + 1);
    const auto com = ComNumberForNode(node);
    if (!com || *com < FirstVirtualCom)
        return {};
    struct stat lock {};
    if (lstat(VirtualPortLockPath(path.substr(0, slash), node).c_str(), &lock) != 0 ||
        !S_ISREG(lock.st_mode)) {
        return {};
    }
    return LockHolders(lock);
}

std::optional<DeviceHolder> Named(int pid) {
    std::ifstream comm(ProcessPath(pid) + "/comm");
    std::string name;
    if (!std::getline(comm, name))
        return std::nullopt;  // gone meanwhile
    // Any process may name itself anything: no control characters reach a log line.
    return DeviceHolder{pid, SanitizeDeviceText(name)};
}

// The first process, other than the skipped ones, with a descriptor on the device.
std::optional<DeviceHolder> FirstOpener(const struct stat& device,
                                        const std::vector<int>& skipped) {
    const Dir proc(opendir("/proc"));
    if (!proc)
        return std::nullopt;
    while (const dirent* e = readdir(proc.get())) {
        if (!IsNumber(e->d_name))
            continue;
        const int pid = std::atoi(e->d_name);
        if (std::find(skipped.begin(), skipped.end(), pid) != skipped.end())
            continue;
        if (Holds(pid, device).value_or(false)) {
            if (auto holder = Named(pid))
                return holder;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<DeviceHolder> FindDeviceHolder(const std::string& path) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode))
        return std::nullopt;
    std::vector<int> skipped = PortOwners(path);
    skipped.push_back(getpid());
    // Whoever holds the lock a console takes is the one keeping others out. A lock outlives
    // the process that took it when a child inherited it: the holder must still have the
    // device open, as far as this user can see.
    for (const int pid : LockHolders(target)) {
        if (std::find(skipped.begin(), skipped.end(), pid) == skipped.end() &&
            Holds(pid, target).value_or(true)) {
            if (auto holder = Named(pid))
                return holder;
        }
    }
    // No lock: a program that took exclusive use (TIOCEXCL) is one of the openers.
    return FirstOpener(target, skipped);
}

}  // namespace dln7w
