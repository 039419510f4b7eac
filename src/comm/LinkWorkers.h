#pragma once
// The reader and writer threads of an open link.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "comm/LinkNotifier.h"
#include "platform/SerialPort.h"
#include "platform/WakeEvent.h"

namespace dln7w {

// A worker started by the link and stopped through its close event.
// Thread safety: Start, WaitFor and Join belong to the owner thread; Terminated may be read
// from any thread.
class LinkWorker {
  public:
    virtual ~LinkWorker();
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    // Throws std::system_error when no thread can be made; `name` outlives the thread.
    void Start(const char* name);
    bool WaitFor(int milliseconds);  // true once the run has ended
    void Join();
    std::atomic<bool> Terminated{false};  // set when a stop timed out; the run never reads it

  protected:
    LinkWorker(SerialPort& port, const WakeEvent& close, std::shared_ptr<LinkNotifier> notifier,
               uint64_t generation);
    virtual void Run() = 0;
    void Post(Notification n) const;
    void PostFailure() const;

    SerialPort& port_;
    const WakeEvent& close_;

  private:
    std::shared_ptr<LinkNotifier> notifier_;
    uint64_t generation_;
    std::thread thread_;
    std::mutex doneLock_;
    std::condition_variable doneSignal_;
    bool done_ = false;
};

// Receives bursts and watches line events; posts DataReceived, LineStatus and LinkFailed.
// The line events are looked at after every read, and as the port's watch says: polled while
// a read waits, or told by a LinkLineWatch of its own.
// Thread safety: TakeDropped from any thread, ReportLineEvents from the reader and its line
// watch (under lineLock_); the rest runs on its own thread.
class LinkReader final : public LinkWorker {
  public:
    static constexpr std::size_t BufferSize = 32768;  // one read at most

    LinkReader(SerialPort& port, const WakeEvent& close, std::shared_ptr<LinkNotifier> notifier,
               uint64_t generation, const std::atomic<uint8_t>& eventChar,
               const ReadTimeouts& timeouts, std::size_t receiveLimit = ReceiveBudget::DefaultLimit)
        : LinkWorker(port, close, std::move(notifier), generation),
          eventChar_(eventChar),
          timeouts_(timeouts),
          budget_(std::make_shared<ReceiveBudget>(receiveLimit)) {}
    ~LinkReader() override { Join(); }

    // Received bytes dropped and not yet told with later data; final once the thread ended.
    uint64_t TakeDropped() { return budget_->TakeDropped(); }
    // Posts what happened on the line since it was last looked at, if anything.
    void ReportLineEvents(bool eventCharSeen);

  protected:
    void Run() override;

  private:
    bool Deliver(const uint8_t* bytes, std::size_t count);

    const std::atomic<uint8_t>& eventChar_;
    ReadTimeouts timeouts_;
    std::shared_ptr<ReceiveBudget> budget_;
    // One look at the line at a time, posted in the order the looks were taken.
    std::mutex lineLock_;
};

// Waits in the driver for the modem lines to change (LineWatchKind::Wait) and has the reader
// report what happened; where the driver cannot wait, polls every SlowPollMs instead. Stopped
// by the close event together with SerialPort::CancelLineWait. A failed wait ends the watch
// without a notification: a device that went away is the reader's to report.
// Thread safety: runs on its own thread; the reader outlives it.
class LinkLineWatch final : public LinkWorker {
  public:
    static constexpr int SlowPollMs = 100;

    LinkLineWatch(SerialPort& port, const WakeEvent& close, std::shared_ptr<LinkNotifier> notifier,
                  uint64_t generation, LinkReader& reader)
        : LinkWorker(port, close, std::move(notifier), generation), reader_(reader) {}
    ~LinkLineWatch() override { Join(); }

  protected:
    void Run() override;

  private:
    LinkReader& reader_;
};

// Writes the blocks queued by Send, in order, until the close event. A block counts as sent
// once its bytes have left the port's output buffer, and only then is the written handler
// called; blocks dropped on the way (a purge, the close, a failure) are counted instead, apart
// those whose first bytes had left already. What waits here and in the port stays within
// about a second of line time.
// A block posted while the writer is idle, on a port whose writes end at once, is written by
// the posting thread itself (one thread woken per block instead of two); whatever that write
// cannot finish at once (a full buffer, a failure) the writer thread takes over from there.
// Thread safety: PostRequest, SetLimit and Unsent from any thread; PostRequest may write and
// call the written handler on the calling thread, never overlapping the writer's own writes
// and handler calls; PurgeOutput on the owner thread; the rest runs on its own thread. The
// queue, the stop and who writes now are guarded by queueLock_, the port's output and what is
// known of it by ioLock_ (never taken in the other order).
class LinkWriter final : public LinkWorker {
  public:
    using WrittenHandler = std::function<void(const uint8_t* bytes, std::size_t count)>;

