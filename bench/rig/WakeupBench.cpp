// Wake-ups a second of each of the console's threads on the kernel's serial drivers, inside the
// rig's guest: connected and idle, then during the load test at its defaults, on the FTDI
// adapter (COM33), the UART (COM2) and, beside them, a pseudo-terminal served by dln7w-panel in
// the guest (COM241). A wake-up is a voluntary context switch of the thread as /proc/self/task
// counts it (it waited and was woken); the involuntary ones (it was preempted, by the kernel's
// own work for a write, say) are shown beside them.
// Usage (in the guest: scripts/serial-rig.sh --bench [seconds]): bench_wakeups [seconds]

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rig/RigSupport.h"
#include "session/ConsoleLog.h"
#include "session/ConsoleSession.h"
#include "support/ChildProcess.h"
#include "support/Pty.h"
#include "support/ThreadWakeups.h"

namespace {

using dln7w::bench::ThreadContextSwitches;
using dln7w::bench::ThreadSwitches;
using Table = std::map<std::string, ThreadSwitches>;

constexpr uint8_t Target = 5;

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Rate {
    double Woken = 0;      // voluntary switches a second
    double Preempted = 0;  // involuntary ones
};
using Rates = std::map<std::string, Rate>;

// Per thread: switches between two readings, a second. A thread that was not there at the
// first reading counts from 0.
Rates PerSecond(const Table& before, const Table& after, double seconds) {
    Rates rates;
    for (const auto& [name, now] : after) {
        const auto then = before.find(name);
        const ThreadSwitches base = then == before.end() ? ThreadSwitches{} : then->second;
        rates[name] = {static_cast<double>(now.Voluntary - base.Voluntary) / seconds,
                       static_cast<double>(now.Involuntary - base.Involuntary) / seconds};
    }
    return rates;
}

struct Figures {
    Rates Idle;
    Rates Load;
    double FramesPerSecond = 0;  // logged as sent during the load test
};

std::optional<Figures> Measure(int com, int seconds) {
    dln7w::ConsoleSession session(dln7w::SystemPortRoots());
    const QString sentPrefix = QStringLiteral("Отправлена команда: ");
    long sent = 0;
    QObject::connect(&session.Log(), &dln7w::ConsoleLog::LinesReady,
                     [&](const QString& lines) { sent += lines.count(sentPrefix); });
    session.SetPortNumber(com);
    if (!session.Connect(Target))
        return std::nullopt;
    Spin(1000);  // the connection settles: the first status, the journal's first lines

    Figures f;
    const Table idleStart = ThreadContextSwitches();
    Spin(seconds * 1000);
    f.Idle = PerSecond(idleStart, ThreadContextSwitches(), seconds);

    dln7w::LoadTestSettings settings = session.CurrentLoadTestSettings();
    settings.Enabled = true;
    session.FlushLog();
    const long sentBefore = sent;
    const Table loadStart = ThreadContextSwitches();
    session.ApplyLoadTest(settings);
    Spin(seconds * 1000);
    f.Load = PerSecond(loadStart, ThreadContextSwitches(), seconds);
    session.StopLoadTest();
    session.FlushLog();
    f.FramesPerSecond = static_cast<double>(sent - sentBefore) / seconds;
    session.Disconnect();
    return f;
}

void Row(const std::string& name, Rate idle, Rate load, double frames) {
    const double perFrame = frames > 0 ? load.Woken / frames : 0.0;
    std::printf("  %-16s %9.1f %9.1f %9.1f %10.2f %12.1f\n", name.c_str(), idle.Woken,
                idle.Preempted, load.Woken, perFrame, load.Preempted);
}

void Print(const std::string& port, const Figures& f) {
    std::printf("\n%s: %.1f frames/s logged as sent during the load test\n", port.c_str(),
                f.FramesPerSecond);
    std::printf("  %-16s %9s %9s %9s %10s %12s\n", "thread", "idle /s", "(preempt)", "load /s",
                "per frame", "(preempt /s)");
    Rate idle;
    Rate load;
    for (const auto& [name, rate] : f.Load) {
        const auto i = f.Idle.find(name);
        const Rate idleRate = i == f.Idle.end() ? Rate{} : i->second;
        idle = {idle.Woken + idleRate.Woken, idle.Preempted + idleRate.Preempted};
        load = {load.Woken + rate.Woken, load.Preempted + rate.Preempted};
        Row(name, idleRate, rate, f.FramesPerSecond);
    }
    Row("all threads", idle, load, f.FramesPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::printf(
        "Wake-ups of the console's threads, %d s connected and idle, then %d s of the "
        "load test at its defaults (target 5); the panels answer nothing\n",
        seconds, seconds);
    dln7w::rig::SetPanelsEcho(false);

    for (const dln7w::rig::GuestLine& line : dln7w::rig::GuestLines()) {
        const auto f = Measure(line.Com, seconds);
        if (!f) {
            std::printf("\n%s: could not connect\n", line.Name.c_str());
            continue;
        }
        Print(line.Name + ", COM" + std::to_string(line.Com), *f);
    }

    // A pseudo-terminal beside them, its panel in this machine.
    const dln7w::test::TempVirtualFolder folder;
    dln7w::test::ChildProcess panel(DLN7W_PANEL_PROGRAM, {"--machine", "--quiet"});
    if (panel.WaitFor("PORT ").empty()) {
        std::printf("\npseudo-terminal: the panel did not start\n");
        return 1;
    }
    const auto f = Measure(241, seconds);
    if (f)
        Print("pseudo-terminal (dln7w-panel), COM241", *f);
    return 0;
}
