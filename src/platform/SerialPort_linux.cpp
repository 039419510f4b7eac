#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

#include "platform/LineSettingsTermios.h"
#include "platform/SerialPort.h"
#include "platform/WakeEvent.h"

namespace dln7w {

namespace {

using Clock = std::chrono::steady_clock;

// Unix98 pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned FirstPtySlaveMajor = 136;
constexpr unsigned LastPtySlaveMajor = 143;

// ppoll on the port and the close event; a negative timeout waits without limit.
int WaitPort(int fd, short events, const WakeEvent& close, long timeoutMs, short& portEvents,
             bool& closed) {
    pollfd fds[2] = {{close.Fd(), POLLIN, 0}, {fd, events, 0}};
    timespec ts{};
    timespec* tsp = nullptr;
    if (timeoutMs >= 0) {
        ts.tv_sec = timeoutMs / 1000;
        ts.tv_nsec = (timeoutMs % 1000) * 1000000L;
        tsp = &ts;
    }
    int r;
    do {
        r = ppoll(fds, 2, tsp, nullptr);
    } while (r < 0 && errno == EINTR);
    closed = r > 0 && fds[0].revents != 0;  // a close always wins
    portEvents = fds[1].revents;
    return r;
}

}  // namespace

SerialPort::SerialPort(UniqueFd fd) : fd_(std::move(fd)) {
    int bits = 0;
    // A pseudo-terminal answers ENOTTY here: a port without modem lines, not an error.
    hasModemLines_ = ioctl(fd_.Get(), TIOCMGET, &bits) == 0;
    struct stat st {};
    const unsigned m = fstat(fd_.Get(), &st) == 0 && S_ISCHR(st.st_mode) ? major(st.st_rdev) : 0;
    isPseudoTerminal_ = m >= FirstPtySlaveMajor && m <= LastPtySlaveMajor;
}

SerialPort::~SerialPort() {
    Close();
}

SerialPort::SerialPort(SerialPort&& other) noexcept {
    *this = std::move(other);
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::move(other.fd_);
        hasModemLines_ = other.hasModemLines_;
        isPseudoTerminal_ = other.isPseudoTerminal_;
        watch_ = other.watch_;
    }
    return *this;
}

SerialPort SerialPort::Open(const std::string& path, NodeKind kind, const PortRoots& roots,
                            DeviceFailure& failure) {
    UniqueFd fd = OpenSerialDevice(path, kind, roots, failure);
    if (!fd.Valid())
        return SerialPort();
    // No sharing: a port held by another program counts as one that cannot be opened.
    if (!LockSerialDevice(fd.Get(), failure))
        return SerialPort();
    if (ioctl(fd.Get(), TIOCEXCL) != 0) {
        failure = {DeviceError::Failed, errno};
        return SerialPort();
    }
    return SerialPort(std::move(fd));
}

void SerialPort::Close() {
    // Exclusive mode outlives this descriptor while another one holds the tty (a panel keeps
    // its slave open); a refusal here leaves nothing else to do, the close follows anyway.
    if (fd_.Valid())
        ioctl(fd_.Get(), TIOCNXCL);
    fd_.Reset();
}

bool SerialPort::ReadSettings(LineSettings& settings) const {
    termios tio{};
    if (tcgetattr(fd_.Get(), &tio) != 0)
        return false;
    settings = FromTermios(tio, settings);
    return true;
}

DeviceFailure SerialPort::ApplySettings(const LineSettings& settings) {
    const int fd = fd_.Get();
    termios current{};
    if (tcgetattr(fd, &current) != 0)
        return {DeviceError::Rejected, errno};
    const TermiosSettings wanted = ToTermios(settings, current);
    if (!wanted.Valid)
        return {DeviceError::Rejected, 0};
    if (tcsetattr(fd, TCSANOW, &wanted.Tio) != 0)
        return {DeviceError::Rejected, errno};
    termios back{};
    if (tcgetattr(fd, &back) != 0)
        return {DeviceError::Rejected, errno};
    // tcsetattr succeeds when any one change took: what matters is read back.
    constexpr tcflag_t CheckedControl = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
    constexpr tcflag_t CheckedInput = IXON | IXOFF;
    if ((back.c_cflag & CheckedControl) != (wanted.Tio.c_cflag & CheckedControl) ||
        cfgetospeed(&back) != cfgetospeed(&wanted.Tio) ||
        (back.c_iflag & CheckedInput) != (wanted.Tio.c_iflag & CheckedInput)) {
        return {DeviceError::Rejected, 0};
    }
    serial_rs485 rs485{};
    if (ioctl(fd, TIOCGRS485, &rs485) == 0) {
        const bool on = (rs485.flags & SER_RS485_ENABLED) != 0;
        if (on != wanted.Rs485) {
            rs485.flags = wanted.Rs485 ? (rs485.flags | SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND)
                                       : (rs485.flags & ~SER_RS485_ENABLED);
            // A driver that knows the mode but refuses this change keeps plain RTS control;
            // the line settings themselves took, so they are not refused for it.
            [[maybe_unused]] const int refused = ioctl(fd, TIOCSRS485, &rs485);
        }
    }
    SetLines(settings);
    return {};
}

