#include "comm/SerialLink.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "comm/LinkWorkers.h"
#include "platform/OwnerQueue.h"
#include "platform/WakeEvent.h"

namespace dln7w {

namespace {

constexpr int StopWaitMs = 1000;

// The time-outs set at open: 1 ms between bytes, 1 ms per requested byte plus 5 ms in total.
constexpr ReadTimeouts OpenTimeouts{1, 1, 5};

struct DeviceTarget {
    std::string Path;
    NodeKind Kind = NodeKind::TableNode;
};

// A COM number leads where the port names say (nowhere for a number they do not know); a
// path is used as it is.
std::optional<DeviceTarget> TargetFor(const std::variant<int, std::string>& device,
                                      const PortRoots& roots) {
    if (const int* com = std::get_if<int>(&device)) {
        const auto path = DevicePathForCom(*com, roots);
        if (!path)
            return std::nullopt;
        return DeviceTarget{*path,
                            *com >= FirstVirtualCom ? NodeKind::VirtualPort : NodeKind::TableNode};
    }
    const std::string& path = std::get<std::string>(device);
    // A path into the virtual-port folder gets the rules of a virtual port.
    const bool virtualPort = path.rfind(roots.VirtualFolder + "/", 0) == 0;
    return DeviceTarget{path, virtualPort ? NodeKind::VirtualPort : NodeKind::TableNode};
}

}  // namespace

std::size_t LineBytesPerSecond(const LineSettings& s) {
    // Tenths of a bit per character: 1 start bit, the data bits, parity, and 1, 1.5 or 2 stop.
    const uint32_t stopTenths = s.StopBits == StopBits::OneAndHalf ? 15
                                : s.StopBits == StopBits::Two      ? 20
                                                                   : 10;
    const uint32_t tenths =
        10 + 10u * s.ByteSize + (s.Parity != Parity::None ? 10 : 0) + stopTenths;
    // At least a few frames' worth, so that very slow settings still take a block at a time.
    constexpr std::size_t Minimum = 64;
    return std::max<std::size_t>(Minimum, uint64_t{s.BaudRate} * 10 / tenths);
}

SerialLink::SerialLink(OwnerQueue& owner, PortRoots roots)
    : roots_(std::move(roots)), notifier_(std::make_shared<LinkNotifier>(owner, this)) {}

SerialLink::~SerialLink() {
    notifier_->Detach();
    // Releasing the link does not close the port, but the threads must not outlive it.
    StopReader();
    StopWriter();
}

void SerialLink::ApplySettings() {
    // The port keeps its old settings when it refuses; Open reports a refusal, a change later
    // leaves the record as asked (as the console shows it).
    if (port_.IsOpen())
        port_.ApplySettings(settings_);
}

void SerialLink::SetBaudRate(uint32_t rate) {
    settings_.BaudRate = rate;
    ApplySettings();
    std::lock_guard lock(writerLock_);
    if (writer_)
        writer_->SetLimit(LineBytesPerSecond(settings_));
}

void SerialLink::SetParity(Parity parity) {
    settings_.Parity = parity;
    ApplySettings();
}

void SerialLink::SetStopBits(StopBits stopBits) {
    settings_.StopBits = stopBits;
    ApplySettings();
}

void SerialLink::SetFlowControl(FlowControl mode) {
    switch (mode) {
        case FlowControl::None:
        case FlowControl::RtsHandshake:
        case FlowControl::RtsToggle:
        case FlowControl::XonXoff: {
            // RTS control per mode; only XON/XOFF sets the two software flow-control flags.
            const bool xonXoff = mode == FlowControl::XonXoff;
            settings_.XonXoffOutput = xonXoff;
            settings_.XonXoffInput = xonXoff;
            settings_.Rts = mode == FlowControl::RtsHandshake ? RtsControl::Handshake
                            : mode == FlowControl::RtsToggle  ? RtsControl::Toggle
                                                              : RtsControl::Off;
            break;
        }
    }
    ApplySettings();
}

void SerialLink::SetSettings(const LineSettings& settings) {
    settings_ = settings;
    eventChar_.store(settings.EventChar, std::memory_order_relaxed);
    SetBaudRate(settings.BaudRate);  // applies all of them and sets the writer's limit
}

void SerialLink::SetEventChar(uint8_t c) {
    settings_.EventChar = c;
    eventChar_.store(c, std::memory_order_relaxed);
    if (Connected())
        ApplySettings();
}

OpenResult SerialLink::OpenDevice() {
    if (port_.IsOpen())
        return {OpenOutcome::AlreadyOpen, {}};
    const auto target = TargetFor(device_, roots_);
    if (!target)
        return {OpenOutcome::CannotOpen, {DeviceError::Absent, 0}};
    DeviceFailure failure;
    SerialPort port = SerialPort::Open(target->Path, target->Kind, roots_, failure);
    if (failure.Kind == DeviceError::NotSerial)
        return {OpenOutcome::NotSerial, failure};
    if (!port.IsOpen())
        return {OpenOutcome::CannotOpen, failure};
    port_ = std::move(port);
    return {};
}

OpenResult SerialLink::Open() {
    if (const OpenResult opened = OpenDevice(); !opened)
        return opened;
    // The console sets everything but the port's XON and XOFF characters, which it keeps.
    LineSettings current = settings_;
    if (port_.ReadSettings(current)) {
        settings_.XonChar = current.XonChar;
        settings_.XoffChar = current.XoffChar;
    }
    timeouts_ = timeoutsOverride_.value_or(OpenTimeouts);

    connected_.store(true, std::memory_order_release);
    port_.Purge(PurgeTarget::Both);
    if (const DeviceFailure refused = port_.ApplySettings(settings_);
        refused.Kind != DeviceError::None) {
        ReleaseAll();
        return {OpenOutcome::SettingsRefused, refused};
    }
    port_.SetInputQueueSize(inputQueueSize_);
    try {
        closeEvent_ = std::make_unique<WakeEvent>();
    } catch (const std::system_error&) {
        ReleaseAll();
        return {OpenOutcome::NoCloseEvent, {}};
    }
    ++generation_;
    eventChar_.store(settings_.EventChar, std::memory_order_relaxed);
    return {StartWorkers(), {}};
}

OpenOutcome SerialLink::StartWorkers() {
    try {
        reader_ = std::make_unique<LinkReader>(port_, *closeEvent_, notifier_, generation_,
                                               eventChar_, timeouts_, receiveLimit_);
        reader_->Start("dln7w-reader");
    } catch (const std::system_error&) {
        reader_.reset();
        ReleaseAll();
        return OpenOutcome::NoReader;
    }
    try {
        if (port_.Watching().Kind == LineWatchKind::Wait) {
            lineWatch_ = std::make_unique<LinkLineWatch>(port_, *closeEvent_, notifier_,
                                                         generation_, *reader_);
            lineWatch_->Start("dln7w-lines");
        }
    } catch (const std::system_error&) {
        lineWatch_.reset();  // no thread to stop
        ReleaseAll();
        return OpenOutcome::NoReader;  // the reader's half: its line watch
    }
    try {
        auto writer = std::make_unique<LinkWriter>(port_, *closeEvent_, notifier_, generation_,
                                                   OnWritten, LineBytesPerSecond(settings_));
        writer->Start("dln7w-writer");
        std::lock_guard lock(writerLock_);
        writer_ = std::move(writer);
    } catch (const std::system_error&) {
        ReleaseAll();
        return OpenOutcome::NoWriter;
    }
    return OpenOutcome::Opened;
}

void SerialLink::StopReader() {
    if (!reader_)
        return;
    closeEvent_->Signal();
    // The line watch waits in the driver, which the close event does not reach; it goes
    // first, since it reports through the reader.
    if (lineWatch_) {
        port_.CancelLineWait();
        if (!lineWatch_->WaitFor(StopWaitMs))
            lineWatch_->Terminated = true;
        lineWatch_->Join();
        lineWatch_.reset();
    }
    port_.Purge(PurgeTarget::Input);
    if (!reader_->WaitFor(StopWaitMs))
        reader_->Terminated = true;
    reader_->Join();
    unreportedDrops_ += reader_->TakeDropped();
    reader_.reset();
}

void SerialLink::StopWriter() {
    std::unique_ptr<LinkWriter> writer;
    {
        std::lock_guard lock(writerLock_);
        writer = std::move(writer_);
    }
    if (!writer)
        return;
    closeEvent_->Signal();
    writer->PurgeOutput();
    if (!writer->WaitFor(StopWaitMs))
        writer->Terminated = true;
    writer->Join();
    const UnsentBlocks unsent = writer->Unsent();
    unsent_.Count += unsent.Count;
    unsent_.Partly += unsent.Partly;
    writer.reset();
}

void SerialLink::ReleaseAll() {
    StopReader();
    StopWriter();
    closeEvent_.reset();
    port_.Close();
    connected_.store(false, std::memory_order_release);
    // Whatever the old threads posted and is still queued belongs to a closed connection.
    ++generation_;
}

void SerialLink::Close() {
    if (!port_.IsOpen())
        return;
    ReleaseAll();
}

bool SerialLink::Send(const uint8_t* bytes, uint16_t count) {
    std::lock_guard lock(writerLock_);
    if (!writer_)
        return false;
    return writer_->PostRequest(std::vector<uint8_t>(bytes, bytes + count));
}

UnsentBlocks SerialLink::TakeUnsent() {
    return std::exchange(unsent_, UnsentBlocks{});
}

uint64_t SerialLink::TakeDroppedAtClose() {
    return std::exchange(unreportedDrops_, 0);
}

void SerialLink::PurgeOutput() {
    if (!Connected())
        return;
    // The writer counts the blocks the purge drops; writer_ changes only on this thread.
    if (writer_)
        writer_->PurgeOutput();
    else
        port_.Purge(PurgeTarget::Output);
}

void SerialLink::PurgeInput() {
    if (Connected())
        port_.Purge(PurgeTarget::Input);
}

bool SerialLink::Control(LineControl action) {
    return port_.IsOpen() && port_.Control(action);
}

void SerialLink::HandleNotification(const Notification& n, uint64_t generation) {
    if (generation != generation_)
        return;
    std::visit([this](const auto& event) { Dispatch(event); }, n);
}

void SerialLink::Dispatch(const DataReceived& data) {
    if (data.DroppedBefore > 0 && OnReceiveDropped)
        OnReceiveDropped(data.DroppedBefore);
    if (!data.Bytes.empty() && OnReceiveData)
        OnReceiveData(data.Bytes.data(), static_cast<uint16_t>(data.Bytes.size()));
}

void SerialLink::Dispatch(const LinkFailed& /*failure*/) {
    if (OnLinkError)
        OnLinkError(*this);
}

void SerialLink::Dispatch(const LineStatus& status) {
    lastLineStatus_ = status;
    if (OnLineStatus)
        OnLineStatus(status);
}

}  // namespace dln7w
