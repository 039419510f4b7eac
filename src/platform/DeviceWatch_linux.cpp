#include "platform/DeviceWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

namespace dln7w {

namespace {

// udev makes a node, then gives it its owner and mode: both count.
constexpr uint32_t Changes = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;
// A panel holds its lock file open for writing, a scan only ever opens it for reading: the
// close of a writer is a panel ending, and the scan's own closes never start another scan.
constexpr uint32_t LockClosed = IN_CLOSE_WRITE;

bool IsLockFile(std::string_view name) {
    constexpr std::string_view Suffix = ".lock";
    return name.size() > Suffix.size() && name.substr(name.size() - Suffix.size()) == Suffix;
}

}  // namespace

DeviceWatch::DeviceWatch(const std::vector<std::string>& folders, const std::string& virtualFolder)
    : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    bool any = false;
    for (const std::string& folder : folders) {
        if (fd_.Valid() && inotify_add_watch(fd_.Get(), folder.c_str(), Changes | IN_ONLYDIR) >= 0)
            any = true;
    }
    if (fd_.Valid() && !virtualFolder.empty()) {
        virtualWatch_ =
            inotify_add_watch(fd_.Get(), virtualFolder.c_str(), Changes | LockClosed | IN_ONLYDIR);
        any = any || virtualWatch_ >= 0;
    }
    if (!any)
        fd_.Reset();
}

bool DeviceWatch::Take() {
    bool relevant = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = read(fd_.Get(), buffer.data(), buffer.size());
        if (n <= 0)
            return relevant;
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* text = buffer.data() + at + sizeof event;
            const std::string_view name(text, event.len > 0 ? strnlen(text, event.len) : 0);
            if (name.substr(0, 3) == "tty") {
                // A close counts only for a lock file: a probe's own close of a node does not.
                if ((event.mask & LockClosed) == 0 ||
                    (event.wd == virtualWatch_ && IsLockFile(name)))
                    relevant = true;
            }
            if (event.mask & IN_Q_OVERFLOW)
                relevant = true;  // events were lost: look again to be sure
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

}  // namespace dln7w
