#include "platform/SerialPort.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Handles_win.h"
#include "platform/LineEvents_win.h"
#include "platform/LineSettingsDcb_win.h"
#include "platform/Overlapped_win.h"
#include "platform/Support_win.h"
#include "platform/WakeEvent.h"

namespace dln7w {

namespace {

using Clock = std::chrono::steady_clock;

// How often a pending read looks whether bytes wait in the input queue while it does not
// complete: Wine (8.0, on a pseudo-terminal) leaves a pending read waiting when bytes come.
constexpr DWORD StalledReadCheckMs = 10;

// A write may take this long a byte before the driver ends it short (or, with some drivers,
// with a time-out error), so that a line that stopped taking bytes never holds a write for long.
constexpr DWORD WriteMsPerByte = 1;

// The driver's time-outs from the moment the port is open: a read ends once the line has
// been quiet for a millisecond after a byte (the read loop keeps its total limit itself), and a
// write ends after WriteMsPerByte a byte. The reader sets the interval it asks for again when it
// differs.
constexpr COMMTIMEOUTS OpenTimeouts{1, 0, 0, WriteMsPerByte, 0};

// A read that waits for the first byte goes on gathering, inside the driver, the burst that
// follows, unseen by the loop until the driver ends it: it is cut into pieces of this share of
// the burst limit, so that a burst is handed over within 1.25 times the limit however it goes on.
constexpr uint32_t FirstByteSlicesPerBurst = 4;

long MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<long>(left.count());
}

}  // namespace

// The port's handle, the state of overlapped reads and writes, and what the line-event watch
// remembers between two polls.
// Thread safety: the read members belong to the reader; the write members are guarded by
// writeLock, since the owner thread asks OutputQueued and the reader looks whether a write is
// under way; lineErrors gathers what every ClearCommError call saw, for the line-event watch;
// givenUp is set by whichever side gives up on an operation and read by both.
struct SerialPort::Impl {
    explicit Impl(UniqueHandle handle) : owned(std::move(handle)), port(owned.Get()) {}
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    UniqueHandle owned;
    HANDLE port;
    bool hasModemLines = false;
    bool timeoutsSet = false;  // OpenTimeouts took; the reader's interval is then readInterval
    DWORD readInterval = OpenTimeouts.ReadIntervalTimeout;
    // An operation whose cancel never completed was given up: the port is of no more use.
    std::atomic<bool> givenUp{false};

    // The read under way reads into its own buffer, which outlives the read if need be.
    std::unique_ptr<Overlapped> read = std::make_unique<Overlapped>();
    IoOperation reads;

    std::mutex writeLock;
    std::unique_ptr<Overlapped> write = std::make_unique<Overlapped>();  // holds the bytes
    IoOperation writes;

    std::atomic<DWORD> lineErrors{0};
    ModemLines lastModem;
    bool outputPending = false;
    bool inputFullReported = false;
    uint32_t inputFullThreshold = 0;

    // Ends a write still under way: the bytes it wrote before it was cancelled.
    std::size_t CancelWrite() {
        std::lock_guard lock(writeLock);
        if (!writes.InFlight())
            return 0;
        if (!CancelAndWait(port, *write)) {
            GiveUp(writes, write);
            return 0;
        }
        const IoStep step = EndOverlapped(port, writes, *write, true);
        return step.Action == IoAction::Take ? step.Bytes : 0;
    }

    // The operation on `io` did not end when cancelled: it is left to the driver, kept alive
    // until the system ends it, and the port counts as failed.
    IoStep GiveUp(IoOperation& ops, std::unique_ptr<Overlapped>& io) {
        givenUp.store(true, std::memory_order_relaxed);
        AbandonedOperations::Keep(std::move(io));
        io = std::make_unique<Overlapped>();  // no other operation uses the one given up
        return ops.Abandoned();
    }

    // The driver's time-outs with the read interval asked for; false when the port refuses.
    bool SetTimeouts(DWORD interval) {
        COMMTIMEOUTS t = OpenTimeouts;
        t.ReadIntervalTimeout = interval;
        if (!SetCommTimeouts(port, &t))
            return false;
        timeoutsSet = true;
        readInterval = interval;
        return true;
    }

    IoStep StartRead(DWORD room) {
        Overlapped& io = *read;
        if (io.buffer.size() < room)
            io.buffer.resize(room);
        return StartOverlapped(port, reads, io, room, [&] {
            return ReadFile(port, io.buffer.data(), room, nullptr, &io.op) != 0;
        });
    }

