#include "platform/DeviceHolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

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

// The process has a descriptor on the character device node `device`. The file system counts
// too: every pseudo-terminal instance (a container's, a sandbox's) numbers its terminals from 0.
bool Holds(const std::string& process, const struct stat& device) {
    const std::string fds = process + "/fd";
    const Dir dir(opendir(fds.c_str()));
    if (!dir)
        return false;  // another user's process: not ours to look into
    while (const dirent* e = readdir(dir.get())) {
        struct stat st {};
        if (IsNumber(e->d_name) && stat((fds + "/" + e->d_name).c_str(), &st) == 0 &&
            S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev && st.st_dev == device.st_dev) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<DeviceHolder> FindDeviceHolder(const std::string& path) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode))
        return std::nullopt;
    const Dir proc(opendir("/proc"));
    if (!proc)
        return std::nullopt;
    const int self = getpid();
    while (const dirent* e = readdir(proc.get())) {
        if (!IsNumber(e->d_name) || std::atoi(e->d_name) == self)
            continue;
        const std::string process = std::string("/proc/") + e->d_name;
        if (!Holds(process, target))
            continue;
        DeviceHolder holder;
        holder.Pid = std::atoi(e->d_name);
        std::getline(std::ifstream(process + "/comm"), holder.Name);
        // Any process may name itself anything: no control characters reach a log line.
        for (char& c : holder.Name) {
            if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
                c = '?';
        }
        return holder;
    }
    return std::nullopt;
}

}  // namespace dln7w
