// Compares the timer service with a naive sleep_for(period) loop: how far each tick lands
// from the ideal schedule start + k * period, idle and with a busy thread beside it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/TimerService.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Timestamps of one measurement. The start is taken just before the timer or the first sleep
// begins, so the ideal deadlines count from it. A naive run leaves the skip count at 0.
struct Run {
    Clock::time_point start;
    std::vector<Clock::time_point> ticks;
    uint64_t skippedByService = 0;
};

// Shared between the service's callback and the waiting benchmark thread. The mutex guards the
// tick list, and the condition variable is signalled once the list holds the wanted number.
struct ServiceRecorder {
    std::mutex mutex;
    std::condition_variable full;
    std::vector<Clock::time_point> ticks;
    std::size_t wanted = 0;
};

// Takes the time before locking, so that waiting for the mutex doesn't count as lateness. Ticks
// beyond the wanted number are dropped, which keeps the list at exactly that size while the timer
// runs on until it is killed.
void RecordTick(ServiceRecorder& r) {
    const auto now = Clock::now();
    std::lock_guard lock(r.mutex);
    if (r.ticks.size() < r.wanted)
        r.ticks.push_back(now);
    if (r.ticks.size() == r.wanted)
        r.full.notify_all();
}

// Starts a timer, blocks until count ticks are recorded, then stops it. The callback holds a
// reference to the local recorder, so the timer has to be killed before this function returns.
Run RunService(dln7w::TimerService& service, uint32_t periodMs, std::size_t count) {
    ServiceRecorder recorder;
    recorder.wanted = count;
    recorder.ticks.reserve(count);
    Run run;
    run.start = Clock::now();
    const uint32_t id = service.Start(periodMs, [&recorder] { RecordTick(recorder); });
    {
        std::unique_lock lock(recorder.mutex);
        recorder.full.wait(lock, [&] { return recorder.ticks.size() == count; });
    }
    // The count is asked for while the timer id is still live, before Kill.
    run.skippedByService = service.SkippedTicks(id);
    service.Kill(id);
    run.ticks = recorder.ticks;
    return run;
}

// Each sleep begins only after the previous tick is stored, so every overshoot pushes all later
// ticks back and adds up as drift.
Run RunNaive(uint32_t periodMs, std::size_t count) {
    Run run;
    run.ticks.reserve(count);
    run.start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
        run.ticks.push_back(Clock::now());
    }
    return run;
}

// Each tick is matched to the latest ideal deadline not after it; deadlines up to the last
// tick that got no tick of their own are missed. Drift: last tick against start + n * period.
void Report(const char* method, const char* load, uint32_t periodMs, const Run& run) {
    // Needs at least two ticks: the mean divides by n - 1, and the first and last ticks are read
    // directly.
    const double period = periodMs;
    std::vector<double> lateness;
    for (const auto& t : run.ticks) {
        const double since = Ms(t - run.start).count();
        // Truncation picks the deadline already passed: with a 3 ms period, a tick at 7.2 ms gets
        // slot 2 and is 1.2 ms late. The minimum of 1 makes a first tick at 2.9 ms count as 0.1 ms
        // early, not as 2.9 ms late against the start.
        const double slot = std::max(1.0, static_cast<double>(static_cast<long>(since / period)));
        lateness.push_back(since - slot * period);
    }
    std::sort(lateness.begin(), lateness.end());
    const std::size_t n = run.ticks.size();
    const double last = Ms(run.ticks.back() - run.start).count();
    const double mean =
        Ms(run.ticks.back() - run.ticks.front()).count() / static_cast<double>(n - 1);
    const long slots = static_cast<long>(last / period);
    // With a 3 ms period and 1000 ticks, a last tick at 3010 ms has passed 1003 deadlines, so 3
    // are missed and the drift is 10 ms.
    const long missed = std::max(0L, slots - static_cast<long>(n));
    // Takes the sorted value at the truncated index, without interpolation. With 12 ticks, 0.99 *
    // 11 gives index 10, the second largest.
    auto at = [&](double q) {
        return lateness[static_cast<std::size_t>(q * static_cast<double>(n - 1))];
    };
    std::printf("%-8s %-5s %7u %6zu %10.3f %8.3f %8.3f %8.3f %7ld %9.2f %8llu\n", method, load,
                periodMs, n, mean, at(0.50), at(0.99), lateness.back(), missed,
                last - period * static_cast<double>(n),
                static_cast<unsigned long long>(run.skippedByService));
}

// Keeps one thread spinning for as long as the object lives.
class BusyThread {
  public:
    BusyThread()
        : thread_([this] {
              // Volatile keeps the counting loop from being optimised away. Relaxed order is
              // enough because the flag publishes no other data.
              volatile uint64_t spin = 0;
              while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
          }) {}
    ~BusyThread() {
        stop_ = true;
        thread_.join();
    }
    BusyThread(const BusyThread&) = delete;
    BusyThread& operator=(const BusyThread&) = delete;

  private:
    // Declared before the thread because members are initialised in this order, and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

int main() {
    dln7w::TimerService service;
    struct Setting {
        uint32_t periodMs;
        std::size_t ticks;
    };
    // One run takes about 3 s at 3 ms and 12 s at 1000 ms. With two methods and two loads the
    // whole program needs about a minute.
    const Setting settings[] = {{3, 1000}, {1000, 12}};
    std::printf("cores: %u; times in ms; lateness against start + k * period\n",
                std::thread::hardware_concurrency());
    std::printf("%-8s %-5s %7s %6s %10s %8s %8s %8s %7s %9s %8s\n", "method", "load", "period",
                "ticks", "mean per.", "p50 late", "p99 late", "max late", "missed", "drift",
                "skipped");
    for (const Setting& s : settings) {
        for (const bool busy : {false, true}) {
            const char* load = busy ? "busy" : "idle";
            // Lives to the end of the loop body, so both methods run under the same load, and the
            // thread is joined before the next setting.
            auto spinner = busy ? std::make_unique<BusyThread>() : nullptr;
            Report("service", load, s.periodMs, RunService(service, s.periodMs, s.ticks));
            Report("sleep", load, s.periodMs, RunNaive(s.periodMs, s.ticks));
            std::fflush(stdout);
        }
    }
    return 0;
}
