// How the console's log takes lines handed over from another thread, as a load test does:
// paced at 333 lines a second and as fast as a thread can hand them over, with the journal
// writing to a real folder and with a journal whose disk stalls (a write blocked on a full
// pipe). Prints the lines a second the log absorbs, the worst stall of the event loop (the
// lateness of a 10 ms heartbeat timer), the lines the journal had to refuse, and the resident
// memory per line in a view at its bound. Never fails.
//
//   bench_console_log [lines for the flood, default 300000] [view bound, default 100000]

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QTextBlock>
#include <QTimer>

#include "console/LogView.h"
#include "journal/Journal.h"
#include "session/ConsoleLog.h"
#include "session/QtOwnerQueue.h"
#include "support/Heartbeat.h"
#include "support/Pty.h"
#include "support/StallingJournalStore.h"
#include "texts/OperatorTexts.h"

namespace {

using dln7w::bench::Heartbeat;
using Clock = std::chrono::steady_clock;

const QString SampleLine = QStringLiteral("Отправлена команда: 6E FF 01 2F 63 ");

// The log as the window wires it: owner queue, journal, log, view.
struct Pipeline {
    Pipeline(const std::string& folder, std::size_t viewLines, int stallPipe) {
        dln7w::JournalSettings settings;
        settings.Folder = folder;
        if (stallPipe >= 0)
            settings.MakeStore = [stallPipe] {
                return std::make_unique<dln7w::test::StallingJournalStore>(stallPipe);
            };
        settings.StopWait = std::chrono::milliseconds(100);
        journal =
            std::make_unique<dln7w::Journal>(settings, [this](const dln7w::JournalNotice& notice) {
                log->Add(QString::fromStdString(dln7w::JournalNoticeText(notice)));
            });
        log = std::make_unique<dln7w::ConsoleLog>(owner, journal.get(), viewLines);
        view = std::make_unique<dln7w::LogView>(viewLines);
        view->resize(479, 50);
        view->show();
        QObject::connect(log.get(), &dln7w::ConsoleLog::LinesReady, view.get(),
                         &dln7w::LogView::AppendLines);
    }
    ~Pipeline() {
        journal.reset();
        log.reset();
    }
    dln7w::QtOwnerQueue owner;
    std::unique_ptr<dln7w::LogView> view;
    std::unique_ptr<dln7w::Journal> journal;  // destroyed before the log it reports through
    std::unique_ptr<dln7w::ConsoleLog> log;
};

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

long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

struct Figures {
    double seconds = 0;    // from the first line handed over until the last is in view
    double stallMs = 0;    // worst heartbeat lateness meanwhile
    double handOverS = 0;  // how long the producer took to hand everything over
};

// Hands `count` numbered lines to the log from a second thread, `gap` apart (zero: as fast as
// possible), and waits until the last one is in view.
Figures Feed(Pipeline& p, Heartbeat& heartbeat, int count, Clock::duration gap) {
    p.view->clear();
    QCoreApplication::processEvents();
    heartbeat.Reset();
    const QString last = SampleLine + QString::number(count - 1);
    const Clock::time_point start = Clock::now();
    std::atomic<int64_t> handedOverUs{0};
    std::thread producer([&] {
        for (int i = 0; i < count; ++i) {
            if (gap != Clock::duration::zero())
                std::this_thread::sleep_until(start + i * gap);
            p.log->Add(SampleLine + QString::number(i));
        }
        handedOverUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    });
    RunUntil([&] { return p.view->document()->lastBlock().text().endsWith(last); });
    const Clock::time_point end = Clock::now();
    producer.join();
    Figures f;
    f.seconds = std::chrono::duration<double>(end - start).count();
    f.stallMs = heartbeat.WorstStallMs();
    f.handOverS = static_cast<double>(handedOverUs.load()) / 1e6;
    return f;
}

void Measure(const char* title, Pipeline& p, int floodLines) {
    Heartbeat heartbeat;
    const int pacedLines = 2000;  // 333 a second for 6 seconds: the load test's 3 ms pause
    const Figures paced = Feed(p, heartbeat, pacedLines, std::chrono::microseconds(3003));
    std::printf(
        "%s, paced 333 lines/s: %d lines in %.2f s, worst event-loop stall %.1f ms "
        "(target: <= 50 ms)\n",
        title, pacedLines, paced.seconds, paced.stallMs);
    const Figures flood = Feed(p, heartbeat, floodLines, Clock::duration::zero());
    std::printf(
        "%s, flood: %d lines handed over in %.2f s, absorbed in %.2f s = %.0f lines/s, "
        "worst event-loop stall %.1f ms (target: >= 20000 lines/s, <= 200 ms)\n",
        title, floodLines, flood.handOverS, flood.seconds, floodLines / flood.seconds,
        flood.stallMs);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int floodLines = argc > 1 ? std::atoi(argv[1]) : 300'000;
    const auto viewLines = static_cast<std::size_t>(argc > 2 ? std::atol(argv[2]) : 100'000);
    QApplication app(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    dln7w::test::TempDir scratch;

    // Memory first, while the heap holds nothing of the other runs.
    {
        Pipeline p(scratch.Path() + "/memory", viewLines, -1);
        Heartbeat heartbeat;
        malloc_trim(0);
        const long before = ResidentBytes();
        const auto lines = static_cast<int>(3 * viewLines);
        const Figures big = Feed(p, heartbeat, lines, Clock::duration::zero());
        malloc_trim(0);
        const long after = ResidentBytes();
        std::printf(
            "memory: %d lines of %lld characters (with the stamp) into a view kept at %zu: "
            "%.0f bytes resident per line in view (%.0f MiB in all); absorbed at %.0f lines/s, "
            "worst stall %.1f ms\n",
            lines, static_cast<long long>(SampleLine.size() + 27), viewLines,
            static_cast<double>(after - before) / static_cast<double>(viewLines),
            static_cast<double>(after - before) / (1024.0 * 1024.0), lines / big.seconds,
            big.stallMs);
    }
    {
        Pipeline p(scratch.Path() + "/journal", viewLines, -1);
        Measure("journal on disk", p, floodLines);
        const bool written = p.journal->WaitWritten(std::chrono::seconds(30));
        std::printf("journal on disk: everything written: %s\n", written ? "yes" : "NO");
    }
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return EXIT_FAILURE;
        fcntl(fds[1], F_SETPIPE_SZ, 4096);
        Pipeline p(scratch.Path() + "/stalled", viewLines, fds[1]);
        Measure("journal on a stalled disk", p, floodLines);
        close(fds[0]);  // the stalled write fails and the writer can end
        p.journal.reset();
        close(fds[1]);
    }
    return EXIT_SUCCESS;
}