void SerialPort::SetLines(const LineSettings& settings) {
    if (!hasModemLines_)
        return;
    // Off drops the line, On raises it; handshake and toggle are the driver's. Linux raised
    // both at open; this ends that pulse.
    if (settings.Dtr == DtrControl::Off || settings.Dtr == DtrControl::On)
        Control(settings.Dtr == DtrControl::On ? LineControl::SetDtr : LineControl::ClearDtr);
    if (settings.Rts == RtsControl::Off || settings.Rts == RtsControl::On)
        Control(settings.Rts == RtsControl::On ? LineControl::SetRts : LineControl::ClearRts);
}

void SerialPort::SetInputQueueSize(uint32_t bytes) {
    watch_.rx80Threshold = bytes / 10 * 8;  // 80 %, counted in whole tenths
}

void SerialPort::Purge(PurgeTarget target) {
    // A pseudo-terminal has no transmitter to clear: flushing its output would only discard
    // what the peer has not read yet, blocks already reported as sent.
    const bool rx = target != PurgeTarget::Output;
    const bool tx = target != PurgeTarget::Input && !isPseudoTerminal_;
    // A flush fails only on a device that is gone, which the reader reports on its own.
    if (rx && tx) {
        tcflush(fd_.Get(), TCIOFLUSH);
    } else if (rx) {
        tcflush(fd_.Get(), TCIFLUSH);
    } else if (tx) {
        tcflush(fd_.Get(), TCOFLUSH);
    }
}

