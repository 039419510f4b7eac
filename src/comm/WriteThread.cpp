/*
 * Sends queued blocks through a serial port on its own thread and reports each one once its bytes
 * have left the port's output buffer. PostRequest fills a bounded queue, Execute takes blocks in
 * order, WriteRequest hands them over in paced portions, and ConfirmSent works out from running
 * byte totals which are gone. queueLock_ covers the queue, ioLock_ the port and the blocks inside
 * it; neither is held while the thread waits for time, room or work.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "comm/Workers.h"
#include "platform/CloseEvent.h"

namespace dln7w {

namespace {

// While bytes sit in the port's output buffer, how often the writer looks whether they left.
constexpr int ConfirmEveryMs = 2;
constexpr int MaxPaceMs = 100;

}  // namespace

// limit_ is also a divisor in WriteRequest, so a limit of 0 becomes 1.
TWriteThread::TWriteThread(SerialPort& port, const CloseEvent& close,
                           std::shared_ptr<NotifyWindow> window, uint64_t generation,
                           WrittenHandler onWritten, std::size_t limitBytes)
    : TWorkerThread(port, close, std::move(window), generation),
      onWritten_(std::move(onWritten)),
      limit_(limitBytes == 0 ? 1 : limitBytes),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

TWriteThread::~TWriteThread() {
    // The thread polls wakeFd_, so it has to end before the descriptor is closed.
    Join();
    close(wakeFd_);
}

// With nothing counted as waiting, a block of any size is accepted; otherwise one above the limit
// could never go. At a limit of 1000 with 600 waiting, 400 bytes are taken and 401 refused.
bool TWriteThread::PostRequest(std::vector<uint8_t> bytes) {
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
    // The eventfd adds up wake-ups, so several posts may cost one wake; the thread then empties
    // the queue before it polls again.
    const uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
    return true;
}

bool TWriteThread::TakeRequest(std::vector<uint8_t>& request) {
    std::lock_guard lock(queueLock_);
    if (queue_.empty())
        return false;
    request = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= request.size();
    return true;
}

void TWriteThread::CloseQueue() {
    // Requests still queued are dropped unwritten; later ones are refused.
    std::lock_guard lock(queueLock_);
    // Set under the lock PostRequest takes, so a block is either queued and counted here or
    // refused.
    queueClosed_ = true;
    unsent_ += static_cast<uint32_t>(queue_.size());
    queue_.clear();
    queuedBytes_ = 0;
}

// Call with ioLock_ held. An entry's end is handedOver_ after its last byte: blocks of 100 and 50
// bytes end at 100 and 150, and with 30 bytes still in the port 120 are gone, so the first is
// reported and the second waits. The min stops the subtraction from wrapping.
void TWriteThread::ConfirmSent() {
    if (inPort_.empty())
        return;
    const std::size_t queued = CommHandle.OutputQueued();
    portQueued_.store(queued, std::memory_order_relaxed);
    const uint64_t sent = handedOver_ - std::min<uint64_t>(queued, handedOver_);
    while (!inPort_.empty() && inPort_.front().end <= sent) {
        // Under the lock, so that blocks are reported in the order they went out.
        if (onWritten_)
            onWritten_(inPort_.front().bytes.data(), inPort_.front().bytes.size());
        inPort_.pop_front();
    }
}

void TWriteThread::DropInPort() {
    unsent_ += static_cast<uint32_t>(inPort_.size());
    inPort_.clear();
    portQueued_.store(0, std::memory_order_relaxed);
}

void TWriteThread::PurgeOutput() {
    std::lock_guard io(ioLock_);
    // Blocks that have already left are reported first, or the purge would count them as unsent.
    ConfirmSent();
    CommHandle.Purge(PURGE_TXCLEAR);
    // Tells a WriteRequest that is between two portions to drop the rest of its block.
    ++purges_;
    DropInPort();
}

TWriteThread::Step TWriteThread::WriteRequest(std::vector<uint8_t>& request) {
    uint64_t purgeMark = 0;
    {
        std::lock_guard io(ioLock_);
        purgeMark = purges_;
    }
    std::size_t done = 0;
    for (;;) {
        int paceMs = -1;
        {
            std::lock_guard io(ioLock_);
            if (purges_ != purgeMark) {
                ++unsent_;  // purged while partly written
                return Step::Next;
            }
            // Ports that tell their output buffer hold about half a second of line time at most.
            const std::size_t queued = CommHandle.OutputQueued();
            portQueued_.store(queued, std::memory_order_relaxed);
            const std::size_t limit = limit_.load(std::memory_order_relaxed);
            const std::size_t left = request.size() - done;
            // The excess over half the limit becomes a wait: limit 1000, 450 queued and 100 left
            // give 50 ms. An empty port is given the block whatever its size, or a large one would
            // wait forever.
            if (queued > 0 && queued + left > limit / 2) {
                const std::size_t excess = queued + left - limit / 2;
                paceMs = static_cast<int>(std::clamp<std::size_t>(excess * 1000 / limit, 1, MaxPaceMs));
            } else {
                std::size_t n = 0;
                const IoResult r = CommHandle.WriteSome(request.data() + done, left, n);
                done += n;
                handedOver_ += n;
                if (r != IoResult::Done) {
                    ++unsent_;
                    return Step::Fail;
                }
                if (done == request.size()) {
                    inPort_.push_back({std::move(request), handedOver_});
                    ConfirmSent();
                    return Step::Next;
                }
            }
        }
        if (paceMs >= 0) {
            // Waiting on the close event instead of sleeping lets a close cut the pause short.
            if (CloseEvent_.Wait(paceMs)) {
                ++unsent_;
                return Step::Stop;
            }
            continue;
        }
        const IoResult w = CommHandle.WaitWritable(CloseEvent_, -1);
        if (w != IoResult::Done) {
            ++unsent_;
            return w == IoResult::Closed ? Step::Stop : Step::Fail;
        }
    }
}

// Returns false on a close, and also sets failed when polling breaks. The queue is tried before
// the poll, so a close is not noticed here while blocks are waiting; Execute checks for it after
// each take.
bool TWriteThread::WaitForRequest(std::vector<uint8_t>& request, bool& failed) {
    while (!TakeRequest(request)) {
        int timeout = -1;
        {
            // Unconfirmed blocks need a regular look at the port; without them the thread sleeps
            // until it is woken.
            std::lock_guard io(ioLock_);
            if (!inPort_.empty())
                timeout = ConfirmEveryMs;
        }
        pollfd fds[2] = {{CloseEvent_.Fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int r = poll(fds, 2, timeout);
        if (r < 0 && errno == EINTR)
            continue;
        if (r > 0 && fds[0].revents != 0)
            return false;
        if (r == 0) {
            std::lock_guard io(ioLock_);
            ConfirmSent();
            continue;
        }
        if (r > 0 && fds[1].revents == POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] auto n = read(wakeFd_, &count, sizeof count);
            continue;
        }
        failed = true;
        return false;
    }
    return true;
}

void TWriteThread::Execute() {
    std::vector<uint8_t> request;
    bool failed = false;
    while (WaitForRequest(request, failed)) {
        if (CloseEvent_.IsSignalled()) {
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
    // The last confirmation comes before the purge, so that blocks already sent are reported and
    // the remainder counted as unsent.
    ConfirmSent();
    CommHandle.Purge(PURGE_TXABORT | PURGE_TXCLEAR);
    DropInPort();
}

}  // namespace dln7w
