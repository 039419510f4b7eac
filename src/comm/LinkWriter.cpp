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
      postersWrite_(port.WritesEndAtOnce()),
      limit_(limitBytes == 0 ? 1 : limitBytes) {}

LinkWriter::~LinkWriter() {
    Join();
}

bool LinkWriter::PostRequest(std::vector<uint8_t> bytes) {
    bool writeNow = false;
    {
        std::lock_guard lock(queueLock_);
        if (queueClosed_)
            return false;
        const std::size_t waiting = queuedBytes_ + portQueued_.load(std::memory_order_relaxed);
        if (waiting > 0 && waiting + bytes.size() > limit_.load(std::memory_order_relaxed))
            return false;
        // Nothing before it: waking the writer would only cost a second thread's wake-up.
        writeNow = postersWrite_ && !busy_ && !resume_ && queue_.empty();
        if (writeNow)
            busy_ = true;
        else
            Enqueue(bytes);
    }
    if (writeNow)
        WriteNow(std::move(bytes));
    else
        wake_.Signal();
    return true;
}

void LinkWriter::Enqueue(std::vector<uint8_t>& bytes) {
    queuedBytes_ += bytes.size();
    queue_.push_back(std::move(bytes));
}

void LinkWriter::WriteNow(std::vector<uint8_t> bytes) {
    Block block{std::move(bytes)};
    bool finished = false;
    bool confirmLater = false;
    // After the close, the writer drops it as it does every block it takes then.
    if (!close_.IsSignalled()) {
        std::lock_guard io(ioLock_);
        Begin(block);
        if (PaceMs(block.bytes.size()) < 0) {
            std::size_t n = 0;
            const IoResult r = port_.WriteSome(block.bytes.data(), block.bytes.size(), n);
            block.done = n;
            handedOver_ += n;
            finished = r == IoResult::Done && n == block.bytes.size();
            if (finished) {
                inPort_.push_back({std::move(block.bytes), block.start, handedOver_, true});
                ConfirmSent();
                confirmLater = !inPort_.empty();
            }
        }
    }
    bool wakeWriter = confirmLater;
    {
        std::lock_guard lock(queueLock_);
        busy_ = false;
        if (!finished) {
            // The writer goes on from here (a failure shows again when it retries); a block
            // not yet begun on the line waits like any queued one, which a purge leaves alone.
            block.begun = block.done > 0;
            queuedBytes_ += block.bytes.size() - block.done;
            resume_ = std::move(block);
        }
        wakeWriter = wakeWriter || !finished || !queue_.empty();
    }
    idle_.notify_all();
    if (wakeWriter)
        wake_.Signal();
}

void LinkWriter::Begin(Block& block) {
    block.purgeMark = purges_;
    block.start = handedOver_;
    block.begun = true;
}

bool LinkWriter::TakeRequest(Block& block) {
    std::lock_guard lock(queueLock_);
    if (busy_)
        return false;  // a poster is writing; it wakes the writer if anything is left
    if (resume_) {
        block = std::move(*resume_);
        resume_.reset();
        queuedBytes_ -= block.bytes.size() - block.done;
    } else if (!queue_.empty()) {
        block = Block{std::move(queue_.front())};
        queue_.pop_front();
        queuedBytes_ -= block.bytes.size();
    } else {
        return false;
    }
    busy_ = true;
    return true;
}

void LinkWriter::FinishedBlock() {
    std::lock_guard lock(queueLock_);
    busy_ = false;
}

void LinkWriter::Drop(Block& block) {
    std::lock_guard io(ioLock_);
    if (block.begun)
        Abandon(block.bytes, block.start, block.done);
    else
        CountUnsent(false);
}

void LinkWriter::CloseQueue() {
    // Requests still queued are dropped unwritten; later ones are refused. A poster writing
    // now finishes first.
    std::optional<Block> begun;
    {
        std::unique_lock lock(queueLock_);
        queueClosed_ = true;
        idle_.wait(lock, [this] { return !busy_; });
        unsent_ += static_cast<uint32_t>(queue_.size());
        queue_.clear();
        queuedBytes_ = 0;
        begun.swap(resume_);
    }
    if (begun)
        Drop(*begun);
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

LinkWriter::Step LinkWriter::WriteRequest(Block& block) {
    {
        std::lock_guard io(ioLock_);
        if (!block.begun)
            Begin(block);
    }
    std::vector<uint8_t>& request = block.bytes;
    std::size_t& done = block.done;
    const uint64_t purgeMark = block.purgeMark;
    const uint64_t start = block.start;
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

bool LinkWriter::WaitForRequest(Block& block, bool& failed) {
    while (!TakeRequest(block)) {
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
    Block block;
    bool failed = false;
    while (WaitForRequest(block, failed)) {
        Step step = Step::Stop;
        if (close_.IsSignalled())
            Drop(block);  // taken after the close: dropped as far as it went
        else
            step = WriteRequest(block);
        FinishedBlock();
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
