// Before windows.h, whose EV_*, MS_* and CE_* macros carry the same values as these names.
#include "platform/SerialPort.h"
#include "platform/WakeEvent.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/LineSettingsDcb.h"
#include "platform/Win32Support.h"

namespace dln7w {

namespace {

using Clock = std::chrono::steady_clock;

// How often a pending read looks whether bytes wait in the input queue while it does not
// complete: Wine (8.0, on a pseudo-terminal) leaves a pending read waiting when bytes come.
constexpr DWORD StalledReadCheckMs = 10;

// What a failed read or write says about the device. Unplugged adapters answer with any of
// these, depending on the driver.
bool IsLostError(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
        case ERROR_INVALID_HANDLE:
        case ERROR_IO_DEVICE:
        case ERROR_BROKEN_PIPE:
        case ERROR_HANDLE_EOF:
            return true;
        default:
            return false;
    }
}

long MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<long>(left.count());
}

HANDLE CloseHandleOf(const WakeEvent& close) {
    return static_cast<HANDLE>(close.Handle());
}

}  // namespace

// The port's handle (owned by the descriptor) and the state of overlapped reads and writes.
// Thread safety: the read members belong to the reader; the write members are guarded by
// writeLock, since the owner thread asks OutputQueued while the writer waits; lineErrors
// gathers what every ClearCommError call saw, for the line-event watch.
struct SerialPort::Overlapped {
    HANDLE port = INVALID_HANDLE_VALUE;
    UniqueHandle readDone;
    OVERLAPPED read{};
    DWORD readInterval = MAXDWORD;  // the interval the driver has; MAXDWORD before the first read

    std::mutex writeLock;
    UniqueHandle writeDone;
    OVERLAPPED write{};
    std::vector<uint8_t> writing;  // the bytes of the write in flight, kept until it completes
    bool writePending = false;

    std::atomic<uint32_t> lineErrors{0};

    // Waits for the pending read, the close event or `waitMs` (negative: no limit). Returns
    // as WaitForMultipleObjects does; WAIT_IO_COMPLETION stands for a read that stalls with
    // bytes queued, which the caller cancels and issues again (it then completes at once).
    DWORD AwaitRead(const WakeEvent& close, long waitMs) {
        const HANDLE handles[2] = {CloseHandleOf(close), readDone.Get()};
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
        for (;;) {
            const long left = waitMs < 0 ? -1 : MsLeft(deadline);
            const DWORD slice = left < 0 ? StalledReadCheckMs
                                         : std::min(static_cast<DWORD>(left), StalledReadCheckMs);
            const DWORD w = WaitForMultipleObjects(2, handles, FALSE, slice);
            if (w != WAIT_TIMEOUT)
                return w;
            if (left >= 0 && static_cast<DWORD>(left) <= slice)
                return WAIT_TIMEOUT;
            COMSTAT status{};
            if (Status(status) && status.cbInQue > 0)
                return WAIT_IO_COMPLETION;
        }
    }

    // Queue sizes from ClearCommError; false when the port does not answer.
    bool Status(COMSTAT& status) {
        DWORD errors = 0;
        status = {};
        if (!ClearCommError(port, &errors, &status))
            return false;
        lineErrors.fetch_or(errors, std::memory_order_relaxed);
        return true;
    }

