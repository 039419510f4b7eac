#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/Handles_linux.h"
#include "platform/InterruptibleCall.h"
#include "platform/LineEvents_linux.h"
#include "platform/LineSettingsTermios_linux.h"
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
    pollfd fds[2] = {{PollFdOf(close), POLLIN, 0}, {fd, events, 0}};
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

// What the port was set to before the console opened it, given back when it closes it, so that
// whoever uses the port next finds it as they left it.
struct OwnSettings {
    termios tio{};
    bool haveTio = false;
    int modem = 0;
    bool haveModem = false;
    serial_rs485 rs485{};
    bool haveRs485 = false;
};

OwnSettings SaveOwnSettings(int fd) {
    OwnSettings own;
    own.haveTio = tcgetattr(fd, &own.tio) == 0;
    own.haveModem = ioctl(fd, TIOCMGET, &own.modem) == 0;
    own.haveRs485 = ioctl(fd, TIOCGRS485, &own.rs485) == 0;
    return own;
}

// Each part that fails is left as it is: the close follows anyway.
void RestoreOwnSettings(int fd, const OwnSettings& own) {
    if (own.haveRs485) {
        serial_rs485 now{};
        serial_rs485 was = own.rs485;
        if (ioctl(fd, TIOCGRS485, &now) == 0 && now.flags != was.flags)
            ioctl(fd, TIOCSRS485, &was);
    }
    if (own.haveModem) {
        int lines = own.modem & (TIOCM_DTR | TIOCM_RTS);
        ioctl(fd, TIOCMSET, &lines);
    }
    if (own.haveTio)
        tcsetattr(fd, TCSANOW, &own.tio);
}

}  // namespace

// The port's descriptor, what the line-event watch remembers between two polls, and the
// driver's wait for a line change, which a close must be able to end.
struct SerialPort::Impl {
    explicit Impl(UniqueFd port);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    UniqueFd fd;
    bool hasModemLines = false;
    bool isPseudoTerminal = false;
    OwnSettings own;  // as found at the open

    ModemLines lastModem;
    serial_icounter_struct lastCounters{};  // the kernel's line counters at the last poll
    bool haveCounters = false;
    bool outputPending = false;
    bool inputFullReported = false;
    uint32_t inputFullThreshold = 0;

    InterruptibleCall lineWait;
};

SerialPort::Impl::Impl(UniqueFd port) : fd(std::move(port)), own(SaveOwnSettings(fd.Get())) {
    int bits = 0;
    // A pseudo-terminal answers ENOTTY here: a port without modem lines, not an error.
    hasModemLines = ioctl(fd.Get(), TIOCMGET, &bits) == 0;
    struct stat st {};
    const unsigned m = fstat(fd.Get(), &st) == 0 && S_ISCHR(st.st_mode) ? major(st.st_rdev) : 0;
    isPseudoTerminal = m >= FirstPtySlaveMajor && m <= LastPtySlaveMajor;
}

SerialPort::Impl::~Impl() {
    RestoreOwnSettings(fd.Get(), own);
    // Exclusive mode outlives this descriptor while another one holds the tty (a panel keeps
    // its slave open); a refusal here leaves nothing else to do, the close follows anyway.
    ioctl(fd.Get(), TIOCNXCL);
}

SerialPort::SerialPort() = default;
SerialPort::SerialPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SerialPort::~SerialPort() = default;
SerialPort::SerialPort(SerialPort&& other) noexcept = default;
SerialPort& SerialPort::operator=(SerialPort&& other) noexcept = default;

SerialPort SerialPort::Open(const std::string& path, NodeKind kind, const PortRoots& roots,
                            DeviceFailure& failure) {
    SerialDevice device = OpenSerialDevice(path, kind, roots, failure);
    if (!device.IsOpen())
        return SerialPort();
    // No sharing: a port held by another program counts as one that cannot be opened.
    if (!LockSerialDevice(device, failure))
        return SerialPort();
    UniqueFd fd = std::move(device.Native()->fd);
    if (ioctl(fd.Get(), TIOCEXCL) != 0) {
        failure = {DeviceError::Failed, errno};
        return SerialPort();
    }
    return SerialPort(std::make_unique<Impl>(std::move(fd)));
}

void SerialPort::Close() {
    impl_.reset();
}

bool SerialPort::HasModemLines() const {
    return impl_ && impl_->hasModemLines;
}

bool SerialPort::ReadSettings(LineSettings& settings) const {
    termios tio{};
    if (!impl_ || tcgetattr(impl_->fd.Get(), &tio) != 0)
        return false;
    settings = FromTermios(tio, settings);
    return true;
}

DeviceFailure SerialPort::ApplySettings(const LineSettings& settings) {
    if (!impl_)
        return {DeviceError::Rejected, EBADF};
    const int fd = impl_->fd.Get();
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
    if (impl_->hasModemLines) {
        // Off drops the line, On raises it; handshake and toggle are the driver's. Linux
        // raised both at open; this ends that pulse.
        if (settings.Dtr == DtrControl::Off || settings.Dtr == DtrControl::On)
            Control(settings.Dtr == DtrControl::On ? LineControl::SetDtr : LineControl::ClearDtr);
        if (settings.Rts == RtsControl::Off || settings.Rts == RtsControl::On)
            Control(settings.Rts == RtsControl::On ? LineControl::SetRts : LineControl::ClearRts);
    }
    return {};
}

void SerialPort::SetInputQueueSize(uint32_t bytes) {
    if (impl_)
        impl_->inputFullThreshold = bytes / 10 * 8;  // 80 %, counted in whole tenths
}

