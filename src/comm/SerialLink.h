#pragma once
// SerialLink: the console's serial port. It keeps the line settings, opens the port, runs the
// reader and writer threads (and, where the driver waits for modem line changes, a line watch
// beside the reader), and turns their notifications into handler calls on the owner thread.
//
// Thread safety: settings, Open, Close, Control, Purge* and every handler call belong to the
// owner thread (the one that drains the OwnerQueue given to the constructor), and so does
// everything not named below. Send and Connected may be called from any thread, also while
// Open or Close runs: the writer is replaced under a lock, so a block either reaches a writer,
// which sends it or counts it as unsent, or is refused. OnWritten runs on the writer thread,
// or on the thread whose Send found the writer idle and wrote the block itself; its calls never
// overlap and come in the order the blocks went out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "comm/LinkNotifier.h"
#include "platform/PortNames.h"
#include "platform/SerialPort.h"

namespace dln7w {

class LinkLineWatch;
class LinkReader;
class LinkWriter;
class OwnerQueue;
class WakeEvent;

// How an Open ended.
enum class OpenOutcome : uint8_t {
    Opened,
    AlreadyOpen,      // the port is open already; that connection is left as it is
    CannotOpen,       // the device is missing, refused, forbidden or held by another program
    NotSerial,        // the name leads to something that is not a serial port
    SettingsRefused,  // the port refused the line settings
    NoCloseEvent,     // no close event could be made
    NoReader,         // the reader thread could not be started
    NoWriter,         // the writer thread could not be started
};

// What an Open gave: its outcome, and the device's own reason where the device was the cause.
// After any outcome but Opened and AlreadyOpen nothing is left open.
struct OpenResult {
    OpenOutcome Outcome = OpenOutcome::Opened;
    DeviceFailure Failure;
    explicit operator bool() const { return Outcome == OpenOutcome::Opened; }
};

class SerialLink {
  public:
    using Handler = std::function<void(SerialLink& sender)>;
    using ReceiveHandler = std::function<void(const uint8_t* bytes, uint16_t count)>;
    using WrittenHandler = std::function<void(const uint8_t* bytes, std::size_t count)>;

    static constexpr uint32_t DefaultInputQueueSize = 4096;

    // `roots`: where port names lead (the COM table's nodes, the virtual ports, the console).
    SerialLink(OwnerQueue& owner, PortRoots roots);
    ~SerialLink();  // does not close an open port: the owner closes first
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // The port Open opens, by its COM number: the system's port names give its device, and
    // none for a number they do not know (the open then fails as for a missing device).
    void SetComPort(int com) { device_ = com; }
    // The port Open opens, by its device's full path, used as it is.
    void SetDevicePath(std::string path) { device_ = std::move(path); }
    // The input buffer size behind LineEvent::InputAlmostFull; takes effect at the next Open.
    void SetInputQueueSize(uint32_t bytes) { inputQueueSize_ = bytes; }
    uint32_t InputQueueSize() const { return inputQueueSize_; }
    // How many received bytes may wait for the owner thread before more are dropped (and
    // counted); takes effect at the next Open.
    void SetReceiveLimit(std::size_t bytes) { receiveLimit_ = bytes == 0 ? 1 : bytes; }

    // Each setting is kept and, while the port is open, applied at once.
    void SetBaudRate(uint32_t rate);
    void SetParity(Parity parity);
    void SetStopBits(StopBits stopBits);
    // RTS control and XON/XOFF together; a value outside the enumeration leaves them as they
    // are (the settings are applied all the same).
    void SetFlowControl(FlowControl mode);
    void SetEventChar(uint8_t c);
    const LineSettings& Settings() const { return settings_; }
    // All settings at once (the event character included).
    void SetSettings(const LineSettings& settings);

    OpenResult Open();
    void Close();
    bool Connected() const { return connected_.load(std::memory_order_acquire); }
    bool IsOpen() const { return port_.IsOpen(); }

    // Queues the bytes for the writer. False while closed, and when what waits to be written
    // (here and in the port) would pass about a second of line time at the port's speed.
    bool Send(const uint8_t* bytes, uint16_t count);
    // Blocks accepted by Send but dropped before they were sent whole (a purge, the close, a
    // lost link) since the last call, and how many of those had begun to go out.
    UnsentBlocks TakeUnsent();
    // Received bytes dropped (the owner thread fell behind) and not yet told through
    // OnReceiveDropped when the connection closed.
    uint64_t TakeDroppedAtClose();
    void PurgeOutput();
    void PurgeInput();
    // False while closed or when the port refuses.
    bool Control(LineControl action);

    // What the line told last (events, modem lines, errors); none until it tells something.
    const LineStatus& LastLineStatus() const { return lastLineStatus_; }

    // Received bytes, one burst at a time.
    ReceiveHandler OnReceiveData;
    // Received bytes that were dropped because the owner thread fell behind, before the data
    // that follows them (or at the end of the connection).
    std::function<void(uint64_t bytes)> OnReceiveDropped;
    // Called in order, once a block's bytes have left the port's output buffer: on the writer
    // thread, or inside the Send that wrote the block itself. Set while the port is closed;
    // Open hands it to the writer.
    WrittenHandler OnWritten;
    // The device is gone or refuses service; the port stays open until Close.
    Handler OnLinkError;
    // The line told something (events, modem lines, errors); it is LastLineStatus by then.
    std::function<void(const LineStatus& status)> OnLineStatus;

    // The notification handler. Notifications of an earlier connection (another generation)
    // are dropped.
    void HandleNotification(const Notification& n, uint64_t generation);

  private:
    friend class SerialLinkTestSeam;

    void Dispatch(const DataReceived& data);
    void Dispatch(const LinkFailed& failure);
    void Dispatch(const LineStatus& status);
    OpenResult OpenDevice();
    OpenOutcome StartWorkers();
    void ApplySettings();
    void ReleaseAll();
    void StopReader();
    void StopWriter();

    const PortRoots roots_;
    std::shared_ptr<LinkNotifier> notifier_;
    // A COM number or a device path: COM2, the driver's fixed starting value, until the owner
    // names one. The console names its port before every Open, so it never opens this one.
    std::variant<int, std::string> device_ = 2;
    std::size_t receiveLimit_ = ReceiveBudget::DefaultLimit;
    uint32_t inputQueueSize_ = DefaultInputQueueSize;
    LineSettings settings_;
    LineStatus lastLineStatus_;
    SerialPort port_;
    std::unique_ptr<WakeEvent> closeEvent_;
    std::unique_ptr<LinkReader> reader_;
    std::unique_ptr<LinkLineWatch> lineWatch_;  // where the driver waits for line changes
    std::unique_ptr<LinkWriter> writer_;
    std::mutex writerLock_;  // Send against Open and Close replacing writer_
    std::atomic<bool> connected_{false};
    std::atomic<uint8_t> eventChar_{0};  // read by the reader for LineEvent::EventChar
    ReadTimeouts timeouts_;
    std::optional<ReadTimeouts> timeoutsOverride_;  // set only by tests, through their seam
    uint64_t generation_ = 0;
    UnsentBlocks unsent_;
    uint64_t unreportedDrops_ = 0;
};

// Bytes a second the line carries with these settings (start, data, parity and stop bits).
std::size_t LineBytesPerSecond(const LineSettings& settings);

}  // namespace dln7w
