#pragma once
// TComm32: the console's serial port object. It keeps the line settings, opens the port, runs
// the reader and writer threads, and turns their notifications into handler calls on the
// owner thread.
//
// Thread safety: settings, Open, Close, LineControl, Purge* and every handler call belong to
// the owner thread (the one that drains the OwnerQueue given to the constructor). Send and
// Connected may be called from any thread; Send must not overlap Open or Close.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/SerialPort.h"

namespace dln7w {

class CloseEvent;
class OwnerQueue;
class TReadThread;
class TWriteThread;

// Failure of opening the port; the message is the operator-facing Russian text.
class ECommsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Received bytes on their way to the owner thread, bounded: what does not fit is counted and
// dropped, never kept without limit (a flooding peer cannot grow the console's memory).
// Thread safety: every member may be called from any thread.
class ReceiveBudget {
  public:
    static constexpr std::size_t DefaultLimit = 4u << 20;
    explicit ReceiveBudget(std::size_t limit = DefaultLimit) : limit_(limit) {}
    // Room for `count` more bytes; false when they do not fit (they are counted as dropped).
    bool Take(std::size_t count);
    void Give(std::size_t count) { pending_.fetch_sub(count); }
    // Bytes dropped since the last call.
    uint64_t TakeDropped() { return dropped_.exchange(0); }

  private:
    const std::size_t limit_;
    std::atomic<std::size_t> pending_{0};
    std::atomic<uint64_t> dropped_{0};
};

// The room a data notification holds, given back however the notification ends (handled,
// dropped as stale, or never run).
class ReceiveRoom {
  public:
    ReceiveRoom(std::shared_ptr<ReceiveBudget> budget, std::size_t count)
        : budget_(std::move(budget)), count_(count) {}
    ~ReceiveRoom() { budget_->Give(count_); }
    ReceiveRoom(const ReceiveRoom&) = delete;
    ReceiveRoom& operator=(const ReceiveRoom&) = delete;

  private:
    std::shared_ptr<ReceiveBudget> budget_;
    std::size_t count_;
};

// Notifications from the workers, owned by the closures that carry them to the owner thread.

// A burst of received bytes (possibly none, only telling of dropped ones).
struct DataReceived {
    std::vector<uint8_t> Bytes;         // the bytes followed by one zero byte
    uint64_t DroppedBefore = 0;         // received bytes dropped before these, unseen
    std::shared_ptr<ReceiveRoom> Room;  // its share of the receive budget
    std::size_t Count() const { return Bytes.empty() ? 0 : Bytes.size() - 1; }
};

// A worker met a failure and ended: the device is gone or refuses service.
struct LinkFailed {};

// Line events (EV_* bits) with the modem status (MS_* bits) and line errors (CE_*) seen.
struct LineStatus {
    uint16_t EventMask = 0;
    uint16_t ModemStatus = 0;
    uint32_t LineErrors = 0;
};

using Notification = std::variant<DataReceived, LinkFailed, LineStatus>;

// Flow-control modes of SetFlowControl.
inline constexpr uint8_t fcNone = 0;
inline constexpr uint8_t fcRtsHandshake = 1;
inline constexpr uint8_t fcRtsToggle = 2;
inline constexpr uint8_t fcXonXoff = 3;

// Where workers post their notifications: the stand-in for the hidden notification window.
// Shared with the worker closures so a notification that arrives after the driver is gone
// finds no owner and is dropped.
class NotifyWindow : public std::enable_shared_from_this<NotifyWindow> {
  public:
    NotifyWindow(OwnerQueue& queue, class TComm32* owner) : queue_(queue), owner_(owner) {}
    // Any thread: hands the notification to the owner thread, never blocking.
    void Post(Notification n, uint64_t generation);
    // Owner thread only.
    void Detach() { owner_ = nullptr; }

  private:
    OwnerQueue& queue_;
    TComm32* owner_;
};

class TComm32 {
  public:
    using Handler = std::function<void(TComm32& sender)>;
    using ReceiveHandler = std::function<void(const uint8_t* bytes, uint16_t count)>;
    using WrittenHandler = std::function<void(const uint8_t* bytes, std::size_t count)>;

