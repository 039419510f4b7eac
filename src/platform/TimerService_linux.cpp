#include "platform/TimerService.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace dln7w {
namespace {

// steady_clock is CLOCK_MONOTONIC on Linux, the clock the timerfd is armed on.
using Clock = std::chrono::steady_clock;

class UniqueFd {
  public:
    explicit UniqueFd(int fd, const char* what) : fd_(fd) {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), what);
    }
    ~UniqueFd() { close(fd_); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

struct Timer {
    TimerCallback callback;
    void* user;
    Clock::duration period;
    Clock::time_point next;
    uint64_t skipped;
};

// Thread safety: every member is guarded by mutex_ except the fds (fixed for the service's
// life) and thread_ (written only by the constructor and the destructor).
class Service {
  public:
    Service();
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    uint32_t Start(uint32_t periodMs, TimerCallback callback, void* user);
    bool Kill(uint32_t id);
    bool IsActive(uint32_t id);
    uint64_t Skipped(uint32_t id);
    bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  private:
    using Timers = std::map<uint32_t, Timer>;

    void Run();
    void Tick(std::unique_lock<std::mutex>& lock, Timers::iterator it, Clock::time_point now);
    void Arm(const Timer* earliest);
    void WaitForEvent();
    void Wake();

    UniqueFd timerFd_;
    UniqueFd wakeFd_;
    std::mutex mutex_;
    std::condition_variable tickDone_;
    Timers timers_;
    uint32_t lastId_ = 0;
    uint32_t running_ = 0;  // id of the tick running now, 0 for none
    bool stopping_ = false;
    std::thread thread_;
};

// The live service, if one was created; cleared when it is destroyed at exit.
std::atomic<Service*> liveService{nullptr};
// Set for good once the service has been destroyed: later starts are refused.
std::atomic<bool> serviceGone{false};

Service::Service()
    : timerFd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd_create"),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd"),
      thread_([this] { Run(); }) {
    pthread_setname_np(thread_.native_handle(), "dln7w-timer");
    liveService.store(this);
}

Service::~Service() {
    liveService.store(nullptr);
    serviceGone.store(true);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    // exit() called from inside a tick never returns to the service loop: nothing to join.
    if (OnThread()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

uint32_t Service::Start(uint32_t periodMs, TimerCallback callback, void* user) {
    const Clock::duration period = std::chrono::milliseconds(periodMs);
    std::lock_guard lock(mutex_);
    do {
        ++lastId_;
    } while (lastId_ == 0 || lastId_ == running_ || timers_.contains(lastId_));
    timers_.emplace(lastId_, Timer{callback, user, period, Clock::now() + period, 0});
    Wake();
    return lastId_;
}

bool Service::Kill(uint32_t id) {
    std::unique_lock lock(mutex_);
    if (timers_.erase(id) == 0)
        return false;
    // Ticks run only on the service thread, so there a tick of this timer is either the
    // caller itself or not running at all.
    if (!OnThread())
        tickDone_.wait(lock, [&] { return running_ != id; });
    return true;
}

bool Service::IsActive(uint32_t id) {
    std::lock_guard lock(mutex_);
    return timers_.contains(id);
}

uint64_t Service::Skipped(uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.skipped;
}

void Service::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = Clock::now();
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (due == timers_.end() || it->second.next < due->second.next)
                due = it;
        }
        if (due != timers_.end() && due->second.next <= now) {
            Tick(lock, due, now);
            continue;
        }
        Arm(due == timers_.end() ? nullptr : &due->second);
        lock.unlock();
        WaitForEvent();
        lock.lock();
    }
}

void Service::Tick(std::unique_lock<std::mutex>& lock, Timers::iterator it, Clock::time_point now) {
    Timer& timer = it->second;
    timer.next += timer.period;
    if (timer.next <= now) {
        // Late by more than a period: drop the deadlines that passed instead of firing a burst.
        const auto behind = (now - timer.next) / timer.period + 1;
        timer.next += behind * timer.period;
        timer.skipped += static_cast<uint64_t>(behind);
    }
    const uint32_t id = it->first;
    const TimerCallback callback = timer.callback;
    void* const user = timer.user;
    running_ = id;
    lock.unlock();
    callback(id, user);
    lock.lock();
    running_ = 0;
    tickDone_.notify_all();
}

void Service::Arm(const Timer* earliest) {
    itimerspec spec{};  // all zero disarms
    if (earliest != nullptr) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(earliest->next.time_since_epoch())
                .count();
        spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
            spec.it_value.tv_nsec = 1;
    }
    timerfd_settime(timerFd_.Get(), TFD_TIMER_ABSTIME, &spec, nullptr);
}

void Service::WaitForEvent() {
    pollfd fds[2] = {{timerFd_.Get(), POLLIN, 0}, {wakeFd_.Get(), POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0)
        return;  // EINTR: the loop looks again
    for (const pollfd& p : fds) {
        uint64_t count = 0;  // both fds are non-blocking; reading resets them
        if (p.revents != 0) [[maybe_unused]]
            auto n = read(p.fd, &count, sizeof count);
    }
}

void Service::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd_.Get(), &one, sizeof one);
}

Service* Instance() {
    if (serviceGone.load())
        return nullptr;
    try {
        static Service service;
        return &service;
    } catch (const std::system_error&) {
        return nullptr;  // no fds or thread to be had: every start is refused
    }
}

}  // namespace

uint32_t TimerService::Start(uint32_t periodMs, TimerCallback callback, void* user) {
    if (periodMs == 0 || callback == nullptr)
        return 0;
    Service* service = Instance();
    return service == nullptr ? 0 : service->Start(periodMs, callback, user);
}

bool TimerService::Kill(uint32_t id) {
    Service* service = liveService.load();
    return service != nullptr && id != 0 && service->Kill(id);
}

bool TimerService::IsActive(uint32_t id) {
    Service* service = liveService.load();
    return service != nullptr && id != 0 && service->IsActive(id);
}

uint64_t TimerService::SkippedTicks(uint32_t id) {
    Service* service = liveService.load();
    return service == nullptr ? 0 : service->Skipped(id);
}

bool TimerService::OnServiceThread() {
    Service* service = liveService.load();
    return service != nullptr && service->OnThread();
}

}  // namespace dln7w