void SerialPort::Purge(PurgeTarget target) {
    if (!impl_)
        return;
    const int fd = impl_->fd.Get();
    // A pseudo-terminal has no transmitter to clear: flushing its output would only discard
    // what the peer has not read yet, blocks already reported as sent.
    const bool rx = target != PurgeTarget::Output;
    const bool tx = target != PurgeTarget::Input && !impl_->isPseudoTerminal;
    // A flush fails only on a device that is gone, which the reader reports on its own.
    if (rx && tx) {
        tcflush(fd, TCIOFLUSH);
    } else if (rx) {
        tcflush(fd, TCIFLUSH);
    } else if (tx) {
        tcflush(fd, TCOFLUSH);
    }
}

bool SerialPort::Control(LineControl action) {
    if (!impl_)
        return false;
    const int fd = impl_->fd.Get();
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
    if (!impl_->hasModemLines)
        return true;  // nothing to switch on a pseudo-terminal
    const bool set = action == LineControl::SetRts || action == LineControl::SetDtr;
    return ioctl(fd, set ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

ModemLines SerialPort::ModemStatus() const {
    int bits = 0;
    if (!HasModemLines() || ioctl(impl_->fd.Get(), TIOCMGET, &bits) != 0)
        return {};
    return ModemLinesOf(bits);
}

IoResult SerialPort::Read(uint8_t* buffer, std::size_t size, const ReadTimeouts& timeouts,
                          const WakeEvent& close, std::size_t& got,
                          const std::function<void()>* idle, int idleMs) {
    got = 0;
    if (!impl_)
        return IoResult::Failed;
    const int fd = impl_->fd.Get();
    ReadClock clock(timeouts, size, Clock::now());
    for (;;) {
        // Checked before the wait too: bytes that keep coming never let the wait time out.
        if (got > 0 && clock.Due(Clock::now()))
            return IoResult::Done;
        const bool watching = got == 0 && idle != nullptr && idleMs > 0;
        short events = 0;
        bool closed = false;
        const int r = WaitPort(fd, POLLIN, close, clock.WaitMs(watching, idleMs, Clock::now()),
                               events, closed);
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
        const ssize_t n = ::read(fd, buffer + got, size - got);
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
    if (!impl_)
        return IoResult::Failed;
    const int fd = impl_->fd.Get();
    while (written < count) {
        const ssize_t n = ::write(fd, bytes + written, count - written);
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
    if (!impl_)
        return IoResult::Failed;
    short events = 0;
    bool closed = false;
    const int r = WaitPort(impl_->fd.Get(), POLLOUT, close, timeoutMs, events, closed);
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

bool SerialPort::WritesEndAtOnce() const {
    return true;  // non-blocking writes: what the port does not take now is not written
}

std::size_t SerialPort::OutputQueued() const {
    if (!impl_ || impl_->isPseudoTerminal)
        return 0;  // nothing of its own to tell, and asked for every block sent
    int queued = 0;
    if (ioctl(impl_->fd.Get(), TIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

LineWatch SerialPort::Watching() const {
    // Whether the driver can wait (TIOCMIWAIT) shows only when asked: WaitLineChange says so.
    return HasModemLines() ? LineWatch{LineWatchKind::Wait, 0} : LineWatch{};
}

LineWait SerialPort::WaitLineChange(const WakeEvent& close) {
    if (!impl_)
        return LineWait::Failed;
    constexpr int Lines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;
    const int fd = impl_->fd.Get();
    for (;;) {
        if (close.IsSignalled())
            return LineWait::Stopped;
        int result = 0;
        int error = 0;
        if (!impl_->lineWait.Run([fd] { return ioctl(fd, TIOCMIWAIT, Lines); }, result, error))
            return LineWait::Stopped;
        if (result == 0)
            return LineWait::Changed;
        switch (error) {
            case EINTR:
                continue;  // a signal of someone else's
            case ENOTTY:
            case EINVAL:
                return LineWait::Unsupported;
            default:
                return LineWait::Failed;  // EIO once the adapter is unplugged
        }
    }
}

void SerialPort::CancelLineWait() {
    if (impl_)
        impl_->lineWait.Cancel();
}

LineEvents SerialPort::PollLineEvents(LineErrors& errors, bool eventCharSeen) {
    errors = {};
    LineEvents events = eventCharSeen ? LineEvents(LineEvent::EventChar) : LineEvents();
    if (!HasModemLines())
        return events;
    Impl& port = *impl_;
    const ModemLines modem = ModemStatus();
    events |= ModemLineEvents(modem ^ port.lastModem);
    port.lastModem = modem;

    // Counters catch pulses and errors shorter than the polling period.
    serial_icounter_struct counters{};
    if (ioctl(port.fd.Get(), TIOCGICOUNT, &counters) == 0) {
        if (port.haveCounters)
            events |= CounterEvents(port.lastCounters, counters, errors);
        port.lastCounters = counters;
        port.haveCounters = true;
    }

    int pending = 0;
    if (ioctl(port.fd.Get(), TIOCOUTQ, &pending) == 0) {
        if (pending == 0 && port.outputPending)
            events |= LineEvent::TxEmpty;
        port.outputPending = pending > 0;
    }
    int queued = 0;
    if (port.inputFullThreshold > 0 && ioctl(port.fd.Get(), FIONREAD, &queued) == 0) {
        const bool full = static_cast<uint32_t>(queued) >= port.inputFullThreshold;
        if (full && !port.inputFullReported)
            events |= LineEvent::InputAlmostFull;
        port.inputFullReported = full;
    }
    return events;
}

}  // namespace dln7w