bool SerialPort::Control(LineControl action) {
    const int fd = fd_.Get();
    int bits = 0;
    switch (action) {
        case LineControl::SetXoff:
            return tcflow(fd, TCOOFF) == 0;
        case LineControl::SetXon:
            return tcflow(fd, TCOON) == 0;
        case LineControl::SetBreak:
            return ioctl(fd, TIOCSBRK) == 0;
        case LineControl::ClearBreak:
            return ioctl(fd, TIOCCBRK) == 0;
        case LineControl::SetRts:
        case LineControl::ClearRts:
            bits = TIOCM_RTS;
            break;
        case LineControl::SetDtr:
        case LineControl::ClearDtr:
            bits = TIOCM_DTR;
            break;
        default:
            return false;  // a value outside the enumeration
    }
    if (!hasModemLines_)
        return true;  // nothing to switch on a pseudo-terminal
    const bool set = action == LineControl::SetRts || action == LineControl::SetDtr;
    return ioctl(fd, set ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

uint32_t SerialPort::ModemStatus() const {
    int bits = 0;
    if (!hasModemLines_ || ioctl(fd_.Get(), TIOCMGET, &bits) != 0)
        return 0;
    constexpr std::pair<int, uint32_t> Lines[] = {{TIOCM_CTS, MS_CTS_ON},
                                                  {TIOCM_DSR, MS_DSR_ON},
                                                  {TIOCM_RI, MS_RING_ON},
                                                  {TIOCM_CD, MS_RLSD_ON}};
    uint32_t status = 0;
    for (const auto& [line, bit] : Lines) {
        if (bits & line)
            status |= bit;
    }
    return status;
}

IoResult SerialPort::Read(uint8_t* buffer, std::size_t size, const ReadTimeouts& timeouts,
                          const WakeEvent& close, std::size_t& got,
                          const std::function<void()>* idle, int idleMs) {
    got = 0;
    ReadClock clock(timeouts, size, Clock::now());
    for (;;) {
        // Checked before the wait too: bytes that keep coming never let the wait time out.
        if (got > 0 && clock.Due(Clock::now()))
            return IoResult::Done;
        const bool watching = got == 0 && idle != nullptr && idleMs > 0;
        short events = 0;
        bool closed = false;
        const int r = WaitPort(fd_.Get(), POLLIN, close,
                               clock.WaitMs(watching, idleMs, Clock::now()), events, closed);
        if (closed)
            return IoResult::Closed;
        if (r < 0)
            return IoResult::Failed;
        if (r == 0) {
            if (watching && !clock.TotalDue(Clock::now())) {
                (*idle)();
                continue;
            }
            return IoResult::Done;  // quiet for the interval, or a time limit ran out
        }
        if (events & POLLNVAL)
            return IoResult::Failed;
        const ssize_t n = ::read(fd_.Get(), buffer + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            clock.Received(Clock::now());
            if (got == size)
                return IoResult::Done;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // Hand over what came before the device went away; the next read reports the loss.
        if (got > 0)
            return IoResult::Done;
        const bool lost = n == 0 || (events & (POLLHUP | POLLERR)) ||
                          IoOutcomeOfSystemError(errno) == IoOutcome::DeviceLost;
        return lost ? IoResult::DeviceLost : IoResult::Failed;
    }
}

IoResult SerialPort::WriteSome(const uint8_t* bytes, std::size_t count, std::size_t& written) {
    written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd_.Get(), bytes + written, count - written);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return IoResult::Done;
        return IoOutcomeOfSystemError(errno) == IoOutcome::DeviceLost ? IoResult::DeviceLost
                                                                      : IoResult::Failed;
    }
    return IoResult::Done;
}

IoResult SerialPort::WaitWritable(const WakeEvent& close, int timeoutMs) {
    short events = 0;
    bool closed = false;
    const int r = WaitPort(fd_.Get(), POLLOUT, close, timeoutMs, events, closed);
    if (closed)
        return IoResult::Closed;
    if (r < 0 || (events & POLLNVAL))
        return IoResult::Failed;
    if (events & (POLLHUP | POLLERR))
        return IoResult::DeviceLost;
    return IoResult::Done;
}

std::size_t SerialPort::CancelWrite() {
    return 0;  // every write here ends at once
}

std::size_t SerialPort::OutputQueued() const {
    if (isPseudoTerminal_)
        return 0;  // nothing of its own to tell, and asked for every block sent
    int queued = 0;
    if (ioctl(fd_.Get(), TIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

uint32_t SerialPort::PollLineEvents(uint32_t& errors, bool eventCharSeen) {
    errors = 0;
    uint32_t mask = eventCharSeen ? EV_RXFLAG : 0;
    if (!hasModemLines_)
        return mask;
    const uint32_t modem = ModemStatus();
    mask |= ModemStatusEvents(modem ^ watch_.lastModem);
    watch_.lastModem = modem;

    // Counters catch pulses and errors shorter than the polling period.
    struct CounterMeaning {
        int serial_icounter_struct::*field;
        uint32_t event;
        uint32_t error;
    };
    static constexpr CounterMeaning Meanings[] = {
        {&serial_icounter_struct::cts, EV_CTS, 0},
        {&serial_icounter_struct::dsr, EV_DSR, 0},
        {&serial_icounter_struct::dcd, EV_RLSD, 0},
        {&serial_icounter_struct::rng, EV_RING, 0},
        {&serial_icounter_struct::brk, EV_BREAK, 0},
        {&serial_icounter_struct::frame, 0, CE_FRAME},
        {&serial_icounter_struct::parity, 0, CE_RXPARITY},
        {&serial_icounter_struct::overrun, 0, CE_OVERRUN},
        {&serial_icounter_struct::buf_overrun, 0, CE_RXOVER},
    };
    static_assert(std::size(Meanings) == std::tuple_size_v<decltype(LineWatch::lastCounters)>);
    serial_icounter_struct ic{};
    if (ioctl(fd_.Get(), TIOCGICOUNT, &ic) == 0) {
        for (std::size_t i = 0; i < std::size(Meanings); ++i) {
            const int now = ic.*Meanings[i].field;
            if (watch_.haveCounters && now != watch_.lastCounters[i]) {
                mask |= Meanings[i].event;
                errors |= Meanings[i].error;
            }
            watch_.lastCounters[i] = now;
        }
        watch_.haveCounters = true;
    }
    if (errors != 0)
        mask |= EV_ERR;

    int pending = 0;
    if (ioctl(fd_.Get(), TIOCOUTQ, &pending) == 0) {
        if (pending == 0 && watch_.outputPending)
            mask |= EV_TXEMPTY;
        watch_.outputPending = pending > 0;
    }
    int queued = 0;
    if (watch_.rx80Threshold > 0 && ioctl(fd_.Get(), FIONREAD, &queued) == 0) {
        const bool full = static_cast<uint32_t>(queued) >= watch_.rx80Threshold;
        if (full && !watch_.rx80Reported)
            mask |= EV_RX80FULL;
        watch_.rx80Reported = full;
    }
    return mask;
}

}  // namespace dln7w
