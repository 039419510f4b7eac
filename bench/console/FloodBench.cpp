// A peer flooding the console's port at full pseudo-terminal speed: the main window connected,
// a thread writing to the pty's master as fast as it takes bytes for a while, then closing it.
// Prints the resident memory before, at its peak and after; the time from the peer's close to
// the console handling the lost link; and whether every byte sent is either logged (in the
// journal, as hex or counted beyond its rate) or counted as dropped. Never fails.
//
//   bench_console_flood [seconds, default 60]

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "comm/SerialLink.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "journal/Journal.h"
#include "platform/PortNames.h"
#include "session/ConsoleSession.h"
#include "support/IsolatedPorts.h"
#include "support/Pty.h"

namespace {

using Clock = std::chrono::steady_clock;

long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    }
    return -1;
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct JournalCount {
    uint64_t logged = 0;   // bytes in "Ответ устройства" lines
    uint64_t dropped = 0;  // bytes told as not shown
    uint64_t counted = 0;  // bytes beyond the journal's rate, counted instead of written
    uint64_t missing = 0;  // lines the journal itself could not write
};

JournalCount CountJournal(const std::string& folder) {
    JournalCount c;
    const std::string answer = "Ответ устройства: ";
    const std::string notShown = "Не показано принятых байт: ";
    const std::string missed = "не записано строк: ";
    const std::string beyondRate = "Не записано в журнал принятых байт: ";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (auto at = line.find(answer); at != std::string::npos) {
                c.logged += (line.size() - at - answer.size()) / 3;  // "XX " per byte
            } else if (auto d = line.find(notShown); d != std::string::npos) {
                c.dropped += std::stoull(line.substr(d + notShown.size()));
            } else if (auto r = line.find(beyondRate); r != std::string::npos) {
                c.counted += std::stoull(line.substr(r + beyondRate.size()));
            } else if (auto m = line.find(missed); m != std::string::npos) {
                c.missing += std::stoull(line.substr(m + missed.size()));
            }
        }
    }
    return c;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // Every byte of the run stays in the journal, to be counted at the end.
    qputenv("DLN7W_JOURNAL_LIMIT_MIB", "100000");
    QApplication app(argc, argv);

    dln7w::test::TempVirtualFolder folder;
    auto pty = std::make_unique<dln7w::test::PtyPair>();
    folder.Register(*pty);
    auto session = std::make_unique<dln7w::ConsoleSession>(dln7w::test::IsolatedPortRoots());
    auto window = std::make_unique<dln7w::MainWindow>(*session);
    dln7w::test::ShowStarted(*window);
    session->SetPortNumber(dln7w::FirstVirtualCom);
    session->Connect(dln7w::BroadcastAddress);
    if (!session->Connected()) {
        std::printf("could not connect to the pseudo-terminal\n");
        return EXIT_SUCCESS;
    }
    Wait(500);
    const long before = StatusKiB("VmRSS:");

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    std::thread peer([&] {
        std::vector<uint8_t> block(64 * 1024);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
        while (!stop) {
            const ssize_t n = write(pty->Master(), block.data(), block.size());
            if (n > 0)
                sent += static_cast<uint64_t>(n);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto start = Clock::now();
    Wait(seconds * 1000);
    stop = true;
    peer.join();
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The peer goes away: how long until the window has handled the lost link.
    const auto closed = Clock::now();
    pty->CloseMaster();
    pty->CloseSlave();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!session->Connected())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    const double lossMs = std::chrono::duration<double, std::milli>(Clock::now() - closed).count();
    const bool lost = !session->Connected();

    Wait(3000);  // the log and the journal take in what is left
    session->FlushLog();
    session->LogJournal().WaitWritten(std::chrono::seconds(60));
    const long after = StatusKiB("VmRSS:");
    malloc_trim(0);
    const long trimmed = StatusKiB("VmRSS:");
    session->Disconnect();  // clears the view, as the operator's next connect would
    Wait(200);
    malloc_trim(0);
    const long cleared = StatusKiB("VmRSS:");
    const std::string journal = session->LogJournal().CurrentFile();
    const JournalCount count = CountJournal(journal.substr(0, journal.rfind('/')));

    std::printf("flood: %.1f s at full pty speed, %.1f MB sent = %.1f MB/s\n", floodSeconds,
                static_cast<double>(sent) / 1e6, static_cast<double>(sent) / 1e6 / floodSeconds);
    std::printf(
        "memory: %ld KiB before, peak %ld KiB, %ld KiB after; with the heap's free pages "
        "returned %ld KiB, and with the view cleared %ld KiB\n",
        before, StatusKiB("VmHWM:"), after, trimmed, cleared);
    std::printf("link loss handled %.0f ms after the peer closed%s (target: within 1000 ms)\n",
                lossMs, lost ? "" : " -- NOT handled");
    const auto logged = session->ReceivedBytesLogged();
    const auto dropped = session->ReceivedBytesDropped();
    std::printf("bytes: sent %llu, logged %llu + counted as dropped %llu = %llu (%s)\n",
                static_cast<unsigned long long>(sent.load()),
                static_cast<unsigned long long>(logged), static_cast<unsigned long long>(dropped),
                static_cast<unsigned long long>(logged + dropped),
                logged + dropped == sent ? "equal" : "DIFFERENT");
    std::printf(
        "journal: %llu bytes in its lines, %llu beyond its rate counted, %llu told as dropped, "
        "%llu lines it could not keep up with (told in the log)\n",
        static_cast<unsigned long long>(count.logged),
        static_cast<unsigned long long>(count.counted),
        static_cast<unsigned long long>(count.dropped),
        static_cast<unsigned long long>(count.missing));
    window.reset();
    session.reset();
    return EXIT_SUCCESS;
}
