// A peer that answers in large blocks below the drop threshold (a pseudo-terminal, or a CDC-ACM
// device that ignores the baud rate): the console's whole window (menus, main window, the
// exchange window's rows) connected to a pty whose far side writes one block every so often.
// Prints the resident memory every ten seconds and how it moved over the second half of the
// run, where a bounded console stays flat. Never fails.
//
//   bench_exchange_blocks [seconds, default 300] [bytes a second, default 655360]
//                         [block bytes, default 32768] [--open: the exchange window shown]

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "console/ConsoleWindow.h"
#include "console/ExchangeWindow.h"
#include "console/WindowTestSupport.h"
#include "platform/PortNames.h"
#include "protocol/CommandFrame.h"
#include "session/ConsoleSession.h"
#include "support/IsolatedPorts.h"
#include "support/Pty.h"

namespace {

using Clock = std::chrono::steady_clock;

double RssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return static_cast<double>(std::atol(line.c_str() + 6)) / 1024.0;
    }
    return -1;
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool open = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--open") == 0)
            open = true;
        else
            args.emplace_back(argv[i]);
    }
    const int seconds = args.size() > 0 ? std::atoi(args[0].c_str()) : 300;
    const long rate = args.size() > 1 ? std::atol(args[1].c_str()) : 655360;
    const long blockBytes = args.size() > 2 ? std::atol(args[2].c_str()) : 32768;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    dln7w::test::TempDir state;
    qputenv("XDG_STATE_HOME", (state.Path() + "/state").c_str());
    qputenv("XDG_DATA_HOME", (state.Path() + "/data").c_str());
    QApplication app(argc, argv);
    dln7w::test::TempVirtualFolder folder;
    dln7w::test::PtyPair pty;
    folder.Register(pty);
    dln7w::ConsoleSession session(dln7w::test::IsolatedPortRoots());
    dln7w::ConsoleWindow window(session);
    dln7w::test::ShowStarted(window);
    if (open)
        window.Exchange().ShowAndRaise();
    Wait(500);
    session.SetPortNumber(dln7w::FirstVirtualCom);
    session.Connect(dln7w::BroadcastAddress);
    if (!session.Connected()) {
        std::printf("bench_exchange_blocks: could not connect\n");
        return EXIT_SUCCESS;
    }
    std::printf(
        "bench_exchange_blocks: %ld-byte blocks at %ld bytes/s for %d s, exchange window %s\n",
        blockBytes, rate, seconds, open ? "open" : "never opened");
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> written{0};
    std::thread peer([&] {
        std::vector<uint8_t> block(static_cast<std::size_t>(blockBytes));
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
        const auto every = std::chrono::microseconds(1000000L * blockBytes / rate);
        auto next = Clock::now();
        while (!stop.load()) {
            pty.Write(block);
            written += block.size();
            next += every;
            std::this_thread::sleep_until(next);
        }
    });
    const auto start = Clock::now();
    std::vector<double> samples;
    for (int t = 10; t <= seconds; t += 10) {
        while (Clock::now() < start + std::chrono::seconds(t)) Wait(100);
        samples.push_back(RssMiB());
        std::printf("  %4d s: RSS %7.1f MiB, %6.1f MiB received, %.0f dropped\n", t, samples.back(),
                    static_cast<double>(written.load()) / (1 << 20),
                    static_cast<double>(session.ReceivedBytesDropped()));
        std::fflush(stdout);
    }
    stop = true;
    peer.join();
    if (samples.size() >= 4) {
        const double mid = samples[samples.size() / 2];
        const double last = samples.back();
        const double minutes = (static_cast<double>(samples.size()) / 2.0) * 10.0 / 60.0;
        std::printf("second half: %.1f -> %.1f MiB (%+.2f MiB a minute)\n", mid, last,
                    (last - mid) / minutes);
    }
    session.Disconnect();
    Wait(300);
    std::printf("after the disconnect: RSS %.1f MiB\n", RssMiB());
    return EXIT_SUCCESS;
}
