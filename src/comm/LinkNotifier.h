#pragma once
// What the link's workers tell its owner, and how it travels: typed notifications carried by
// closures through the owner queue, with the received bytes on their way bounded.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "platform/LineEvents.h"

namespace dln7w {

class OwnerQueue;
class SerialLink;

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

// A burst of received bytes (possibly none, only telling of dropped ones).
struct DataReceived {
    std::vector<uint8_t> Bytes;
    uint64_t DroppedBefore = 0;         // received bytes dropped before these, unseen
    std::shared_ptr<ReceiveRoom> Room;  // its share of the receive budget
};

// Blocks accepted for sending but never sent whole.
struct UnsentBlocks {
    uint32_t Count = 0;
    uint32_t Partly = 0;  // of those, blocks whose first bytes went out before the rest was dropped
};

// A worker met a failure and ended: the device is gone or refuses service.
struct LinkFailed {};

// What happened on the line, with the modem lines on at the time and the line errors seen.
struct LineStatus {
    LineEvents Events;
    ModemLines Lines;
    LineErrors Errors;
    bool operator==(const LineStatus&) const = default;
};

using Notification = std::variant<DataReceived, LinkFailed, LineStatus>;

// Carries the workers' notifications to the link on its owner thread. Shared with the closures
// in flight, so a notification that arrives after the link is gone finds no owner and is
// dropped.
// Thread safety: Post from any thread; Detach on the owner thread.
class LinkNotifier : public std::enable_shared_from_this<LinkNotifier> {
  public:
    LinkNotifier(OwnerQueue& queue, SerialLink* owner) : queue_(queue), owner_(owner) {}
    // Hands the notification to the owner thread, never blocking.
    void Post(Notification n, uint64_t generation);
    void Detach() { owner_ = nullptr; }

  private:
    OwnerQueue& queue_;
    SerialLink* owner_;  // read only on the owner thread, where Detach writes it
};

}  // namespace dln7w