    IoStep StartWrite(const uint8_t* bytes, std::size_t count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
        Overlapped& io = *write;
        return StartOverlapped(port, writes, io, chunk, [&] {
            io.buffer.assign(bytes, bytes + chunk);
            return WriteFile(port, io.buffer.data(), chunk, nullptr, &io.op) != 0;
        });
    }

    // One read of up to `room` bytes: issued, waited for while it is under way (and cancelled
    // when the wait ends otherwise), then ended, its bytes copied to `into`. `w` tells how the
    // wait ended; a read over at once counts as completed.
    IoStep ReadOnce(uint8_t* into, DWORD room, const WakeEvent& close, long waitMs, DWORD& w) {
        w = WAIT_OBJECT_0 + 1;
        IoStep step = StartRead(room);
        if (step.Action == IoAction::Wait) {
            w = AwaitRead(close, waitMs);
            // Closed, timed out, stalled or failed: end it.
            if (w != WAIT_OBJECT_0 + 1 && !CancelAndWait(port, *read))
                return GiveUp(reads, read);
            step = EndOverlapped(port, reads, *read, true);  // its bytes are kept either way
        }
        if (step.Action == IoAction::Take && step.Bytes > 0)
            std::copy_n(read->buffer.data(), step.Bytes, into);
        return step;
    }

    // Waits for the pending read, the close event or `waitMs` (negative: no limit). Returns
    // as WaitForMultipleObjects does; WAIT_IO_COMPLETION stands for a read that stalls with
    // bytes queued, which the caller cancels and issues again (it then completes at once).
    DWORD AwaitRead(const WakeEvent& close, long waitMs) {
        const HANDLE handles[2] = {WaitHandleOf(close), read->done.Get()};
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

    // Queue sizes from ClearCommError, which also ends a driver's refusal after a line error;
    // false when the port does not answer. Line errors are kept for the line-event watch, which
    // only a port with modem lines has.
    bool Status(COMSTAT& status) {
        DWORD errors = 0;
        status = {};
        if (!ClearCommError(port, &errors, &status))
            return false;
        if (hasModemLines)
            lineErrors.fetch_or(errors, std::memory_order_relaxed);
        return true;
    }
};

SerialPort::Impl::~Impl() {
    // A write still under way owns its buffer until the system lets go of it.
    CancelWrite();
    if (reads.InFlight() && !CancelAndWait(port, *read))
        GiveUp(reads, read);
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
    // Operations given up on earlier that the system has ended since are freed now.
    AbandonedOperations::Sweep();
    auto io = std::make_unique<Impl>(std::move(device.Native()->port));
    if (!io->read->Valid() || !io->write->Valid()) {
        failure = {DeviceError::Failed, static_cast<int>(GetLastError())};
        return SerialPort();
    }
    DWORD modem = 0;
    // A port whose driver knows no modem lines (ERROR_NOT_SUPPORTED) simply has none.
    io->hasModemLines = GetCommModemStatus(io->port, &modem) != 0;
    // Set before any read or write can start; a refusal here leaves the reader to try again.
    io->SetTimeouts(OpenTimeouts.ReadIntervalTimeout);
    return SerialPort(std::move(io));
}

void SerialPort::Close() {
    impl_.reset();
}

bool SerialPort::HasModemLines() const {
    return impl_ && impl_->hasModemLines;
}

bool SerialPort::ReadSettings(LineSettings& settings) const {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!impl_ || !GetCommState(impl_->port, &dcb))
        return false;
    settings = FromDcb(dcb, settings);
    return true;
}

DeviceFailure SerialPort::ApplySettings(const LineSettings& settings) {
    if (!impl_)
        return {DeviceError::Rejected, 0};
    const HANDLE port = impl_->port;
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
    if (!impl_)
        return;
    impl_->inputFullThreshold = bytes / 10 * 8;  // 80 %, counted in whole tenths
    // A recommendation the driver may round or ignore.
    if (bytes > 0)
        SetupComm(impl_->port, bytes, bytes);
}

void SerialPort::Purge(PurgeTarget target) {
    if (!impl_)
        return;
    // Input: what is queued, never the reader's read in flight (that is the close event's
    // job). Output: what is queued and the write in flight, whose bytes count as unsent.
    DWORD flags = 0;
    if (target != PurgeTarget::Output)
        flags |= PURGE_RXCLEAR;
    if (target != PurgeTarget::Input)
        flags |= PURGE_TXABORT | PURGE_TXCLEAR;
    PurgeComm(impl_->port, flags);  // fails only on a device that is gone
}

