#pragma once
// Tells when serial device nodes may have come or gone (an adapter plugged in, a virtual panel
// started), as a descriptor the event loop watches: no polling while nothing happens.

#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace dln7w {

// Thread safety: one thread (the owner's event loop) uses an object.
class DeviceWatch {
  public:
    // Watches `folders` for terminal nodes and links made, removed or changed; folders that do
    // not exist are left out.
    explicit DeviceWatch(const std::vector<std::string>& folders);

    // Readable when something happened; -1 when nothing could be watched.
    int Fd() const { return fd_.Get(); }
    // Reads what is pending; true when any of it concerns a terminal's name ("tty…").
    bool Take();

  private:
    UniqueFd fd_;
};

}  // namespace dln7w
