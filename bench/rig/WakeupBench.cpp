// Wake-ups a second of each of the console's threads on the kernel's serial drivers, inside the
// rig's guest: connected and idle, then during the load test at its defaults, on the FTDI
// adapter (COM33), the UART (COM2) and, beside them, a pseudo-terminal served by dln7w-panel in
// the guest (COM241). A wake-up is a context switch of the thread as /proc/self/task counts
// it (it waited and was woken, or it was preempted).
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

// Per thread: switches between two readings, a second. A thread that was not there at the
// first reading counts from 0.
std::map<std::string, double> PerSecond(const Table& before, const Table& after, double seconds) {
    std::map<std::string, double> rates;
    for (const auto& [name, now] : after) {
        const auto then = before.find(name);
        const unsigned long base = then == before.end() ? 0 : then->second.Total();
        rates[name] = static_cast<double>(now.Total() - base) / seconds;
    }
    return rates;
}

struct Figures {
    std::map<std::string, double> Idle;  // wake-ups a second
    std::map<std::string, double> Load;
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

void Print(const char* port, const Figures& f) {
    std::printf("\n%s: %.1f frames/s logged as sent during the load test\n", port,
                f.FramesPerSecond);
    std::printf("  %-18s %12s %12s %14s\n", "thread", "idle /s", "load /s", "load / frame");
    double idle = 0;
    double load = 0;
    for (const auto& [name, rate] : f.Load) {
        const auto i = f.Idle.find(name);
        const double idleRate = i == f.Idle.end() ? 0 : i->second;
        idle += idleRate;
        load += rate;
        std::printf("  %-18s %12.1f %12.1f %14.2f\n", name.c_str(), idleRate, rate,
                    f.FramesPerSecond > 0 ? rate / f.FramesPerSecond : 0.0);
    }
    std::printf("  %-18s %12.1f %12.1f %14.2f\n", "all threads", idle, load,
                f.FramesPerSecond > 0 ? load / f.FramesPerSecond : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::printf("Wake-ups of the console's threads, %d s connected and idle, then %d s of the "
                "load test at its defaults (target 5); the panels answer nothing\n",
                seconds, seconds);
    dln7w::rig::SetPanelsEcho(false);

    for (const dln7w::rig::GuestLine& line : dln7w::rig::GuestLines()) {
        const auto f = Measure(line.Com, seconds);
        if (!f) {
            std::printf("\n%s: could not connect\n", line.Name.c_str());
            continue;
        }
        Print((line.Name + ", COM" + std::to_string(line.Com)).c_str(), *f);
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