    // Ends the write in flight if it has completed; the result of that write. Under writeLock.
    IoResult FinishWrite(bool wait) {
        if (!writePending)
            return IoResult::Done;
        DWORD n = 0;
        if (GetOverlappedResult(port, &write, &n, wait ? TRUE : FALSE)) {
            writePending = false;
            return IoResult::Done;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return IoResult::Done;  // still under way
        writePending = false;
        // A purge aborts the write: the bytes were discarded on purpose.
        if (error == ERROR_OPERATION_ABORTED)
            return IoResult::Done;
        return IsLostError(error) ? IoResult::DeviceLost : IoResult::Failed;
    }
};

uint32_t ModemStatusEvents(uint32_t status) {
    constexpr std::pair<uint32_t, uint32_t> Lines[] = {
        {MS_CTS_ON, EV_CTS}, {MS_DSR_ON, EV_DSR}, {MS_RING_ON, EV_RING}, {MS_RLSD_ON, EV_RLSD}};
    uint32_t mask = 0;
    for (const auto& [bit, event] : Lines) {
        if (status & bit)
            mask |= event;
    }
    return mask;
}

SerialPort::SerialPort(UniqueFd fd) : fd_(std::move(fd)) {
    auto io = std::make_shared<Overlapped>();
    io->port = reinterpret_cast<HANDLE>(_get_osfhandle(fd_.Get()));
    // Manual reset, as overlapped I/O wants; each ReadFile and WriteFile clears its own.
    io->readDone.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    io->writeDone.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!io->readDone.Valid() || !io->writeDone.Valid()) {
        fd_.Reset();
        return;
    }
    io->read.hEvent = io->readDone.Get();
    io->write.hEvent = io->writeDone.Get();
    DWORD modem = 0;
    // A port whose driver knows no modem lines (ERROR_NOT_SUPPORTED) simply has none.
    hasModemLines_ = GetCommModemStatus(io->port, &modem) != 0;
    isPseudoTerminal_ = false;
    overlapped_ = std::move(io);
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
        overlapped_ = std::move(other.overlapped_);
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
    SerialPort port(std::move(fd));
    if (!port.IsOpen())
        failure = {DeviceError::Failed, static_cast<int>(GetLastError())};
    return port;
}

void SerialPort::Close() {
    if (overlapped_ && fd_.Valid()) {
        // A write still in flight owns its buffer until the system lets go of it.
        std::lock_guard lock(overlapped_->writeLock);
        if (overlapped_->writePending) {
            CancelIoEx(overlapped_->port, &overlapped_->write);
            overlapped_->FinishWrite(true);
        }
    }
    fd_.Reset();
    overlapped_.reset();
}

bool SerialPort::ReadSettings(LineSettings& settings) const {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!overlapped_ || !GetCommState(overlapped_->port, &dcb))
        return false;
    settings = FromDcb(dcb, settings);
    return true;
}

DeviceFailure SerialPort::ApplySettings(const LineSettings& settings) {
    if (!overlapped_)
        return {DeviceError::Rejected, 0};
    const HANDLE port = overlapped_->port;
    DCB current{};
    current.DCBlength = sizeof current;
    if (!GetCommState(port, &current))
        return {DeviceError::Rejected, static_cast<int>(GetLastError())};
    const DcbSettings wanted = ToDcb(settings, current);
    if (!wanted.Valid)
        return {DeviceError::Rejected, 0};
    DCB dcb = wanted.Dcb;
    if (!SetCommState(port, &dcb))
        return {DeviceError::Rejected, static_cast<int>(GetLastError())};
    DCB back{};
    back.DCBlength = sizeof back;
    if (!GetCommState(port, &back))
        return {DeviceError::Rejected, static_cast<int>(GetLastError())};
    // Some drivers accept a block and keep what they can do: what matters is read back.
    const DCB& w = wanted.Dcb;
    if (back.BaudRate != w.BaudRate || back.ByteSize != w.ByteSize || back.Parity != w.Parity ||
        back.StopBits != w.StopBits || back.fOutX != w.fOutX || back.fInX != w.fInX) {
        return {DeviceError::Rejected, 0};
    }
    return {};
}

void SerialPort::SetInputQueueSize(uint32_t bytes) {
    watch_.rx80Threshold = bytes / 10 * 8;  // 80 %, counted in whole tenths
    // A recommendation the driver may round or ignore.
    if (overlapped_ && bytes > 0)
        SetupComm(overlapped_->port, bytes, bytes);
}

void SerialPort::Purge(PurgeTarget target) {
    if (!overlapped_)
        return;
    // Input: what is queued, never the reader's read in flight (that is the close event's
    // job). Output: what is queued and the write in flight, whose bytes count as unsent.
    DWORD flags = 0;
    if (target != PurgeTarget::Output)
        flags |= PURGE_RXCLEAR;
    if (target != PurgeTarget::Input)
        flags |= PURGE_TXABORT | PURGE_TXCLEAR;
    PurgeComm(overlapped_->port, flags);  // fails only on a device that is gone
}