    // Throws std::system_error when no wake event can be made.
    LinkWriter(SerialPort& port, const WakeEvent& close, std::shared_ptr<LinkNotifier> notifier,
               uint64_t generation, WrittenHandler onWritten, std::size_t limitBytes);
    ~LinkWriter() override;

    // Queues a block, or writes it at once when the writer is idle. False once the writer has
    // ended, or when the block would take what waits past the limit; a block is always taken
    // when nothing waits.
    bool PostRequest(std::vector<uint8_t> bytes);
    // The limit in bytes (about a second of line time).
    void SetLimit(std::size_t bytes) { limit_.store(bytes == 0 ? 1 : bytes); }
    // Discards what waits in the port's output buffer; the blocks it held count as unsent, as
    // does a block being written.
    void PurgeOutput();
    // Blocks accepted but never sent whole; final once the thread has ended.
    UnsentBlocks Unsent() const { return {unsent_.load(), partly_.load()}; }

  protected:
    void Run() override;

  private:
    // A block on its way to the port; begun once its place among the bytes is fixed.
    struct Block {
        std::vector<uint8_t> bytes;
        std::size_t done = 0;    // bytes written so far
        uint64_t start = 0;      // handedOver_ before its first byte
        uint64_t purgeMark = 0;  // purges_ when it was begun
        bool begun = false;
    };
    // A block written to the port, whole or (left when the writer stopped) in part.
    struct InPort {
        std::vector<uint8_t> bytes;
        uint64_t start;  // handedOver_ before its first byte
        uint64_t end;    // handedOver_ after its last byte written
        bool whole;
    };
    enum class Step { Next, Stop, Fail };

    // Takes the bytes into the queue (queueLock_ held).
    void Enqueue(std::vector<uint8_t>& bytes);
    // On the posting thread: writes the block if the port takes it whole now, else hands it
    // to the writer thread.
    void WriteNow(std::vector<uint8_t> bytes);
    Step WriteRequest(Block& block);
    // How long to pause before writing more, or -1 to write now (ioLock_ held).
    int PaceMs(std::size_t left);
    bool WaitForRequest(Block& block, bool& failed);
    // The rest with ioLock_ held.
    void Begin(Block& block);
    uint64_t Settle();
    void ConfirmSent();
    void DropInPort(uint64_t sent);
    void CountUnsent(bool partly);
    void Abandon(std::vector<uint8_t>& request, uint64_t start, std::size_t done);
    void AbandonPurged(std::vector<uint8_t>& request, uint64_t start, std::size_t done);
    // A block taken but not to be written: counted, as far as it went.
    void Drop(Block& block);
    bool TakeRequest(Block& block);
    void FinishedBlock();
    void CloseQueue();

    const WrittenHandler onWritten_;
    const bool postersWrite_;  // the port lets posting threads write
    std::atomic<std::size_t> limit_;
    WakeEvent wake_;  // a request was queued, or bytes written by a poster wait to be confirmed

    std::mutex queueLock_;
    std::condition_variable idle_;  // busy_ went false
    std::deque<std::vector<uint8_t>> queue_;
    std::optional<Block> resume_;  // begun by a poster, finished by the writer before the queue
    std::size_t queuedBytes_ = 0;  // in queue_ and what resume_ has left
    bool busy_ = false;            // a block is being written, by the writer or a poster
    bool queueClosed_ = false;

    std::mutex ioLock_;          // writes to the port and what is known of the bytes in it
    std::deque<InPort> inPort_;  // written, maybe still in the port's output buffer
    uint64_t handedOver_ = 0;    // bytes written to the port
    uint64_t purges_ = 0;
    uint64_t purgedSent_ = 0;                 // bytes that had left the port at the last purge
    std::atomic<std::size_t> portQueued_{0};  // the port's output buffer, last seen
    std::atomic<uint32_t> unsent_{0};
    std::atomic<uint32_t> partly_{0};
};

}  // namespace dln7w
