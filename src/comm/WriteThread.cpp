#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "comm/Workers.h"
#include "platform/CloseEvent.h"

namespace dln7w {

TWriteThread::TWriteThread(SerialPort& port, const CloseEvent& close,
                           std::shared_ptr<NotifyWindow> window, uint64_t generation)
    : TWorkerThread(port, close, std::move(window), generation),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

TWriteThread::~TWriteThread() {
    Join();
    close(wakeFd_);
}

bool TWriteThread::PostRequest(std::vector<uint8_t> bytes) {
    {
        std::lock_guard lock(queueLock_);
        if (queueClosed_)
            return false;
        queue_.push_back(std::move(bytes));
    }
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
    return true;
}

void TWriteThread::CloseQueue() {
    // Requests still queued are dropped unwritten; later ones are refused.
    std::lock_guard lock(queueLock_);
    queueClosed_ = true;
    queue_.clear();
}

void TWriteThread::Execute() {
    std::vector<uint8_t> request;
    for (;;) {
        if (!TakeRequest(request)) {
            pollfd fds[2] = {{CloseEvent_.Fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            const int r = poll(fds, 2, -1);
            if (r < 0 && errno == EINTR)
                continue;
            if (r > 0 && fds[0].revents != 0)
                break;
            if (r > 0 && fds[1].revents == POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] auto n = read(wakeFd_, &count, sizeof count);
                continue;
            }
            PostFailure();
            break;
        }
        if (CloseEvent_.IsSignalled())
            break;
        const IoResult r = CommHandle.Write(request.data(), request.size(), CloseEvent_);
        if (r == IoResult::Closed)
            break;
        if (r != IoResult::Done) {
            PostFailure();
            break;
        }
    }
    CloseQueue();
    CommHandle.Purge(PURGE_TXABORT | PURGE_TXCLEAR);
}

}  // namespace dln7w