    explicit TComm32(OwnerQueue& owner);
    ~TComm32();  // does not close an open port: the owner closes first
    TComm32(const TComm32&) = delete;
    TComm32& operator=(const TComm32&) = delete;

    std::string DevicePath = "COM2";
    uint32_t InQueueSize = 4096;
    uint32_t OutQueueSize = 4096;
    DCB Dcb;
    uint16_t EventMask = 0;    // of the last line status
    uint16_t ModemStatus = 0;  // of the last line status
    // For tests: read time-outs used instead of the ones Open sets.
    std::optional<CommTimeouts> TimeoutsOverride;

    bool Connected() const { return connected_.load(std::memory_order_acquire); }
    bool HandleOpen() const { return port_.IsOpen(); }

    void SetBaudRate(uint32_t rate);
    void SetParity(uint8_t parity);
    void SetStopBits(uint8_t stopBits);
    void SetFlowControl(uint8_t mode);
    void SetEventChar(uint8_t c);
    uint8_t GetStopBits() const { return Dcb.StopBits; }

    // Raises ECommsError; false only when the close event cannot be made.
    bool Open();
    // Why the last Open could not open the device (kind and system reason); None after success.
    DeviceFailure LastOpenFailure() const { return lastOpenFailure_; }
    void Close();
    // Queues the bytes for the writer. False while closed, and when what waits to be written
    // (here and in the port) would pass about a second of line time at the port's speed.
    bool Send(const uint8_t* bytes, uint16_t count);
    // Owner thread: blocks accepted by Send but dropped unsent (a purge, the close, a lost
    // link) since the last call.
    uint32_t TakeUnsentCount();
    // Owner thread: received bytes dropped (the owner thread fell behind) and not yet told
    // through OnReceiveDropped when the connection closed.
    uint64_t TakeDroppedAtClose();
    void PurgeOutput();
    void PurgeInput();
    bool LineControl(uint32_t function);

    void SetOnReceiveData(ReceiveHandler handler) { OnReceiveData = std::move(handler); }
    // Received bytes that were dropped because the owner thread fell behind, before the data
    // that follows them (or at the end of the connection).
    std::function<void(uint64_t bytes)> OnReceiveDropped;
    // Called on the writer thread, in order, once a block's bytes have left the port's output
    // buffer. Set while the port is closed; Open hands it to the writer.
    WrittenHandler OnWritten;
    ReceiveHandler OnReceiveData;
    Handler OnLinkError;
    Handler OnStatusChange;
    std::function<void(uint32_t errors)> OnCommError;
    Handler OnEventChar, OnBreak, OnTxEmpty, OnRx80Full, OnPrinterError;
    Handler OnCtsChange, OnCtsOn, OnCtsOff;
    Handler OnDsrChange, OnDsrOn, OnDsrOff;
    Handler OnRing, OnRingOn, OnRingOff;
    Handler OnRlsdChange, OnRlsdOn, OnRlsdOff;

    // Owner thread: the notification handler. Notifications of an earlier connection
    // (another generation) are dropped.
    void HandleNotification(const Notification& n, uint64_t generation);
    void HandleNotification(const Notification& n) { HandleNotification(n, generation_); }

  private:
    void Dispatch(const DataReceived& data);
    void Dispatch(const LinkFailed& failure);
    void Dispatch(const LineStatus& status);
    void ApplyState();
    void ReleaseAll();
    void StopReader();
    void StopWriter();

    std::shared_ptr<NotifyWindow> notifyWindow_;
    SerialPort port_;
    std::unique_ptr<CloseEvent> closeEvent_;
    std::unique_ptr<TReadThread> Reader;
    std::unique_ptr<TWriteThread> Writer;
    std::mutex writerLock_;  // Send against Open/Close replacing Writer
    std::atomic<bool> connected_{false};
    std::atomic<uint8_t> eventChar_{0};  // read by the reader for EV_RXFLAG
    CommTimeouts timeouts_;
    uint64_t generation_ = 0;
    uint32_t unsent_ = 0;            // owner thread
    uint64_t unreportedDrops_ = 0;   // owner thread
    DeviceFailure lastOpenFailure_;
};

// Bytes a second the line carries with the record's settings (start, data, parity, stop bits).
std::size_t LineBytesPerSecond(const DCB& dcb);

}  // namespace dln7w
