// The whole load test with its defaults (a count-down frame every 1000 ms, a random frame every
// 3 ms, red, from 88) sent by the main window into a pseudo-terminal, where a peer thread reads
// and decodes every frame with its time of arrival. Prints the frames a second the peer got
// against the 334 scheduled and the 384 a 19200 bit/s 8N1 line carries, the share of the
// logged sends that arrived, the spread of the count-down intervals, the process's CPU use and
// the worst stall of the window's event loop. Never fails.
//
//   bench_loadtest [seconds, default 30]
//   bench_loadtest overload [seconds, default 60]
//   bench_loadtest outside [seconds, default 30] [console program, default this build's]
//   bench_loadtest cli [seconds, default 30]
// The second runs the test with a 1 ms pause (5000 bytes a second offered) into a peer that
// reads at 1920 bytes a second like the far end of a 19200 bit/s line, then disconnects, and
// prints the frames logged as sent, refused and dropped at the disconnect against those the
// peer got. The third measures the real program from outside (OutsideBench.cpp), and then, in
// the same run, dln7w's load test the same way (CliOutsideBench.cpp); the fourth that alone.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include "OutsideBench.h"
#include "comm/SerialLink.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "e2e/WireFrames.h"
#include "journal/Journal.h"
#include "session/ConsoleSession.h"
#include "support/Heartbeat.h"
#include "support/IsolatedPorts.h"
#include "support/Pty.h"
#include "support/ThreadCpu.h"

namespace {

using dln7w::test::WireFrame;

constexpr uint8_t Target = 5;
constexpr double ScheduledPerSecond = 1000.0 / 3.0 + 1.0;  // pauses plus the count-down
constexpr double LinePerSecond = 19200.0 / 10.0 / 5.0;     // 8N1, five bytes a frame

using dln7w::bench::Heartbeat;

// Runs the event loop until `done` holds or `limitMs` passed, checking every 5 ms.
void RunUntil(const std::function<bool()>& done, int limitMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    poll.start(5);
    if (!done())
        loop.exec();
}

// Runs the event loop for `ms` with nothing of the harness but the heartbeat.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

struct Spread {
    std::size_t gaps = 0;
    double min = 0, mean = 0, max = 0, sd = 0;  // milliseconds
};

Spread GapsOf(const std::vector<int64_t>& timesUs) {
    Spread s;
    if (timesUs.size() < 2)
        return s;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < timesUs.size(); ++i)
        gaps.push_back(static_cast<double>(timesUs[i] - timesUs[i - 1]) / 1000.0);
    s.gaps = gaps.size();
    s.min = *std::min_element(gaps.begin(), gaps.end());
    s.max = *std::max_element(gaps.begin(), gaps.end());
    for (double g : gaps) s.mean += g;
    s.mean /= static_cast<double>(gaps.size());
    for (double g : gaps) s.sd += (g - s.mean) * (g - s.mean);
    s.sd = std::sqrt(s.sd / static_cast<double>(gaps.size()));
    return s;
}

struct LogCounts {
    long sent = 0;
    long failed = 0;
};

LogCounts CountLog(dln7w::ConsoleSession& session, const QWidget& window) {
    LogCounts c;
    session.FlushLog();
    const QString text = window.findChild<dln7w::LogView*>(QStringLiteral("mLog"))->toPlainText();
    c.sent = text.count(QStringLiteral("Отправлена команда: "));
    c.failed = text.count(QStringLiteral("Не удалось отправить команду: "));
    return c;
}

struct RunFigures {
    double wall = 0;       // seconds from switching the test on until it stopped
    double cpu = 0;        // the process's CPU seconds meanwhile
    double idleShare = 0;  // the harness's own share of a core, connected with the test off
    std::map<std::string, double> threads;  // CPU seconds meanwhile by thread name
    double stallMs = 0;                     // worst heartbeat lateness meanwhile
    LogCounts log;
};

