#include "platform/TimerService.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/CurrentThread.h"
#include "platform/TimerWait.h"

namespace dln7w {

namespace {

using Clock = TimerWait::Clock;

struct Timer {
    std::function<void()> tick;
    Clock::duration period;
    Clock::time_point next;
    uint64_t skipped;
};

}  // namespace

// Thread safety: every member is guarded by mutex_ except the wait (its own) and thread_ (written
// only by Launch and Stop, on the owner's thread). The thread holds a reference to the engine, so
// an engine stopped from inside a tick lives until the thread has left its loop.
class TimerService::Engine {
  public:
    Engine() = default;  // throws std::system_error when the system gives no timer to wait on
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

    TimerWait wait_;
    std::mutex mutex_;
    std::condition_variable tickDone_;
    Timers timers_;
    uint32_t lastId_ = 0;
    uint32_t running_ = 0;  // id of the tick running now, 0 for none
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadId_;
};

void TimerService::Engine::Launch(const std::shared_ptr<Engine>& engine) {
    std::lock_guard lock(engine->mutex_);
    engine->thread_ = std::thread([engine] {
        NameCurrentThread("dln7w-timer");
        // A late tick is a skipped one, and a sender's tick may write its frame itself, as
        // the raised writer would.
        RaiseCurrentThreadPriority();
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
    wait_.Wake();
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
    wait_.Wake();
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
        const std::optional<Clock::time_point> deadline =
            due == timers_.end() ? std::nullopt : std::optional(due->second.next);
        lock.unlock();
        wait_.Until(deadline);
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
    if (periodMs == 0 || periodMs > MaxPeriodMs || !tick || !engine_)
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
