#include "platform/DeviceWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace dln7w {

namespace {

// udev makes a node, then gives it its owner and mode: both count.
constexpr uint32_t Changes = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;

}  // namespace

DeviceWatch::DeviceWatch(const std::vector<std::string>& folders)
    : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    bool any = false;
    for (const std::string& folder : folders) {
        if (fd_.Valid() && inotify_add_watch(fd_.Get(), folder.c_str(), Changes | IN_ONLYDIR) >= 0)
            any = true;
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
            const char* name = buffer.data() + at + sizeof event;
            if (event.len > 0 && std::strncmp(name, "tty", 3) == 0)
                relevant = true;
            if (event.mask & IN_Q_OVERFLOW)
                relevant = true;  // events were lost: look again to be sure
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

}  // namespace dln7w