// Switches on the defaults the connect has put in place and lets them run.
RunFigures RunLoadTest(dln7w::ConsoleSession& session, const QWidget& window,
                       dln7w::test::PtyDrain& peer, int seconds) {
    Heartbeat heartbeat;
    QCoreApplication::processEvents();
    const double idleStart = CpuSeconds();
    constexpr int IdleMs = 5000;
    Wait(IdleMs);
    const double idleShare = (CpuSeconds() - idleStart) / (IdleMs / 1000.0);
    heartbeat.Reset();
    dln7w::LoadTestSettings settings = session.CurrentLoadTestSettings();
    settings.Enabled = true;
    const double cpuStart = CpuSeconds();
    const auto threadsStart = dln7w::bench::ThreadCpuSeconds();
    const int64_t startUs = dln7w::test::SteadyMicros();
    session.ApplyLoadTest(settings);
    Wait(seconds * 1000);
    session.StopLoadTest();
    RunFigures run;
    run.wall = static_cast<double>(dln7w::test::SteadyMicros() - startUs) / 1e6;
    run.idleShare = idleShare;
    run.cpu = CpuSeconds() - cpuStart;
    run.threads = dln7w::bench::ThreadCpuSeconds();
    for (auto& [name, used] : run.threads) {
        const auto it = threadsStart.find(name);
        used -= it == threadsStart.end() ? 0.0 : it->second;
    }
    run.stallMs = heartbeat.WorstStallMs();
    // The log takes in the last lines; the peer the last frames.
    RunUntil([&] { return static_cast<long>(peer.FrameCount()) >= CountLog(session, window).sent; },
             3000);
    Wait(100);
    run.log = CountLog(session, window);
    peer.Stop();
    return run;
}

void Report(const dln7w::test::WireDecoder& wire, const RunFigures& run) {
    std::vector<int64_t> countdownUs;
    std::vector<int64_t> randomUs;
    long bad = 0;
    long breaks = 0;
    int lastValue = -1;
    for (const WireFrame& f : wire.Frames()) {
        bad += f.checksumOk ? 0 : 1;
        if (f.address != Target) {
            randomUs.push_back(f.tUs);
            continue;
        }
        countdownUs.push_back(f.tUs);
        if (lastValue > 0 && f.value != lastValue - 1)
            ++breaks;
        lastValue = f.value;
    }
    const double wall = run.wall;
    const auto received = static_cast<double>(wire.Frames().size());
    const Spread cd = GapsOf(countdownUs);
    const Spread rnd = GapsOf(randomUs);
    std::printf("load test 1000 ms / 3 ms, red, from 88, address %d, for %.1f s into a pty\n",
                Target, wall);
    std::printf(
        "peer received %.0f frames = %.1f frames/s (scheduled %.0f/s: %.1f %%; a 19200 bit/s "
        "8N1 line carries %.0f/s: %.1f %% of it)\n",
        received, received / wall, ScheduledPerSecond, 100.0 * received / wall / ScheduledPerSecond,
        LinePerSecond, 100.0 * received / wall / LinePerSecond);
    std::printf(
        "logged as sent %ld, failed %ld; delivered %.2f %% of the logged sends "
        "(target: >= 99 %% of scheduled)\n",
        run.log.sent, run.log.failed,
        run.log.sent > 0 ? 100.0 * received / static_cast<double>(run.log.sent) : 0.0);
    std::printf("wire: %llu bytes, %ld bad checksums, %llu stray bytes, %zu pending\n",
                static_cast<unsigned long long>(wire.Bytes()), bad,
                static_cast<unsigned long long>(wire.StrayBytes()), wire.Pending());
    std::printf(
        "count-down: %zu frames, %ld breaks, interval min/mean/max/sd %.2f/%.2f/%.2f/%.2f ms\n",
        countdownUs.size(), breaks, cd.min, cd.mean, cd.max, cd.sd);
    std::printf("random frames: %zu, gap min/mean/max/sd %.3f/%.3f/%.3f/%.3f ms\n", randomUs.size(),
                rnd.min, rnd.mean, rnd.max, rnd.sd);
    std::printf("CPU: %.2f s over %.1f s = %.1f %% of one core\n", run.cpu, wall,
                100.0 * run.cpu / wall);
    double peer = 0;
    for (const auto& [name, seconds] : run.threads) {
        std::printf("  thread %-16s %.2f s = %.1f %%\n", name.c_str(), seconds,
                    100.0 * seconds / wall);
        if (name == "test-peer")
            peer += seconds;
    }
    std::printf("harness alone (connected, test off): %.1f %% of one core\n",
                100.0 * run.idleShare);
    std::printf(
        "console (all but the test peer and the idle harness): %.1f %% of one core at %.1f "
        "frames/s (target: <= 5 %%)\n",
        100.0 * ((run.cpu - peer) / wall - run.idleShare), received / wall);
    std::printf("worst event-loop stall %.1f ms (target: <= 50 ms)\n", run.stallMs);
}

