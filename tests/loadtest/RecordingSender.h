#pragma once
// A load-test sender that records every frame, for the load-test tests.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "loadtest/LoadTestScheduler.h"

namespace dln7w::test {

struct SentFrame {
    bool toTarget;  // SendCommand (count-down) rather than SendCommandTo (random)
    uint8_t command;
    uint16_t value;
    uint8_t address;  // 0 for frames to the target

    bool operator==(const SentFrame&) const = default;
};

// Thread safety: the senders may be called from any thread; Frames copies under the lock.
class RecordingSender final : public LoadTestSender {
  public:
    void SendCommand(uint8_t command, uint16_t value) override { Add({true, command, value, 0}); }
    void SendCommandTo(uint8_t command, uint16_t value, uint8_t address) override {
        Add({false, command, value, address});
    }

    std::vector<SentFrame> Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        frames_.clear();
    }

    // Waits until `pred(frames)` holds; the long limit only keeps a broken build from hanging.
    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return added_.wait_for(lock, limit, [&] { return pred(frames_); });
    }

  private:
    void Add(const SentFrame& frame) {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
        added_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<SentFrame> frames_;
};

}  // namespace dln7w::test