bool SerialPort::Control(LineControl action) {
    if (!overlapped_)
        return false;
    DWORD function = 0;
    bool modemLine = false;
    switch (action) {
        case LineControl::SetXoff:
            function = SETXOFF;
            break;
        case LineControl::SetXon:
            function = SETXON;
            break;
        case LineControl::SetBreak:
            function = SETBREAK;
            break;
        case LineControl::ClearBreak:
            function = CLRBREAK;
            break;
        case LineControl::SetRts:
            function = SETRTS;
            modemLine = true;
            break;
        case LineControl::ClearRts:
            function = CLRRTS;
            modemLine = true;
            break;
        case LineControl::SetDtr:
            function = SETDTR;
            modemLine = true;
            break;
        case LineControl::ClearDtr:
            function = CLRDTR;
            modemLine = true;
            break;
        default:
            return false;  // a value outside the enumeration
    }
    if (EscapeCommFunction(overlapped_->port, function))
        return true;
    // A port without modem lines has nothing to switch: not a failure.
    return modemLine && (!hasModemLines_ || GetLastError() == ERROR_NOT_SUPPORTED);
}

uint32_t SerialPort::ModemStatus() const {
    DWORD status = 0;
    if (!hasModemLines_ || !overlapped_ || !GetCommModemStatus(overlapped_->port, &status))
        return 0;
    return status & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON);
}

IoResult SerialPort::Read(uint8_t* buffer, std::size_t size, const ReadTimeouts& timeouts,
                          const WakeEvent& close, std::size_t& got,
                          const std::function<void()>* idle, int idleMs) {
    got = 0;
    if (!overlapped_)
        return IoResult::Failed;
    Overlapped& io = *overlapped_;
    // The driver ends a read once the line has been quiet for the interval after a byte; the
    // total limit is this loop's own (it cancels the read). A read waiting for any byte
    // (MAXDWORD, MAXDWORD, n) would suit as well, but Wine ends such a read only when its
    // buffer is full.
    if (io.readInterval != timeouts.IntervalMs) {
        COMMTIMEOUTS driver{timeouts.IntervalMs, 0, 0, 0, 0};
        if (SetCommTimeouts(io.port, &driver))
            io.readInterval = timeouts.IntervalMs;
    }
    const uint64_t totalMs = uint64_t{timeouts.PerByteMs} * size + timeouts.ConstantMs;
    const bool hasTotal = totalMs != 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(hasTotal ? totalMs : 0);
    for (;;) {
        // Reads that complete at once never wait, so the close event is looked at here too.
        if (close.IsSignalled())
            return IoResult::Closed;
        long wait = -1;
        if (hasTotal)
            wait = MsLeft(deadline);
        if (got > 0 && timeouts.IntervalMs != 0) {
            const long interval = static_cast<long>(timeouts.IntervalMs);
            wait = wait < 0 ? interval : std::min(wait, interval);
        }
        const bool watching = got == 0 && idle != nullptr && idleMs > 0;
        if (watching)
            wait = wait < 0 ? idleMs : std::min<long>(wait, idleMs);

        DWORD n = 0;
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>(size - got, MAXDWORD));
        bool finished = ReadFile(io.port, buffer + got, room, nullptr, &io.read) != 0;
        DWORD error = finished ? ERROR_SUCCESS : GetLastError();
        bool closed = false;
        bool timedOut = false;
        if (!finished && error == ERROR_IO_PENDING) {
            const DWORD w = io.AwaitRead(close, wait);
            closed = w == WAIT_OBJECT_0;
            timedOut = w == WAIT_TIMEOUT;
            if (w != WAIT_OBJECT_0 + 1)
                CancelIoEx(io.port, &io.read);  // closed, timed out, stalled or failed: end it
        }
        // The read is over after this, one way or another; its bytes are kept either way.
        finished = GetOverlappedResult(io.port, &io.read, &n, TRUE) != 0;
        error = finished ? ERROR_SUCCESS : GetLastError();
        got += n;
        if (closed)
            return IoResult::Closed;
        if (!finished && error != ERROR_OPERATION_ABORTED) {
            // Hand over what came before the device went away; the next read reports the loss.
            if (got > 0)
                return IoResult::Done;
            return IsLostError(error) ? IoResult::DeviceLost : IoResult::Failed;
        }
        if (got == size)
            return IoResult::Done;
        if (n > 0)
            continue;  // more may follow within the interval
        if (timedOut) {
            if (watching && (!hasTotal || MsLeft(deadline) > 0)) {
                (*idle)();
                continue;
            }
            return IoResult::Done;  // quiet for the interval, or the total time-out ran out
        }
        if (hasTotal && MsLeft(deadline) == 0)
            return IoResult::Done;
        // The driver's own limit passed with nothing: listen on.
    }
}