bool SerialPort::Control(LineControl action) {
    struct Escape {
        LineControl action;
        DWORD function;
        bool modemLine;
    };
    static constexpr Escape Escapes[] = {
        {LineControl::SetXoff, SETXOFF, false},   {LineControl::SetXon, SETXON, false},
        {LineControl::SetBreak, SETBREAK, false}, {LineControl::ClearBreak, CLRBREAK, false},
        {LineControl::SetRts, SETRTS, true},      {LineControl::ClearRts, CLRRTS, true},
        {LineControl::SetDtr, SETDTR, true},      {LineControl::ClearDtr, CLRDTR, true},
    };
    const auto* e = std::find_if(std::begin(Escapes), std::end(Escapes),
                                 [action](const Escape& x) { return x.action == action; });
    if (!impl_ || e == std::end(Escapes))
        return false;  // closed, or a value outside the enumeration
    if (EscapeCommFunction(impl_->port, e->function))
        return true;
    // A port whose driver has no modem lines has nothing to switch: not a failure. Any other
    // refusal is one, whatever the modem status said at the open.
    return e->modemLine && GetLastError() == ERROR_NOT_SUPPORTED;
}

ModemLines SerialPort::ModemStatus() const {
    DWORD status = 0;
    if (!HasModemLines() || !GetCommModemStatus(impl_->port, &status))
        return {};
    return ModemLinesOf(status);
}

IoResult SerialPort::Read(uint8_t* buffer, std::size_t size, const ReadTimeouts& timeouts,
                          const WakeEvent& close, std::size_t& got,
                          const std::function<void()>* idle, int idleMs) {
    got = 0;
    if (!impl_)
        return IoResult::Failed;
    Impl& io = *impl_;
    if (io.givenUp.load(std::memory_order_relaxed))
        return IoResult::Failed;
    // The driver ends a read once the line has been quiet for the interval after a byte; the
    // other limits are this loop's own (it cancels the read). A read waiting for any byte
    // (MAXDWORD, MAXDWORD, n) would suit as well, but Wine ends such a read only when its
    // buffer is full.
    if (!io.timeoutsSet || io.readInterval != timeouts.IntervalMs)
        io.SetTimeouts(timeouts.IntervalMs);
    ReadClock clock(timeouts, size, Clock::now());
    for (;;) {
        // Reads that complete at once never wait, so the close event is looked at here too.
        if (close.IsSignalled())
            return IoResult::Closed;
        if (got > 0 && clock.Due(Clock::now()))
            return IoResult::Done;
        const bool watching = got == 0 && idle != nullptr && idleMs > 0;
        long wait = clock.WaitMs(watching, idleMs, Clock::now());
        const long slice = static_cast<long>(timeouts.BurstMs / FirstByteSlicesPerBurst);
        if (got == 0 && slice > 0)
            wait = wait < 0 ? slice : std::min(wait, slice);
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>(size - got, MAXDWORD));
        DWORD w = 0;
        const IoStep step = io.ReadOnce(buffer + got, room, close, wait, w);
        if (step.Action == IoAction::Take && step.Bytes > 0) {
            got += step.Bytes;
            clock.Received(Clock::now());
        }
        if (w == WAIT_OBJECT_0)
            return IoResult::Closed;
        if (w == WAIT_FAILED || io.givenUp.load(std::memory_order_relaxed))
            return got > 0 ? IoResult::Done : IoResult::Failed;
        if (step.Action == IoAction::Retry) {
            COMSTAT status{};
            io.Status(status);  // a driver that refuses after a line error does until it is read
            continue;
        }
        if (step.Action != IoAction::Take) {
            // Hand over what came before the device went away; the next read reports the loss.
            if (got > 0)
                return IoResult::Done;
            return step.Action == IoAction::ReportLost ? IoResult::DeviceLost : IoResult::Failed;
        }
        if (got == size)
            return IoResult::Done;
        if (step.Bytes > 0)
            continue;  // more may follow within the interval
        if (w == WAIT_TIMEOUT && got == 0 && !clock.TotalDue(Clock::now())) {
            if (watching)
                (*idle)();
            continue;  // nothing yet: listen on
        }
        if (w == WAIT_TIMEOUT || clock.TotalDue(Clock::now()))
            return IoResult::Done;  // quiet for the interval, or a time limit ran out
        // The driver's own limit passed with nothing: listen on.
    }
}

