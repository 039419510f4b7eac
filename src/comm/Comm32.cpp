/*
 * Opens a serial port, runs one reader and one writer thread on it, and turns what they report
 * into handler calls. Both threads share the port and one close event, so each must be joined
 * before either object goes away. Their reports travel as closures through the owner queue,
 * stamped with the generation of the connection, and a stamp that no longer matches is ignored.
 * Send hands bytes to the writer under a lock, which also covers the moments when the writer is
 * put in place or taken away.
 */
#include "comm/Comm32.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "comm/Workers.h"
#include "platform/CloseEvent.h"
#include "platform/OwnerQueue.h"
#include "platform/PortNames.h"

namespace dln7w {

namespace {

// How long a stop waits for a thread to end by itself before its Terminated flag is set.
constexpr int StopWaitMs = 1000;

// The time-outs set at open: 1 ms between bytes, 1 ms per requested byte plus 5 ms in total.
constexpr CommTimeouts OpenTimeouts{1, 1, 5, 1, 0};

struct DevicePath {
    std::string Path;
    NodeKind Kind = NodeKind::TableNode;
};

// "//./COM5", "\\.\COM5" and "COM5" go through the COM table; an absolute path is used as is.
std::optional<DevicePath> DevicePathFor(const std::string& name) {
    if (const auto com = ComNumberFromPortName(name)) {
        const auto path = DevicePathForCom(*com);
        // A valid COM number without a device path ends here; it is not tried as a file path.
        if (!path)
            return std::nullopt;
        return DevicePath{*path, *com >= FirstVirtualCom ? NodeKind::VirtualPort : NodeKind::TableNode};
    }
    // Names starting with "//./" also begin with a slash, so they are excluded: one that held no
    // COM number must not be opened as a path.
    if (!name.empty() && name[0] == '/' && name.rfind("//./", 0) != 0) {
        // A path into the virtual-port folder gets the rules of a virtual port.
        const bool virtualPort = name.rfind(VirtualPortFolder() + "/", 0) == 0;
        return DevicePath{name, virtualPort ? NodeKind::VirtualPort : NodeKind::TableNode};
    }
    return std::nullopt;
}

}  // namespace

// Stop bit codes 0, 1 and 2 mean 1, 1.5 and 2 bits. For 19200 8N1 a character takes 10 + 80 + 0 +
// 10 = 100 tenths, giving 1920 bytes a second; at 300 baud the result would be 30, so 64 is
// returned.
std::size_t LineBytesPerSecond(const DCB& dcb) {
    // Tenths of a bit per character: 1 start bit, the data bits, parity, and 1, 1.5 or 2 stop.
    const uint32_t stopTenths = dcb.StopBits == 1 ? 15 : dcb.StopBits == 2 ? 20 : 10;
    const uint32_t tenths = 10 + 10u * dcb.ByteSize + (dcb.Parity != 0 ? 10 : 0) + stopTenths;
    // At least a few frames' worth, so that very slow settings still take a block at a time.
    constexpr std::size_t Minimum = 64;
    return std::max<std::size_t>(Minimum, uint64_t{dcb.BaudRate} * 10 / tenths);
}

bool ReceiveBudget::Take(std::size_t count) {
    std::size_t pending = pending_.load();
    do {
        // An empty budget accepts a burst of any size, so one larger than the limit still gets
        // through. With a limit of 100, 20 bytes are refused while 90 are pending, but 150 are
        // taken when none are. A failed exchange reloads pending, and the test is repeated.
        if (pending > 0 && pending + count > limit_) {
            dropped_ += count;
            return false;
        }
    } while (!pending_.compare_exchange_weak(pending, pending + count));
    return true;
}

void NotifyWindow::Post(Notification n, uint64_t generation) {
    // The closure keeps the window alive; its owner may be gone by the time it runs.
    queue_.Post([self = shared_from_this(), n = std::move(n), generation] {
        if (self->owner_ != nullptr)
            self->owner_->HandleNotification(n, generation);
    });
}

TComm32::TComm32(OwnerQueue& owner) : notifyWindow_(std::make_shared<NotifyWindow>(owner, this)) {}

TComm32::~TComm32() {
    // Detaching comes first, so closures still in the queue find no owner instead of a destroyed
    // object.
    notifyWindow_->Detach();
    // Releasing the driver does not close the port, but the threads must not outlive it.
    StopReader();
    StopWriter();
}

// While the port is closed a changed setting just stays in Dcb, and Open applies it.
void TComm32::ApplyState() {
    if (port_.IsOpen())
        port_.SetState(Dcb);
}

void TComm32::SetBaudRate(uint32_t rate) {
    Dcb.BaudRate = rate;
    ApplyState();
    std::lock_guard lock(writerLock_);
    if (Writer)
        Writer->SetLimit(LineBytesPerSecond(Dcb));
}

void TComm32::SetParity(uint8_t parity) {
    Dcb.Parity = parity;
    ApplyState();
}

void TComm32::SetStopBits(uint8_t stopBits) {
    Dcb.StopBits = stopBits;
    ApplyState();
}

void TComm32::SetFlowControl(uint8_t mode) {
    // RTS control per mode; only XON/XOFF sets the two software flow-control bits.
    constexpr uint32_t RtsControl[] = {RtsControlDisable, RtsControlHandshake, RtsControlToggle,
                                       RtsControlDisable};
    constexpr uint32_t XonXoff = DcbOutX | DcbInX;
    // The check also bounds the table index, as the table has one entry per mode from 0 to 3. Old
    // RTS and XON/XOFF bits are cleared before the new ones go in; a higher mode leaves the flags
    // as they were.
    if (mode <= fcXonXoff) {
        Dcb.Flags = (Dcb.Flags & ~(XonXoff | DcbRtsControlMask)) |
                    (mode == fcXonXoff ? XonXoff : 0) | (RtsControl[mode] << DcbRtsControlShift);
    }
    ApplyState();
}

void TComm32::SetEventChar(uint8_t c) {
    Dcb.EvtChar = static_cast<char>(c);
    // The running reader holds a reference to this atomic, so it sees the new character without a
    // restart.
    eventChar_.store(c, std::memory_order_relaxed);
    if (Connected())
        ApplyState();
}

bool TComm32::Open() {
    if (port_.IsOpen())
        throw ECommsError("Заданный порт уже открыт!");
    const auto path = DevicePathFor(DevicePath);
    if (!path) {
        // Recorded before the throw, so LastOpenFailure also explains a name that led to no
        // device.
        lastOpenFailure_ = {DeviceError::Absent, 0};
        throw ECommsError("Невозможно открыть порт!");
    }
    DeviceFailure failure;
    SerialPort port = SerialPort::Open(path->Path, path->Kind, failure);
    lastOpenFailure_ = failure;
    // Tested before IsOpen, so a device that is not a serial port gets its own message.
    if (failure.Kind == DeviceError::NotSerial)
        throw ECommsError("Задан не COM-порт");
    if (!port.IsOpen())
        throw ECommsError("Невозможно открыть порт!");
    port_ = std::move(port);

    // The device's present record is the base and only the fields managed here are laid over it,
    // so its other settings survive. Dcb then holds the merged record.
    DCB current = Dcb;
    port_.GetState(current);
    current.BaudRate = Dcb.BaudRate;
    current.ByteSize = Dcb.ByteSize;
    current.Parity = Dcb.Parity;
    current.StopBits = Dcb.StopBits;
    current.EvtChar = Dcb.EvtChar;
    current.Flags = Dcb.Flags | DcbBinary;
    Dcb = current;
    timeouts_ = TimeoutsOverride.value_or(OpenTimeouts);

    connected_.store(true, std::memory_order_release);
    port_.Purge(PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (!port_.SetState(Dcb)) {
        ReleaseAll();
        throw ECommsError("Неверно заданы параметры порта!");
    }
    port_.Setup(InQueueSize, OutQueueSize);
    try {
        closeEvent_ = std::make_unique<CloseEvent>();
    } catch (const std::system_error&) {
        ReleaseAll();
        return false;
    }
    // Raised before the threads start, because both stamp their notifications with it.
    ++generation_;
    eventChar_.store(static_cast<uint8_t>(Dcb.EvtChar), std::memory_order_relaxed);
    try {
        Reader = std::make_unique<TReadThread>(port_, *closeEvent_, notifyWindow_, generation_,
                                               eventChar_, timeouts_);
        Reader->Start("dln7w-reader");
    } catch (const std::system_error&) {
        // Dropped first, otherwise ReleaseAll would wait for and join a thread that did not start.
        Reader.reset();
        ReleaseAll();
        throw ECommsError("Невозможно создать Read thread");
    }
    try {
        auto writer = std::make_unique<TWriteThread>(port_, *closeEvent_, notifyWindow_,
                                                     generation_, OnWritten, LineBytesPerSecond(Dcb));
        writer->Start("dln7w-writer");
        // The writer is published only once it runs, so Send never reaches one that failed to
        // start.
        std::lock_guard lock(writerLock_);
        Writer = std::move(writer);
    } catch (const std::system_error&) {
        // The reader is already running at this point, and ReleaseAll stops it before closing the
        // port.
        ReleaseAll();
        throw ECommsError("Невозможно создать Write thread");
    }
    return true;
}

// The signal and the aborting purge ask the reader to leave its wait; Terminated follows if it has
// not ended in time. The drop count is taken after the join, when it can no longer grow.
void TComm32::StopReader() {
    if (!Reader)
        return;
    closeEvent_->Signal();
    port_.Purge(PURGE_RXABORT | PURGE_RXCLEAR);
    if (!Reader->WaitFor(StopWaitMs))
        Reader->Terminated = true;
    Reader->Join();
    unreportedDrops_ += Reader->TakeDropped();
    Reader.reset();
}

void TComm32::StopWriter() {
    std::unique_ptr<TWriteThread> writer;
    {
        // Taking the writer out under the lock makes Send return false from now on, while the slow
        // wait below runs without holding up its callers.
        std::lock_guard lock(writerLock_);
        writer = std::move(Writer);
    }
    if (!writer)
        return;
    closeEvent_->Signal();
    writer->PurgeOutput();
    if (!writer->WaitFor(StopWaitMs))
        writer->Terminated = true;
    writer->Join();
    unsent_ += writer->UnsentCount();
    writer.reset();
}

// Also cleans up after a partly finished Open, since stopping a missing thread does nothing. The
// threads go first because they use the close event and the port.
void TComm32::ReleaseAll() {
    StopReader();
    StopWriter();
    closeEvent_.reset();
    port_.Close();
    connected_.store(false, std::memory_order_release);
    // Whatever the old threads posted and is still queued belongs to a closed connection.
    ++generation_;
}

void TComm32::Close() {
    if (!port_.IsOpen())
        return;
    ReleaseAll();
}

bool TComm32::Send(const uint8_t* bytes, uint16_t count) {
    // Held through the call, so the writer cannot be taken away midway. The bytes are copied, and
    // the caller may reuse its buffer at once.
    std::lock_guard lock(writerLock_);
    if (!Writer)
        return false;
    return Writer->PostRequest(std::vector<uint8_t>(bytes, bytes + count));
}

uint32_t TComm32::TakeUnsentCount() {
    return std::exchange(unsent_, 0);
}

uint64_t TComm32::TakeDroppedAtClose() {
    return std::exchange(unreportedDrops_, 0);
}

void TComm32::PurgeOutput() {
    if (!Connected())
        return;
    // The writer counts the blocks the purge drops; Writer changes only on this thread.
    if (Writer)
        Writer->PurgeOutput();
    else
        port_.Purge(PURGE_TXCLEAR);
}

void TComm32::PurgeInput() {
    if (Connected())
        port_.Purge(PURGE_RXCLEAR);
}

bool TComm32::LineControl(uint32_t function) {
    return port_.IsOpen() && port_.EscapeFunction(function);
}

void TComm32::HandleNotification(const Notification& n, uint64_t generation) {
    // The first Open makes the generation 1, Close 2 and the next Open 3, so a late report stamped
    // 1 is ignored.
    if (generation != generation_)
        return;
    std::visit([this](const auto& event) { Dispatch(event); }, n);
}

void TComm32::Dispatch(const DataReceived& data) {
    // The loss is told before the data because the dropped bytes came earlier in the stream; a
    // notification may carry a loss and no data.
    if (data.DroppedBefore > 0 && OnReceiveDropped)
        OnReceiveDropped(data.DroppedBefore);
    if (data.Count() > 0 && OnReceiveData)
        OnReceiveData(data.Bytes.data(), static_cast<uint16_t>(data.Count()));
}

void TComm32::Dispatch(const LinkFailed& /*failure*/) {
    if (OnLinkError)
        OnLinkError(*this);
}

void TComm32::Dispatch(const LineStatus& status) {
    auto call = [this](const Handler& h) {
        if (h)
            h(*this);
    };
    // Stored before any handler runs, so handlers can read both masks from the sender.
    EventMask = status.EventMask;
    ModemStatus = status.ModemStatus;
    call(OnStatusChange);
    if ((EventMask & EV_ERR) && OnCommError)
        OnCommError(status.LineErrors);
    // In the order the handlers are documented: errors, event character, break, …
    const std::pair<uint32_t, const Handler*> events[] = {
        {EV_RXFLAG, &OnEventChar}, {EV_BREAK, &OnBreak}, {EV_TXEMPTY, &OnTxEmpty},
        {EV_RX80FULL, &OnRx80Full}, {EV_PERR, &OnPrinterError},
    };
    for (const auto& [event, handler] : events) {
        if (EventMask & event)
            call(*handler);
    }
    const struct {
        uint32_t event, status;
        const Handler &change, &on, &off;
    } lines[] = {
        {EV_CTS, MS_CTS_ON, OnCtsChange, OnCtsOn, OnCtsOff},
        {EV_DSR, MS_DSR_ON, OnDsrChange, OnDsrOn, OnDsrOff},
        {EV_RING, MS_RING_ON, OnRing, OnRingOn, OnRingOff},
        {EV_RLSD, MS_RLSD_ON, OnRlsdChange, OnRlsdOn, OnRlsdOff},
    };
    // Each changed line gives two calls: with EV_CTS set, OnCtsChange comes first, then OnCtsOn if
    // MS_CTS_ON is set, or else OnCtsOff.
    for (const auto& line : lines) {
        if ((EventMask & line.event) == 0)
            continue;
        call(line.change);
        call((ModemStatus & line.status) ? line.on : line.off);
    }
}

}  // namespace dln7w
