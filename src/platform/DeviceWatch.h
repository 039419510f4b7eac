#pragma once
// Tells when serial device nodes may have come or gone (an adapter plugged in, a virtual panel
// started or killed), as a descriptor the event loop watches: no polling while nothing happens.

#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace dln7w {

// Thread safety: one thread (the owner's event loop) uses an object.
class DeviceWatch {
  public:
    // Watches `folders` for terminal nodes and links made, removed or changed, and
    // `virtualFolder` for the same and for a panel's lock file closed by its holder (a killed
    // panel's link stays, but its lock goes with it). Lock files closed by readers, as every
    // port scan does, do not count. Folders that do not exist are left out.
    DeviceWatch(const std::vector<std::string>& folders, const std::string& virtualFolder);

    // Readable when something happened; -1 when nothing could be watched.
    int Fd() const { return fd_.Get(); }
    // Reads what is pending; true when any of it concerns a terminal's name ("tty…") or a
    // virtual port's lock file.
    bool Take();

  private:
    UniqueFd fd_;
    int virtualWatch_ = -1;  // the watch on the virtual-port folder
};

}  // namespace dln7w
