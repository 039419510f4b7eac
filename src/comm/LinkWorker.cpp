/*
 * Runs a link's reader or writer on its own thread, lets the owner wait a limited time for it to
 * end, and posts its notifications under one connection's generation.
 */
#include "comm/LinkWorkers.h"
#include "platform/CurrentThread.h"

namespace dln7w {

LinkWorker::LinkWorker(SerialPort& port, const WakeEvent& close,
                       std::shared_ptr<LinkNotifier> notifier, uint64_t generation)
    : port_(port), close_(close), notifier_(std::move(notifier)), generation_(generation) {}

LinkWorker::~LinkWorker() = default;

void LinkWorker::Start(const char* name) {
    thread_ = std::thread([this, name] {
        NameCurrentThread(name);
        RaiseCurrentThreadPriority();
        Run();
        // Set under the lock, so a WaitFor about to sleep cannot miss the signal.
        std::lock_guard lock(doneLock_);
        done_ = true;
        doneSignal_.notify_all();
    });
}

bool LinkWorker::WaitFor(int milliseconds) {
    std::unique_lock lock(doneLock_);
    return doneSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this] { return done_; });
}

void LinkWorker::Join() {
    // Destructors join again after a stop, or when Start threw; neither leaves a joinable thread.
    if (thread_.joinable())
        thread_.join();
}

void LinkWorker::Post(Notification n) const {
    notifier_->Post(std::move(n), generation_);
}

void LinkWorker::PostFailure() const {
    Post(LinkFailed{});
}

}  // namespace dln7w
