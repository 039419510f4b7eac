#pragma once
// What the programs in the rig's guest share: the virtual panels on the host end of the guest's
// serial lines (read through their machine output, which the host's build tree carries into
// the guest), the requests the guest makes of the host (an adapter unplugged or plugged in),
// the guest's two drivers, and what a terminal is set to.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace dln7w::rig {

// One serial line of the guest, with the panel at its host end.
struct GuestLine {
    std::string Name;       // "ttyUSB0 (ftdi_sio)"
    int Com = 0;            // 33
    std::string Node;       // "ttyUSB0"
    std::string PanelFile;  // the panel's machine output, as the guest sees it
};

// The guest's USB adapter and UART, or none outside the rig (the environment names the panels'
// files: DLN7W_RIG_PANEL_USB, DLN7W_RIG_PANEL_UART).
std::vector<GuestLine> GuestLines();

// The frames the panel saw so far, as their hex fields ("6E05017B0F"), in order.
// Thread safety: none; it reads a file another machine writes.
class PanelFrames {
  public:
    explicit PanelFrames(std::string file) : file_(std::move(file)) {}
    // Every frame line of the file so far.
    const std::vector<std::string>& Read();
    // Reads until at least `count` frames are there, or the time-out; the frames read.
    const std::vector<std::string>& WaitFor(std::size_t count, std::chrono::milliseconds timeout);
    // Reads until no frame has come for `quiet`, or the time-out; the frames read.
    const std::vector<std::string>& WaitQuiet(std::chrono::milliseconds quiet,
                                              std::chrono::milliseconds timeout);

  private:
    std::string file_;
    std::size_t offset_ = 0;  // bytes of the file taken
    std::string partial_;     // a line not yet ended
    std::vector<std::string> frames_;
};

// Asks the host to do something to the machine ("unplug", "replug"); it answers nothing, the
// guest sees what it did.
void RequestFromHost(const std::string& request);

// Has the host's panels send every frame back (as the rig starts them) or answer nothing (as
// real panels do); returns once they serve their lines so, false when they did not in time.
bool SetPanelsEcho(bool echo);

// How long the guest's processor was taken away from it, as a thread of the highest priority
// in the guest sees it: that thread runs whenever the guest runs at all, so a gap between its
// wake-ups longer than it slept is time the machine under the guest did not run it. Meant for a
// guest with one processor, where that is true of every thread.
// Thread safety: Start and Stop from one thread.
class StallProbe {
  public:
    StallProbe() = default;
    ~StallProbe() { Stop(); }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;
    void Start();
    // The time lost since Start, and the longest gap.
    struct Stalls {
        std::chrono::microseconds Lost{0};
        std::chrono::microseconds Longest{0};
    };
    Stalls Stop();

  private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    Stalls stalls_;
};

// The line settings and modem lines of a serial line, as a second descriptor of it sees them.
// It is opened before the console opens the line, since an open (any open that does not wait)
// raises DTR and RTS again.
struct LineLook {
    unsigned Speed = 0;  // bit/s
    int DataBits = 0;
    bool Parity = false;
    bool TwoStopBits = false;
    bool HardwareFlow = false;
    bool SoftwareFlow = false;
    bool Rts = false;
    bool Dtr = false;
    bool Exclusive = false;  // the terminal's exclusive mode is on
    bool Locked = false;     // its lock is held by another open
};
// A descriptor of `path` to look through; -1 when it cannot be opened.
int OpenToLook(const std::string& path);
LineLook LookAtLine(int fd);

// The modem control lines the 8250 driver reports for UART `index` ("RTS|DTR"), from
// /proc/tty/driver/serial: seen without opening the port.
std::string UartControlLines(int index);

// The names of this process's threads now.
std::vector<std::string> ThreadNames();

}  // namespace dln7w::rig
