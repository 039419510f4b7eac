#pragma once
// An existing terminal the virtual panel serves its bus on instead of a pseudo-terminal of its
// own: a second USB-serial adapter wired null-modem to the console's, or a virtual machine's
// serial line.

#include <termios.h>

#include <string>

#include "platform/UniqueFd.h"

namespace dln7w::panel {

// Owns the opened terminal for the panel's whole run: held exclusively (a lock and the
// terminal's exclusive mode, as the console holds its port), set to the panel's line settings
// (19200 bit/s 8N1, raw), and given back as it was found when closed.
//
// Thread safety: none; one thread opens, uses and closes it.
class DeviceLine {
  public:
    DeviceLine() = default;
    ~DeviceLine() { Close(); }
    DeviceLine(const DeviceLine&) = delete;
    DeviceLine& operator=(const DeviceLine&) = delete;

    // Opens `path` by the console's recipe (a terminal, never the kernel console or a virtual
    // console), takes it exclusively and sets the line. Nothing stays open or changed on
    // failure; `error` says why in English.
    bool Open(const std::string& path, std::string& error);
    // Restores the terminal's own settings, lets go of its exclusive mode and lock, closes it.
    void Close();

    bool IsOpen() const { return fd_.Valid(); }
    int Fd() const { return fd_.Get(); }  // non-blocking
    const std::string& Path() const { return path_; }

  private:
    UniqueFd fd_;
    termios saved_{};  // the terminal's own settings, put back at Close
    std::string path_;
};

}  // namespace dln7w::panel
