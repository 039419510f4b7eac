// How the console's log takes lines handed over from another thread, as a load test does:
// paced at 333 lines a second and as fast as a thread can hand them over. Prints the lines a
// second the window absorbs, the worst stall of its event loop (the lateness of a 10 ms
// heartbeat timer), and the resident memory per line after 1,000,000 lines. Never fails.
//
//   bench_console_log [lines for the flood, default 300000] [lines for memory, default 1000000]

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include "console/LogView.h"
#include "console/TfmMain.h"
#include "support/Heartbeat.h"

namespace {

using dln7w::bench::Heartbeat;

using Clock = std::chrono::steady_clock;

const QString SampleLine = QStringLiteral("Отправлена команда: 6E FF 01 2F 63 ");


// Runs the event loop until `done` holds, checking every 5 ms.
void RunUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    if (!done())
        loop.exec();
}

int LogLines(const dln7w::TfmMain& w) {
    return w.mLog->document()->isEmpty() ? 0 : w.mLog->document()->blockCount();
}

long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

struct Figures {
    double seconds = 0;    // from the first line handed over until the last is in the log
    double stallMs = 0;    // worst heartbeat lateness meanwhile
    double handOverS = 0;  // how long the producer took to hand everything over
};

// Hands `count` lines to AddLog from a second thread, `gap` apart (zero: as fast as possible).
Figures Feed(dln7w::TfmMain& w, Heartbeat& heartbeat, int count, Clock::duration gap) {
    w.mLog->clear();
    QCoreApplication::processEvents();
    heartbeat.Reset();
    const Clock::time_point start = Clock::now();
    Clock::time_point handedOver;
    std::thread producer([&] {
        for (int i = 0; i < count; ++i) {
            if (gap != Clock::duration::zero())
                std::this_thread::sleep_until(start + i * gap);
            w.AddLog(SampleLine);
        }
        handedOver = Clock::now();
    });
    RunUntil([&] { return LogLines(w) >= count; });
    const Clock::time_point end = Clock::now();
    producer.join();
    Figures f;
    f.seconds = std::chrono::duration<double>(end - start).count();
    f.stallMs = heartbeat.WorstStallMs();
    f.handOverS = std::chrono::duration<double>(handedOver - start).count();
    return f;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int floodLines = argc > 1 ? std::atoi(argv[1]) : 300'000;
    const int memoryLines = argc > 2 ? std::atoi(argv[2]) : 1'000'000;
    QApplication app(argc, argv);
    dln7w::TfmMain w;
    w.show();
    Heartbeat heartbeat;

    // 333 lines a second for 6 seconds: the load test's default pause of 3 ms.
    const int pacedLines = 2000;
    const Figures paced = Feed(w, heartbeat, pacedLines, std::chrono::microseconds(3003));
    std::printf(
        "paced 333 lines/s: %d lines in %.2f s, worst event-loop stall %.1f ms "
        "(target: <= 50 ms)\n",
        pacedLines, paced.seconds, paced.stallMs);

    const Figures flood = Feed(w, heartbeat, floodLines, Clock::duration::zero());
    std::printf(
        "flood: %d lines handed over in %.2f s, absorbed in %.2f s = %.0f lines/s, worst "
        "event-loop stall %.1f ms (target: >= 20000 lines/s, <= 200 ms)\n",
        floodLines, flood.handOverS, flood.seconds, floodLines / flood.seconds, flood.stallMs);

    w.mLog->clear();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long before = ResidentBytes();
    const Figures big = Feed(w, heartbeat, memoryLines, Clock::duration::zero());
    const long after = ResidentBytes();
    std::printf(
        "memory: %d lines of %lld characters (with the stamp): %.0f bytes resident per "
        "line (%.0f MiB in all); absorbed at %.0f lines/s, worst stall %.1f ms\n",
        memoryLines, static_cast<long long>(SampleLine.size() + 21),
        static_cast<double>(after - before) / memoryLines,
        static_cast<double>(after - before) / (1024.0 * 1024.0), memoryLines / big.seconds,
        big.stallMs);
    return EXIT_SUCCESS;
}