IoResult SerialPort::WriteSome(const uint8_t* bytes, std::size_t count, std::size_t& written) {
    written = 0;
    if (!impl_)
        return IoResult::Failed;
    Impl& io = *impl_;
    std::lock_guard lock(io.writeLock);
    if (io.givenUp.load(std::memory_order_relaxed))
        return IoResult::Failed;
    IoStep step;
    if (io.writes.InFlight())
        step = EndOverlapped(io.port, io.writes, *io.write, false);  // the first bytes given again
    else if (count == 0)
        return IoResult::Done;
    else
        step = io.StartWrite(bytes, count);
    switch (step.Action) {
        case IoAction::Take:
            written = step.Bytes;  // a short write: the caller goes on with the rest
            return IoResult::Done;
        case IoAction::Wait:
            return IoResult::Done;  // counted once it ends
        case IoAction::Retry: {
            COMSTAT status{};
            io.Status(status);  // a driver that refuses after a line error does until it is read
            return IoResult::Done;
        }
        case IoAction::ReportLost:
            return IoResult::DeviceLost;
        case IoAction::ReportFailure:
            break;
    }
    return IoResult::Failed;
}

IoResult SerialPort::WaitWritable(const WakeEvent& close, int timeoutMs) {
    if (!impl_)
        return IoResult::Failed;
    Impl& io = *impl_;
    HANDLE done = nullptr;
    {
        std::lock_guard lock(io.writeLock);
        if (!io.writes.InFlight())
            return IoResult::Done;
        done = io.write->done.Get();
    }
    // Only the writer issues writes, so the one seen under way is the one waited for; the next
    // WriteSome counts it.
    const HANDLE handles[2] = {WaitHandleOf(close), done};
    const DWORD w = WaitForMultipleObjects(
        2, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (w == WAIT_OBJECT_0)
        return IoResult::Closed;
    if (w == WAIT_FAILED)
        return IoResult::Failed;
    return IoResult::Done;
}

std::size_t SerialPort::CancelWrite() {
    return impl_ ? impl_->CancelWrite() : 0;
}

bool SerialPort::WritesEndAtOnce() const {
    // An overlapped write belongs to the thread that issued it and ends with that thread.
    return false;
}

std::size_t SerialPort::OutputQueued() const {
    if (!impl_)
        return 0;
    Impl& io = *impl_;
    std::lock_guard lock(io.writeLock);
    COMSTAT status{};
    if (!io.Status(status))
        return 0;
    // The system's driver counts the bytes of the write under way as queued too; they are
    // not counted as written until it ends.
    const std::size_t underWay = io.writes.InFlight() ? io.writes.Asked() : 0;
    return status.cbOutQue > underWay ? status.cbOutQue - underWay : 0;
}

LineWatch SerialPort::Watching() const {
    constexpr int PollMs = 5;
    return HasModemLines() ? LineWatch{LineWatchKind::Poll, PollMs} : LineWatch{};
}

LineWait SerialPort::WaitLineChange(const WakeEvent& /*close*/) {
    return LineWait::Unsupported;  // watched by polling (Watching)
}

void SerialPort::CancelLineWait() {}

LineEvents SerialPort::PollLineEvents(LineErrors& errors, bool eventCharSeen) {
    errors = {};
    LineEvents events = eventCharSeen ? LineEvents(LineEvent::EventChar) : LineEvents();
    if (!HasModemLines())
        return events;
    Impl& io = *impl_;
    const ModemLines modem = ModemStatus();
    events |= ModemLineEvents(modem ^ io.lastModem);
    io.lastModem = modem;

    // Polled, not waited for: changes shorter than the polling period can be missed.
    COMSTAT status{};
    const bool known = io.Status(status);
    events |= CommErrorEvents(io.lineErrors.exchange(0, std::memory_order_relaxed), errors);
    if (known) {
        std::lock_guard lock(io.writeLock);
        const bool pending = status.cbOutQue > 0 || io.writes.InFlight();
        if (!pending && io.outputPending)
            events |= LineEvent::TxEmpty;
        io.outputPending = pending;
    }
    if (known && io.inputFullThreshold > 0) {
        const bool full = status.cbInQue >= io.inputFullThreshold;
        if (full && !io.inputFullReported)
            events |= LineEvent::InputAlmostFull;
        io.inputFullReported = full;
    }
    return events;
}

}  // namespace dln7w
