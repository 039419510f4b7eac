#pragma once
// The reader and writer threads of an open port.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/Comm32.h"

namespace dln7w {

// A worker started by the driver and stopped through its close event.
// Thread safety: Start, WaitFor and Join belong to the owner thread.
class TWorkerThread {
  public:
    virtual ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    void Start();                    // throws std::system_error when no thread can be made
    bool WaitFor(int milliseconds);  // true once the run has ended
    void Join();
    std::atomic<bool> Terminated{false};  // set when a stop timed out; the run never reads it

  protected:
    TWorkerThread(SerialPort& port, const CloseEvent& close, std::shared_ptr<NotifyWindow> window,
                  uint64_t generation);
    virtual void Execute() = 0;
    void Post(Notification n) const;
    void PostFailure() const;

    SerialPort& CommHandle;
    const CloseEvent& CloseEvent_;
    std::shared_ptr<NotifyWindow> NotifyWindow_;

  private:
    uint64_t generation_;
    std::thread thread_;
    std::mutex doneLock_;
    std::condition_variable doneSignal_;
    bool done_ = false;
};

// Receives bursts and watches line events; posts NotifyData, NotifyStatus, NotifyFailure.
class TReadThread final : public TWorkerThread {
  public:
    static constexpr std::size_t BufferSize = 32768;
    static constexpr int LineWatchMs = 5;

    TReadThread(SerialPort& port, const CloseEvent& close, std::shared_ptr<NotifyWindow> window,
                uint64_t generation, const std::atomic<uint8_t>& eventChar,
                const CommTimeouts& timeouts)
        : TWorkerThread(port, close, std::move(window), generation),
          eventChar_(eventChar),
          timeouts_(timeouts) {}
    ~TReadThread() override { Join(); }

    std::atomic<uint32_t> LastErrors{0};

  protected:
    void Execute() override;

  private:
    bool Deliver(const uint8_t* bytes, std::size_t count);
    void ReportLineEvents(bool eventCharSeen);

    const std::atomic<uint8_t>& eventChar_;
    CommTimeouts timeouts_;
};

// Writes the blocks queued by Send, in order, until the close event.
class TWriteThread final : public TWorkerThread {
  public:
    TWriteThread(SerialPort& port, const CloseEvent& close, std::shared_ptr<NotifyWindow> window,
                 uint64_t generation);
    ~TWriteThread() override;

    // Any thread: queues a RequestWrite; false once the writer has ended.
    bool PostRequest(std::vector<uint8_t> bytes);

  protected:
    void Execute() override;

  private:
    bool TakeRequest(std::vector<uint8_t>& request);
    void CloseQueue();

    int wakeFd_;
    std::mutex queueLock_;
    std::deque<std::vector<uint8_t>> queue_;
    bool queueClosed_ = false;
};

}  // namespace dln7w