IoResult SerialPort::WriteSome(const uint8_t* bytes, std::size_t count, std::size_t& written) {
    written = 0;
    if (!overlapped_)
        return IoResult::Failed;
    Overlapped& io = *overlapped_;
    std::lock_guard lock(io.writeLock);
    const IoResult before = io.FinishWrite(false);
    if (before != IoResult::Done)
        return before;
    if (io.writePending || count == 0)
        return IoResult::Done;  // the port takes more once the write in flight is done
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
    io.writing.assign(bytes, bytes + chunk);
    if (WriteFile(io.port, io.writing.data(), chunk, nullptr, &io.write)) {
        DWORD n = 0;
        GetOverlappedResult(io.port, &io.write, &n, FALSE);
        written = n;
        return IoResult::Done;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
        // The bytes are the driver's now; they count as queued until the write completes.
        io.writePending = true;
        written = chunk;
        return IoResult::Done;
    }
    return IsLostError(error) ? IoResult::DeviceLost : IoResult::Failed;
}

IoResult SerialPort::WaitWritable(const WakeEvent& close, int timeoutMs) {
    if (!overlapped_)
        return IoResult::Failed;
    Overlapped& io = *overlapped_;
    {
        std::lock_guard lock(io.writeLock);
        if (!io.writePending)
            return IoResult::Done;
    }
    const HANDLE handles[2] = {CloseHandleOf(close), io.writeDone.Get()};
    const DWORD w = WaitForMultipleObjects(
        2, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (w == WAIT_OBJECT_0)
        return IoResult::Closed;
    if (w == WAIT_FAILED)
        return IoResult::Failed;
    std::lock_guard lock(io.writeLock);
    return io.FinishWrite(false);
}

std::size_t SerialPort::OutputQueued() const {
    if (!overlapped_)
        return 0;
    Overlapped& io = *overlapped_;
    std::lock_guard lock(io.writeLock);
    [[maybe_unused]] const IoResult r = io.FinishWrite(false);  // the writer reports failures
    COMSTAT status{};
    const std::size_t queued = io.Status(status) ? status.cbOutQue : 0;
    // Until the write in flight completes, some of it is still ours to confirm.
    return io.writePending ? std::max<std::size_t>(queued, 1) : queued;
}

uint32_t SerialPort::PollLineEvents(uint32_t& errors, bool eventCharSeen) {
    errors = 0;
    uint32_t mask = eventCharSeen ? EV_RXFLAG : 0;
    if (!hasModemLines_ || !overlapped_)
        return mask;
    Overlapped& io = *overlapped_;
    const uint32_t modem = ModemStatus();
    mask |= ModemStatusEvents(modem ^ watch_.lastModem);
    watch_.lastModem = modem;

    // Polled, not waited for: changes shorter than the polling period can be missed.
    COMSTAT status{};
    const bool known = io.Status(status);
    const uint32_t seen = io.lineErrors.exchange(0, std::memory_order_relaxed);
    if (seen & CE_BREAK)
        mask |= EV_BREAK;
    errors = seen & (CE_FRAME | CE_RXPARITY | CE_OVERRUN | CE_RXOVER);
    if (errors != 0)
        mask |= EV_ERR;
    if (known) {
        std::lock_guard lock(io.writeLock);
        const bool pending = status.cbOutQue > 0 || io.writePending;
        if (!pending && watch_.outputPending)
            mask |= EV_TXEMPTY;
        watch_.outputPending = pending;
    }
    if (known && watch_.rx80Threshold > 0) {
        const bool full = status.cbInQue >= watch_.rx80Threshold;
        if (full && !watch_.rx80Reported)
            mask |= EV_RX80FULL;
        watch_.rx80Reported = full;
    }
    return mask;
}

}  // namespace dln7w
