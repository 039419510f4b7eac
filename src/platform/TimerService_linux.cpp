#include "platform/TimerService.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/CurrentThread.h"
#include "platform/UniqueFd.h"
#include "platform/WakeEvent.h"

namespace dln7w {

namespace {

// steady_clock is CLOCK_MONOTONIC on Linux, the clock the timerfd is armed on.
using Clock = std::chrono::steady_clock;

constexpr long NanosecondsPerSecond = 1'000'000'000;

struct Timer {
    std::function<void()> tick;
    Clock::duration period;
    Clock::time_point next;
    uint64_t skipped;
};

}  // namespace

// Thread safety: every member is guarded by mutex_ except the descriptors (fixed for the
// engine's life) and thread_ (written only by Launch and Stop, on the owner's thread). The
// thread holds a reference to the engine, so an engine stopped from inside a tick lives until
// the thread has left its loop.
class TimerService::Engine {
  public:
    Engine();  // throws std::system_error when no timer descriptor or wake event can be made
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static void Launch(const std::shared_ptr<Engine>& engine);  // throws std::system_error
    void Stop();

    uint32_t Start(uint32_t periodMs, std::function<void()> tick);
    bool Kill(uint32_t id);
    bool IsActive(uint32_t id);
    uint64_t Skipped(uint32_t id);
    bool OnThread() const { return std::this_thread::get_id() == threadId_; }

  private:
    using Timers = std::map<uint32_t, Timer>;

    void Run();
    void Tick(std::unique_lock<std::mutex>& lock, Timers::iterator it, Clock::time_point now);
    // Arms the timer descriptor for the deadline; false when it refused (the wait then counts
    // the time itself).
    bool Arm(const Timer* earliest);
    void WaitForEvent(int timeoutMs);

    UniqueFd timerFd_;
    WakeEvent wake_;
    std::mutex mutex_;
    std::condition_variable tickDone_;
    Timers timers_;
    uint32_t lastId_ = 0;
    uint32_t running_ = 0;  // id of the tick running now, 0 for none
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadId_;
};

TimerService::Engine::Engine()
    : timerFd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!timerFd_.Valid())
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
}

void TimerService::Engine::Launch(const std::shared_ptr<Engine>& engine) {
    std::lock_guard lock(engine->mutex_);
    engine->thread_ = std::thread([engine] {
        NameCurrentThread("dln7w-timer");
        engine->Run();
    });
    engine->threadId_ = engine->thread_.get_id();
}

void TimerService::Engine::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        timers_.clear();
    }
    wake_.Signal();
    // Stopped from inside a tick: the loop ends when the tick returns; the thread keeps the
    // engine alive until then.
    if (OnThread())
        thread_.detach();
    else
        thread_.join();
}

uint32_t TimerService::Engine::Start(uint32_t periodMs, std::function<void()> tick) {
    const Clock::duration period = std::chrono::milliseconds(periodMs);
    std::lock_guard lock(mutex_);
    if (stopping_)
        return 0;
    do {
        ++lastId_;
    } while (lastId_ == 0 || lastId_ == running_ || timers_.contains(lastId_));
    timers_.emplace(lastId_, Timer{std::move(tick), period, Clock::now() + period, 0});
    wake_.Signal();
    return lastId_;
}

bool TimerService::Engine::Kill(uint32_t id) {
    std::unique_lock lock(mutex_);
    if (timers_.erase(id) == 0)
        return false;
    // Ticks run only on the service thread, so there a tick of this timer is either the
    // caller itself or not running at all.
    if (!OnThread())
        tickDone_.wait(lock, [&] { return running_ != id; });
    return true;
}

bool TimerService::Engine::IsActive(uint32_t id) {
    std::lock_guard lock(mutex_);
    return timers_.contains(id);
}

uint64_t TimerService::Engine::Skipped(uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.skipped;
}

void TimerService::Engine::Run() {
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
        int timeoutMs = -1;
        if (!Arm(due == timers_.end() ? nullptr : &due->second)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due->second.next - now);
            timeoutMs = static_cast<int>(left.count());
        }
        lock.unlock();
        WaitForEvent(timeoutMs);
        lock.lock();
    }
}

void TimerService::Engine::Tick(std::unique_lock<std::mutex>& lock, Timers::iterator it,
                                Clock::time_point now) {
    Timer& timer = it->second;
    timer.next += timer.period;
    if (timer.next <= now) {
        // Late by more than a period: drop the deadlines that passed instead of firing a burst.
        const auto behind = (now - timer.next) / timer.period + 1;
        timer.next += behind * timer.period;
        timer.skipped += static_cast<uint64_t>(behind);
    }
    running_ = it->first;
    // A copy: the tick may kill its own timer, which erases the original.
    const std::function<void()> tick = timer.tick;
    lock.unlock();
    tick();
    lock.lock();
    running_ = 0;
    tickDone_.notify_all();
}

bool TimerService::Engine::Arm(const Timer* earliest) {
    itimerspec spec{};  // all zero disarms
    if (earliest != nullptr) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(earliest->next.time_since_epoch())
                .count();
        spec.it_value.tv_sec = static_cast<time_t>(ns / NanosecondsPerSecond);
        spec.it_value.tv_nsec = static_cast<long>(ns % NanosecondsPerSecond);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
            spec.it_value.tv_nsec = 1;  // zero would disarm
    }
    return timerfd_settime(timerFd_.Get(), TFD_TIMER_ABSTIME, &spec, nullptr) == 0 ||
           earliest == nullptr;  // a timer left armed only wakes the loop once more
}

void TimerService::Engine::WaitForEvent(int timeoutMs) {
    pollfd fds[2] = {{timerFd_.Get(), POLLIN, 0}, {wake_.Fd(), POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0)
        return;  // time-out or EINTR: the loop looks again
    if (fds[0].revents != 0) {
        uint64_t expirations = 0;  // non-blocking; reading disarms the readiness
        [[maybe_unused]] const ssize_t n = read(timerFd_.Get(), &expirations, sizeof expirations);
    }
    if (fds[1].revents != 0)
        wake_.Consume();
}

TimerService::TimerService() {
    try {
        auto engine = std::make_shared<Engine>();
        Engine::Launch(engine);
        engine_ = std::move(engine);
    } catch (const std::system_error&) {
        engine_.reset();  // no descriptors or thread to be had: every start is refused
    }
}

TimerService::~TimerService() {
    if (engine_)
        engine_->Stop();
}

uint32_t TimerService::Start(uint32_t periodMs, std::function<void()> tick) {
    if (periodMs == 0 || !tick || !engine_)
        return 0;
    return engine_->Start(periodMs, std::move(tick));
}

bool TimerService::Kill(uint32_t id) {
    return engine_ && id != 0 && engine_->Kill(id);
}

bool TimerService::IsActive(uint32_t id) const {
    return engine_ && id != 0 && engine_->IsActive(id);
}

uint64_t TimerService::SkippedTicks(uint32_t id) const {
    return engine_ ? engine_->Skipped(id) : 0;
}

bool TimerService::OnServiceThread() const {
    return engine_ && engine_->OnThread();
}

}  // namespace dln7w
