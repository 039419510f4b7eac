// What the exchange window costs the user-interface thread while a load test runs: a frame sent
// every 3 ms and each echoed back, handed to the log from another thread as the port's threads
// do, the main log's view beside it. Three runs: no exchange window, the window made but
// closed, the window open and following its end; the log and the window filled to their bound
// first, so that every batch also sends the oldest rows out. Prints the CPU time of the
// user-interface thread as a share of one core. Offscreen platform; never fails.
//
//   bench_exchange_window [seconds per run, default 10] [bound, default 100000]

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "console/ExchangeWindow.h"
#include "console/LogView.h"
#include "protocol/CommandFrame.h"
#include "session/ConsoleLog.h"
#include "session/QtOwnerQueue.h"

namespace {

enum class Mode { NoWindow, Closed, Open };

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the event loop for `ms` milliseconds, sleeping while there is nothing to do.
void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void AddFrame(dln7w::ConsoleLog& log, int i) {
    const dln7w::CommandFrame frame = dln7w::BuildFrame(
        static_cast<uint8_t>(i % 255), dln7w::CmdDisplayRed, static_cast<uint16_t>(i % 1000));
    log.Add(dln7w::BytesEntry(dln7w::EntryKind::Sent, frame.data(), frame.size()));
    log.Add(dln7w::BytesEntry(dln7w::EntryKind::Received, frame.data(), frame.size()));
}

double Run(Mode mode, int seconds, std::size_t bound) {
    dln7w::QtOwnerQueue owner;
    dln7w::ConsoleLog log(owner, nullptr, bound);
    dln7w::LogView view(bound);
    view.resize(479, 68);
    view.show();
    QObject::connect(&log, &dln7w::ConsoleLog::LinesReady, &view, &dln7w::LogView::AppendLines);
    std::unique_ptr<dln7w::ExchangeWindow> window;
    if (mode != Mode::NoWindow)
        window = std::make_unique<dln7w::ExchangeWindow>(log);
    if (mode == Mode::Open)
        window->ShowAndRaise();
    // To the bound, a slice at a time as the log hands them out.
    for (std::size_t i = 0; i < bound / 2; ++i) {
        AddFrame(log, static_cast<int>(i));
        if (i % 500 == 499) {
            log.Flush();
            QApplication::processEvents();
        }
    }
    log.Flush();
    Pump(500);

    std::atomic<bool> stop{false};
    std::thread producer([&log, &stop] {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; !stop; ++i) {
            AddFrame(log, i);
            next += std::chrono::milliseconds(3);
            std::this_thread::sleep_until(next);
        }
    });
    const double before = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Pump(seconds * 1000);
    const double cpu = ThreadCpuSeconds() - before;
    const double share = 100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0);
    stop = true;
    producer.join();
    return share;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::size_t bound = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    QApplication app(argc, argv);
    std::printf("a frame sent every 3 ms and echoed; log and window at their bound of %zu\n",
                bound);
    const struct {
        Mode mode;
        const char* name;
    } runs[] = {{Mode::NoWindow, "no exchange window"},
                {Mode::Closed, "exchange window closed"},
                {Mode::Open, "exchange window open, following"}};
    for (const auto& run : runs) {
        const double share = Run(run.mode, seconds, bound);
        std::printf("%-34s user-interface thread %5.2f %% of a core\n", run.name, share);
        std::fflush(stdout);
    }
    return EXIT_SUCCESS;
}
