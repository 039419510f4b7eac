#include <algorithm>

#include "comm/LinkWorkers.h"

namespace dln7w {

namespace {

// While bytes sit in the port's output buffer, how often the writer looks whether they left.
constexpr int ConfirmEveryMs = 2;
constexpr int MaxPaceMs = 100;

}  // namespace

LinkWriter::LinkWriter(SerialPort& port, const WakeEvent& close,
                       std::shared_ptr<LinkNotifier> notifier, uint64_t generation,
                       WrittenHandler onWritten, std::size_t limitBytes)
    : LinkWorker(port, close, std::move(notifier), generation),
      onWritten_(std::move(onWritten)),
      limit_(limitBytes == 0 ? 1 : limitBytes) {}

LinkWriter::~LinkWriter() {
    Join();
}

bool LinkWriter::PostRequest(std::vector<uint8_t> bytes) {
    {
        std::lock_guard lock(queueLock_);
        if (queueClosed_)
            return false;
        const std::size_t waiting = queuedBytes_ + portQueued_.load(std::memory_order_relaxed);
        if (waiting > 0 && waiting + bytes.size() > limit_.load(std::memory_order_relaxed))
            return false;
        queuedBytes_ += bytes.size();
        queue_.push_back(std::move(bytes));
    }
    wake_.Signal();
    return true;
}

bool LinkWriter::TakeRequest(std::vector<uint8_t>& request) {
    std::lock_guard lock(queueLock_);
    if (queue_.empty())
        return false;
    request = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= request.size();
    return true;
}

void LinkWriter::CloseQueue() {
    // Requests still queued are dropped unwritten; later ones are refused.
    std::lock_guard lock(queueLock_);
    queueClosed_ = true;
    unsent_ += static_cast<uint32_t>(queue_.size());
    queue_.clear();
    queuedBytes_ = 0;
}

uint64_t LinkWriter::Settle() {
    const std::size_t queued = port_.OutputQueued();
    portQueued_.store(queued, std::memory_order_relaxed);
    const uint64_t sent = handedOver_ - std::min<uint64_t>(queued, handedOver_);
    while (!inPort_.empty() && inPort_.front().end <= sent) {
        // Under the lock, so that blocks are reported in the order they went out.
        const InPort& block = inPort_.front();
        if (!block.whole)
            CountUnsent(true);
        else if (onWritten_)
            onWritten_(block.bytes.data(), block.bytes.size());
        inPort_.pop_front();
    }
    return sent;
}

void LinkWriter::ConfirmSent() {
    if (!inPort_.empty())
        Settle();
}

void LinkWriter::CountUnsent(bool partly) {
    ++unsent_;
    if (partly)
        ++partly_;
}

void LinkWriter::DropInPort(uint64_t sent) {
    // Only the first of them can have begun to leave before the rest was discarded.
    for (const InPort& block : inPort_) CountUnsent(block.start < sent);
    inPort_.clear();
    portQueued_.store(0, std::memory_order_relaxed);
}

void LinkWriter::PurgeOutput() {
    std::lock_guard io(ioLock_);
    const uint64_t sent = Settle();
    port_.Purge(PurgeTarget::Output);
    ++purges_;
    purgedSent_ = sent;
    DropInPort(sent);
}

void LinkWriter::AbandonPurged(std::vector<uint8_t>& request, uint64_t start, std::size_t done) {
    // A write still under way was aborted by the purge; what it wrote went out before that.
    const std::size_t more = port_.CancelWrite();
    handedOver_ += more;
    if (done + more == request.size()) {
        // Written whole after all, just as the purge came: it is in the port like any other.
        inPort_.push_back({std::move(request), start, handedOver_, true});
        ConfirmSent();
        return;
    }
    CountUnsent(more > 0 || purgedSent_ > start);
}

void LinkWriter::Abandon(std::vector<uint8_t>& request, uint64_t start, std::size_t done) {
    const std::size_t more = port_.CancelWrite();
    done += more;
    handedOver_ += more;
    if (done == 0) {
        CountUnsent(false);
        return;
    }
    // Its first bytes are in the port: whether they leave it is known at the end, as for the
    // blocks before it.
    const bool whole = done == request.size();
    inPort_.push_back({std::move(request), start, handedOver_, whole});
    ConfirmSent();
}

int LinkWriter::PaceMs(std::size_t left) {
    // Ports that tell their output buffer hold about half a second of line time at most.
    const std::size_t queued = port_.OutputQueued();
    portQueued_.store(queued, std::memory_order_relaxed);
    const std::size_t limit = limit_.load(std::memory_order_relaxed);
    if (queued == 0 || queued + left <= limit / 2)
        return -1;
    const std::size_t excess = queued + left - limit / 2;
    return static_cast<int>(std::clamp<std::size_t>(excess * 1000 / limit, 1, MaxPaceMs));
}

LinkWriter::Step LinkWriter::WriteRequest(std::vector<uint8_t>& request) {
    uint64_t purgeMark = 0;
    uint64_t start = 0;
    {
        std::lock_guard io(ioLock_);
        purgeMark = purges_;
        start = handedOver_;
    }
    std::size_t done = 0;
    // Every way out before the block is written whole counts it, under ioLock_.
    const auto leave = [&](Step step) {
        std::lock_guard io(ioLock_);
        Abandon(request, start, done);
        return step;
    };
    for (;;) {
        int paceMs = -1;
        {
            std::lock_guard io(ioLock_);
            if (purges_ != purgeMark) {
                AbandonPurged(request, start, done);
                return Step::Next;
            }
            paceMs = PaceMs(request.size() - done);
            if (paceMs < 0) {
                std::size_t n = 0;
                const IoResult r = port_.WriteSome(request.data() + done, request.size() - done, n);
                done += n;
                handedOver_ += n;
                if (r != IoResult::Done) {
                    Abandon(request, start, done);
                    return Step::Fail;
                }
                if (done == request.size()) {
                    inPort_.push_back({std::move(request), start, handedOver_, true});
                    ConfirmSent();
                    return Step::Next;
                }
            }
        }
        if (paceMs >= 0) {
            if (close_.Wait(paceMs))
                return leave(Step::Stop);
            continue;
        }
        const IoResult w = port_.WaitWritable(close_, -1);
        if (w != IoResult::Done)
            return leave(w == IoResult::Closed ? Step::Stop : Step::Fail);
    }
}

bool LinkWriter::WaitForRequest(std::vector<uint8_t>& request, bool& failed) {
    while (!TakeRequest(request)) {
        int timeout = -1;
        {
            std::lock_guard io(ioLock_);
            if (!inPort_.empty())
                timeout = ConfirmEveryMs;
        }
        switch (WaitForEither(close_, wake_, timeout)) {
            case WakeWait::First:
                return false;
            case WakeWait::TimedOut: {
                std::lock_guard io(ioLock_);
                ConfirmSent();
                break;
            }
            case WakeWait::Second:
                wake_.Consume();
                break;
            case WakeWait::Failed:
                failed = true;
                return false;
        }
    }
    return true;
}

void LinkWriter::Run() {
    std::vector<uint8_t> request;
    bool failed = false;
    while (WaitForRequest(request, failed)) {
        if (close_.IsSignalled()) {
            ++unsent_;  // taken after the close: dropped unwritten
            break;
        }
        const Step step = WriteRequest(request);
        if (step == Step::Stop)
            break;
        if (step == Step::Fail) {
            failed = true;
            break;
        }
    }
    if (failed)
        PostFailure();
    CloseQueue();
    std::lock_guard io(ioLock_);
    const uint64_t sent = Settle();
    port_.Purge(PurgeTarget::Output);
    DropInPort(sent);
}

}  // namespace dln7w
