#pragma once
// Tells when serial devices may have come or gone (an adapter plugged in, a virtual panel
// started or killed): as a descriptor the event loop watches where the system gives one, or
// as a closure posted to the owner thread where the system calls back instead. No polling
// while nothing happens.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace dln7w {

class OwnerQueue;

// What one notification of the system is about, in the project's words.
enum class DeviceSubject : uint8_t {
    SerialPort,  // a serial device node or a COM port (or a link to one)
    PanelLock,   // a virtual panel's lock file
    Other,
};

enum class DeviceChangeKind : uint8_t {
    Appeared,
    Disappeared,
    Changed,       // its owner, mode or other attributes
    WriterClosed,  // a process that had it open for writing closed it
    Lost,          // notifications were lost: anything may have changed
};

struct DeviceChange {
    DeviceSubject Subject = DeviceSubject::Other;
    DeviceChangeKind Kind = DeviceChangeKind::Changed;
};

// Whether the port list must be read again after `change`. A serial node closed after writing
// is a probe's or a program's own doing, not a device coming or going; a panel's lock closed
// is a panel ending.
bool CallsForRescan(const DeviceChange& change);

// Thread safety: one thread (the owner's event loop) uses an object; where the system calls
// back, its own thread only posts `changed` to the owner queue.
class DeviceWatch {
  public:
    // Watches `folders` for terminal nodes and links made, removed or changed, and
    // `virtualFolder` for the same and for a panel's lock file closed by its holder (a killed
    // panel's link stays, but its lock goes with it). Lock files closed by readers, as every
    // port scan does, do not count. Folders that do not exist are left out. Where the system
    // announces COM ports itself (Windows), the folders are not used: `changed` is posted to
    // `owner` once for each burst of announcements that Take has not yet taken.
    DeviceWatch(const std::vector<std::string>& folders, const std::string& virtualFolder,
                OwnerQueue& owner, const std::function<void()>& changed);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Readable when something happened; -1 when nothing could be watched, or the system calls
    // back instead.
    int Fd() const { return fd_.Get(); }
    // Reads what is pending; true when any of it calls for a rescan.
    bool Take();

  private:
    struct Announcements;  // the system's own announcements, where it makes them

    UniqueFd fd_;
    int virtualWatch_ = -1;  // the watch on the virtual-port folder
    std::unique_ptr<Announcements> announcements_;
};

}  // namespace dln7w