// Counts the log's verdicts on frames in the journal (the view is bounded and was cleared).
struct Verdicts {
    long sent = 0;
    long refused = 0;
    long unsentAtDisconnect = 0;
};

Verdicts ReadVerdicts(const std::string& journal) {
    Verdicts v;
    std::ifstream in(journal);
    std::string line;
    const std::string unsent = "Не отправлено команд при отключении: ";
    while (std::getline(in, line)) {
        if (line.find(": Отправлена команда: ") != std::string::npos)
            ++v.sent;
        else if (line.find(": Не удалось отправить команду: ") != std::string::npos)
            ++v.refused;
        else if (const auto at = line.find(unsent); at != std::string::npos)
            v.unsentAtDisconnect += std::stol(line.substr(at + unsent.size()));
    }
    return v;
}

void Overload(dln7w::ConsoleSession& session, dln7w::test::PtyPair& pty, int seconds) {
    constexpr std::size_t LineBytesPerSecond = 1920;
    dln7w::test::PtyDrain peer(pty.Master(), LineBytesPerSecond);
    session.ApplyLoadTest({true, 1000, 1, 0, 88});
    Wait(seconds * 1000);
    session.Disconnect();  // in the middle of the traffic
    // The peer takes in the rest of what reached the pty, at its own pace.
    const int64_t stopUs = dln7w::test::SteadyMicros();
    std::size_t last = 0;
    while (dln7w::test::SteadyMicros() - stopUs < 60'000'000) {
        Wait(1000);
        const std::size_t now = peer.FrameCount();
        if (now == last)
            break;
        last = now;
    }
    peer.Stop();
    session.LogJournal().WaitWritten(std::chrono::seconds(10));
    const Verdicts v = ReadVerdicts(session.LogJournal().CurrentFile());
    const auto received = static_cast<long>(peer.Decoder().Frames().size());
    const double offered = 1000.0 + 1.0;  // frames a second: pauses and the count-down
    std::printf(
        "overload: 1000 ms / 1 ms (%.0f frames/s = %.0f bytes/s offered) for %d s into a "
        "peer reading %zu bytes/s, then disconnect\n",
        offered, offered * 5, seconds, LineBytesPerSecond);
    std::printf(
        "logged as sent %ld, refused (logged as failed) %ld, dropped at the disconnect %ld; "
        "the peer received %ld frames (%s), %llu stray bytes\n",
        v.sent, v.refused, v.unsentAtDisconnect, received,
        received == v.sent ? "equal to the sent" : "DIFFERENT from the sent",
        static_cast<unsigned long long>(peer.Decoder().StrayBytes()));
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "outside" || mode == "cli") {
        const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
        if (mode == "outside")
            dln7w::bench::MeasureFromOutside(seconds, argc > 3 ? argv[3] : "");
        return dln7w::bench::MeasureCommandLine(seconds);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool overload = argc > 1 && std::string(argv[1]) == "overload";
    const int secondsArg = overload ? 2 : 1;
    const int seconds =
        argc > secondsArg ? std::max(1, std::atoi(argv[secondsArg])) : (overload ? 60 : 30);
    QApplication app(argc, argv);

    dln7w::test::TempVirtualFolder folder;
    dln7w::test::PtyPair pty;
    folder.Register(pty);
    dln7w::ConsoleSession session(dln7w::test::IsolatedPortRoots());
    dln7w::MainWindow w(session);
    dln7w::test::ShowStarted(w);
    session.Connect(Target);
    if (!session.Connected()) {
        std::printf("could not connect to the pseudo-terminal (COM%d)\n", session.PortNumber());
        return EXIT_SUCCESS;
    }
    if (overload) {
        Overload(session, pty, seconds);
        return EXIT_SUCCESS;
    }
    dln7w::test::PtyDrain peer(pty.Master());
    const RunFigures run = RunLoadTest(session, w, peer, seconds);
    Report(peer.Decoder(), run);
    session.Disconnect();
    return EXIT_SUCCESS;
}
