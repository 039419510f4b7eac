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

DeviceChangeKind KindOf(uint32_t mask) {
    if (mask & IN_Q_OVERFLOW)
        return DeviceChangeKind::Lost;
    if (mask & LockClosed)
        return DeviceChangeKind::WriterClosed;
    if (mask & (IN_CREATE | IN_MOVED_TO))
        return DeviceChangeKind::Appeared;
    if (mask & (IN_DELETE | IN_MOVED_FROM))
        return DeviceChangeKind::Disappeared;
    return DeviceChangeKind::Changed;
}

// Terminals' names start with "tty"; a lock file counts as a panel's only in the virtual-port
// folder.
DeviceSubject SubjectOf(std::string_view name, bool inVirtualFolder) {
    if (name.substr(0, 3) != "tty")
        return DeviceSubject::Other;
    return inVirtualFolder && IsLockFile(name) ? DeviceSubject::PanelLock
                                               : DeviceSubject::SerialPort;
}

}  // namespace

// The kernel's inotify tells of changes through a descriptor: nothing to post.
struct DeviceWatch::Announcements {};

DeviceWatch::DeviceWatch(const std::vector<std::string>& folders, const std::string& virtualFolder,
                         OwnerQueue& /*owner*/, const std::function<void()>& /*changed*/)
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

DeviceWatch::~DeviceWatch() = default;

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
            const DeviceChange change{SubjectOf(name, event.wd == virtualWatch_),
                                      KindOf(event.mask)};
            relevant = relevant || CallsForRescan(change);
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

}  // namespace dln7w
