/*
 * Lets test programs inside the guest observe and steer the serial rig around them. Environment
 * variables name files written on the host side, and those files are polled for panel frames and
 * panel state, while requests travel the other way as lines on standard output. What the host did
 * is therefore learned by reading again until a deadline. The remaining helpers look at the guest
 * itself: terminal settings through a second descriptor, the serial driver's table, thread names
 * and time lost to stalls.
 */
#include "rig/RigSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/UniqueFd.h"

namespace dln7w::rig {

namespace {

using Clock = std::chrono::steady_clock;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The hex field of a "FRAME t=… hex=6E05… …" machine line; empty for any other line.
std::string FrameHex(const std::string& line) {
    if (line.rfind("FRAME ", 0) != 0)
        return {};
    const std::size_t at = line.find(" hex=");
    if (at == std::string::npos)
        return {};
    // " hex=" is five characters long, so the digits begin at `at + 5`. In "FRAME t=1 hex=6E05 x",
    // `at` is 9 and `end` is 18, which leaves 18 - 9 - 5 = 4 characters. With no space after the
    // field, the rest of the line is taken.
    const std::size_t end = line.find(' ', at + 5);
    return line.substr(at + 5, end == std::string::npos ? end : end - at - 5);
}

// Gives 0 for a speed not listed, the same value LineLook holds when the settings could not be
// read.
unsigned SpeedOf(speed_t speed) {
    switch (speed) {
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

int DataBitsOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

}  // namespace

std::vector<GuestLine> GuestLines() {
    std::vector<GuestLine> lines;
    const std::string usb = Environment("DLN7W_RIG_PANEL_USB");
    const std::string uart = Environment("DLN7W_RIG_PANEL_UART");
    if (!usb.empty())
        lines.push_back({"ttyUSB0 (ftdi_sio)", 33, "ttyUSB0", usb});
    if (!uart.empty())
        lines.push_back({"ttyS1 (8250)", 2, "ttyS1", uart});
    return lines;
}

// Takes only the bytes added since the last call, so the file is expected to grow and not be
// rewritten. A file that cannot be opened adds nothing, and the frames already read are returned.
// The reference is to the member, so later reads change what the caller sees.
const std::vector<std::string>& PanelFrames::Read() {
    const UniqueFd fd(open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    char chunk[65536];
    for (ssize_t n; fd.Valid() &&
                    (n = pread(fd.Get(), chunk, sizeof chunk, static_cast<off_t>(offset_))) > 0;) {
        offset_ += static_cast<std::size_t>(n);
        partial_.append(chunk, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string hex = FrameHex(partial_.substr(start, end - start));
        if (!hex.empty())
            frames_.push_back(std::move(hex));
    }
    // The unfinished tail stays for the next read. A line caught at "hex=6E05" before its newline
    // is completed then, not reported as a short frame.
    partial_.erase(0, start);
    return frames_;
}

// The file is read before the deadline is checked, so even a zero time-out reads once. The caller
// must check the size, since a time-out returns fewer frames than asked.
const std::vector<std::string>& PanelFrames::WaitFor(std::size_t count,
                                                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Read().size() < count && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return frames_;
}

const std::vector<std::string>& PanelFrames::WaitQuiet(std::chrono::milliseconds quiet,
                                                       std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t seen = Read().size();
    // The quiet time runs from here, not from the last frame's arrival, and starts over whenever a
    // poll finds new frames.
    auto since = Clock::now();
    while (Clock::now() < deadline && Clock::now() - since < quiet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Read().size() != seen) {
            seen = frames_.size();
            since = Clock::now();
        }
    }
    return frames_;
}

void RequestFromHost(const std::string& request) {
    // The guest's console goes to a file the host follows.
    std::printf("RIG-REQUEST %s\n", request.c_str());
    // Output to a file is buffered, so without the flush the host might not see the request while
    // the guest waits for its effect.
    std::fflush(stdout);
}

// O_NOCTTY keeps the line from becoming the process's controlling terminal, and O_NONBLOCK keeps
// the open from waiting for carrier. The caller closes the descriptor.
int OpenToLook(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void StallProbe::Start() {
    // Assigning over a running std::thread would terminate the program, and `stalls_` may be reset
    // only once no thread writes it.
    Stop();
    stop_ = false;
    stalls_ = {};
    thread_ = std::thread([this] {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        constexpr auto Sleep = std::chrono::milliseconds(2);
        // Gaps up to this much beyond the sleep are the guest's own scheduling, not a stall.
        constexpr auto Slack = std::chrono::milliseconds(3);
        auto last = Clock::now();
        while (!stop_) {
            std::this_thread::sleep_for(Sleep);
            const auto now = Clock::now();
            const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(now - last);
            // Only gaps above 5 ms count. A gap of 12 ms adds 10 to Lost, which leaves out the
            // sleep, while Longest takes the full 12.
            if (gap > Sleep + Slack) {
                stalls_.Lost += gap - Sleep;
                stalls_.Longest = std::max(stalls_.Longest, gap);
            }
            last = now;
        }
    });
}

// The join comes before `stalls_` is read, as the thread writes it without a lock. A repeated call
// returns the same figures.
StallProbe::Stalls StallProbe::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    return stalls_;
}

bool SetPanelsEcho(bool echo) {
    // "<mode> <generation>", rewritten by the host whenever it restarts the panels.
    const std::string state = Environment("DLN7W_RIG_RUN") + "/panels";
    const std::string mode = echo ? "echo" : "quiet";
    std::string now;
    std::getline(std::ifstream(state), now);
    // The space makes the mode match as a whole word. A missing file leaves `now` empty, so the
    // request is made.
    if (now.rfind(mode + " ", 0) == 0)
        return true;
    RequestFromHost("panels " + mode);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        std::string seen;
        // Opened afresh on each turn to see the host's rewrite, for example "quiet 3" becoming
        // "echo 4".
        std::getline(std::ifstream(state), seen);
        if (seen != now && seen.rfind(mode + " ", 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

LineLook LookAtLine(int fd) {
    LineLook look;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return look;
    look.Speed = SpeedOf(cfgetospeed(&tio));
    look.DataBits = DataBitsOf(tio.c_cflag);
    look.Parity = (tio.c_cflag & PARENB) != 0;
    look.TwoStopBits = (tio.c_cflag & CSTOPB) != 0;
    look.HardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
    look.SoftwareFlow = (tio.c_iflag & (IXON | IXOFF)) != 0;
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) == 0) {
        look.Rts = (bits & TIOCM_RTS) != 0;
        look.Dtr = (bits & TIOCM_DTR) != 0;
    }
    int exclusive = 0;
    look.Exclusive = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    // flock locks belong to the open, so a lock taken through another descriptor conflicts even
    // within this process. The trial lock is dropped at once, or the look itself would keep others
    // out; `fd` must hold no lock of its own beforehand.
    look.Locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!look.Locked)
        flock(fd, LOCK_UN);
    return look;
}

std::string UartControlLines(int index) {
    // "1: uart:16550A port:000002F8 irq:3 tx:0 rx:0 RTS|DTR": the lines come last.
    std::ifstream table("/proc/tty/driver/serial");
    // The colon keeps index 1 from matching a line that starts with "10:".
    const std::string prefix = std::to_string(index) + ":";
    for (std::string line; std::getline(table, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        const std::size_t last = line.rfind(' ');
        const std::string field = line.substr(last + 1);
        // With no control line raised, the last field is a counter such as "rx:0", and its colon
        // turns the answer into an empty string.
        return field.find(':') == std::string::npos ? field : std::string();
    }
    return {};
}

std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return names;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') {
            std::string name;
            // A thread that ends before its file is read leaves an empty name in the list.
            std::getline(std::ifstream(std::string("/proc/self/task/") + e->d_name + "/comm"),
                         name);
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

}  // namespace dln7w::rig
