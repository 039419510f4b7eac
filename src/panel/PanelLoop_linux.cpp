#include "panel/PanelLoop.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "panel/BusStatistics.h"
#include "panel/FrameDecoder.h"
#include "panel/PanelReport.h"
#include "panel/SimulatedPanel.h"
#include "panel/TerminalView.h"
#include "panel/UniqueFd.h"
#include "panel/VirtualPort.h"

namespace dln7w::panel {

namespace {

constexpr int64_t SecondUs = 1000000;
constexpr int64_t TerminalFlushUs = 100000;
constexpr std::size_t TerminalLinesPerFlush = 5;  // about 50 frame lines a second
constexpr std::size_t MaxEchoBacklog = 64 * 1024;

int64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * SecondUs + ts.tv_nsec / 1000;
}

std::string WallClock() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ClockText(ts.tv_sec, ts.tv_nsec / 1000);
}

int TerminalWidth() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

// Thread safety: none; everything runs on the main thread.
class PanelLoop {
  public:
    explicit PanelLoop(const PanelOptions& options)
        : options_(options),
          bus_(options.Addresses),
          startUs_(MonotonicUs()),
          stats_(options.Addresses.size(), 0),
          live_(!options.Machine && !options.Quiet && isatty(STDOUT_FILENO) == 1),
          view_(TerminalLinesPerFlush, options.Lang) {}

    int Run();

  private:
    bool Start(std::string& error);
    void PrintStart();
    void ReadPort();
    void Handle(const DecoderEvent& event, int64_t nowUs, const std::string& clock);
    void Echo(const CommandFrame& bytes);
    void WriteEcho();
    void ReadWatch();
    void PortEvent(bool opened, int64_t nowUs);
    void Line(std::string text, bool important = false);
    void Second(int64_t nowUs);
    void Redraw(bool withStatus = true);
    void Finish();
    void Out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
    int64_t Since(int64_t us) const { return us - startUs_; }

    const PanelOptions& options_;
    PanelBus bus_;
    FrameDecoder decoder_;
    int64_t startUs_;      // monotonic; reported times count from here
    BusStatistics stats_;  // in reported times
    LoopCounters counters_;
    bool live_;
    TerminalView view_;
    TrafficRates lastRates_;  // of the last whole second
    VirtualPort port_;
    UniqueFd signals_;
    UniqueFd watch_;
    int openers_ = 0;  // other programs holding the port open, as inotify saw them
    int closes_ = 0;   // closes seen, reported after the bytes read with them
    bool watching_ = false;
    std::string echo_;  // bytes waiting for room in the pty
    std::vector<DecoderEvent> events_;
    bool stop_ = false;
};

bool PanelLoop::Start(std::string& error) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, s);
    // Blocked before the link exists, so a stop signal always finds the cleanup in place.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signals_.Reset(signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals_.Valid()) {
        error = "signalfd failed";
        return false;
    }
    if (!port_.Open(error))
        return false;
    watch_.Reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    watching_ =
        watch_.Valid() && inotify_add_watch(watch_.Get(), port_.SlavePath().c_str(),
                                            IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) >= 0;
    return true;
}

void PanelLoop::PrintStart() {
    std::string panels;
    for (uint8_t a : options_.Addresses) panels += (panels.empty() ? "" : ",") + std::to_string(a);
    const std::string com = "COM" + std::to_string(port_.ComNumber());
    if (options_.Machine) {
        Out("PORT node=" + port_.NodeName() + " com=" + com + " pty=" + port_.SlavePath() +
            " link=" + port_.LinkPath() + " panels=" + panels + "\n");
    } else {
        const bool ru = options_.Lang == Language::Russian;
        Out(port_.NodeName() + " = " + com + ", " + port_.SlavePath() +
            (ru ? " (ссылка " : " (link ") + port_.LinkPath() + ")\n" +
            (ru ? "Табло по адресам: " : "Panels at addresses: ") + panels +
            (ru ? ". Выход: Ctrl+C.\n" : ". Stop: Ctrl+C.\n"));
    }
    std::fflush(stdout);
}

void PanelLoop::Line(std::string text, bool important) {
    if (live_) {
        view_.AddLine(std::move(text), important);
    } else {
        Out(text + "\n");
    }
}

void PanelLoop::Handle(const DecoderEvent& event, int64_t nowUs, const std::string& clock) {
    const bool lines = !options_.Quiet;
    switch (event.Type) {
        case DecoderEvent::Kind::Frame: {
            const BusFrame& f = event.Frame;
            const auto acted = bus_.Apply(f.Address(), f.Command(), f.Value());
            stats_.AddFrame(f, acted, Since(nowUs));
            if (options_.Echo)
                Echo(f.Bytes);
            if (lines && options_.Machine)
                Line(MachineFrameLine(Since(nowUs), f, acted, options_.Lang));
            if (lines && !options_.Machine)
                Line(HumanFrameLine(clock, f, acted, options_.Lang));
            break;
        }
        case DecoderEvent::Kind::BadFrame:
            stats_.AddBadFrame();
            if (lines && options_.Machine)
                Line(MachineFrameLine(Since(nowUs), event.Frame, {}, options_.Lang));
            if (lines && !options_.Machine)
                Line(HumanFrameLine(clock, event.Frame, {}, options_.Lang));
            break;
        case DecoderEvent::Kind::Skipped:
            stats_.AddSkipped(event.Skipped.size());
            if (lines && options_.Machine)
                Line(MachineSkippedLine(Since(nowUs), event.Skipped));
            if (lines && !options_.Machine)
                Line(HumanSkippedLine(clock, event.Skipped, options_.Lang));
            break;
    }
}

void PanelLoop::ReadPort() {
    std::array<uint8_t, 4096> buffer{};
    while (true) {
        const ssize_t n = read(port_.Master(), buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;  // EAGAIN: drained. (We hold the slave, so no hang-up comes here.)
        }
        const int64_t now = MonotonicUs();
        const std::string clock = options_.Machine ? std::string() : WallClock();
        stats_.AddBytes(static_cast<std::size_t>(n));
        events_.clear();
        decoder_.Feed(buffer.data(), static_cast<std::size_t>(n), events_);
        for (const auto& event : events_) Handle(event, now, clock);
    }
    counters_.PendingBytes = decoder_.Pending();
}

void PanelLoop::Echo(const CommandFrame& bytes) {
    // Nobody reads the echo while no program has the port open.
    if (watching_ && openers_ == 0)
        return;
    if (echo_.size() + bytes.size() > MaxEchoBacklog) {
        ++counters_.EchoDropped;
        return;
    }
    echo_.append(bytes.begin(), bytes.end());
    ++counters_.Echoed;
    WriteEcho();
}

void PanelLoop::WriteEcho() {
    while (!echo_.empty()) {
        const ssize_t n = write(port_.Master(), echo_.data(), echo_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // full: poll for POLLOUT
        echo_.erase(0, static_cast<std::size_t>(n));
    }
}

void PanelLoop::PortEvent(bool opened, int64_t nowUs) {
    openers_ = std::max(0, openers_ + (opened ? 1 : -1));
    if (!opened) {
        port_.ReleaseExclusive();
        if (openers_ == 0) {
            echo_.clear();
            port_.DropInput();
        }
    }
    if (options_.Quiet)
        return;
    Line(options_.Machine ? MachinePortLine(Since(nowUs), opened)
                          : HumanPortLine(WallClock(), opened, options_.Lang),
         true);
}

void PanelLoop::ReadWatch() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    while (true) {
        const ssize_t n = read(watch_.Get(), buffer.data(), buffer.size());
        if (n <= 0)
            return;
        const int64_t now = MonotonicUs();
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::copy_n(buffer.data() + at, sizeof event, reinterpret_cast<char*>(&event));
            if (event.mask & IN_OPEN)
                PortEvent(true, now);
            if (event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE))
                ++closes_;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

void PanelLoop::Second(int64_t nowUs) {
    lastRates_ = stats_.TakePeriod(Since(nowUs));
    if (live_ || lastRates_.Counts.Bytes == 0)
        return;
    if (options_.Machine) {
        Out(MachineRatesLine("second", Since(nowUs), lastRates_) + "\n");
    } else {
        Out(WallClock() + "  " + (options_.Lang == Language::Russian ? "статистика: " : "stats: ") +
            HumanRatesText(lastRates_, options_.Lang) + "\n");
    }
}

void PanelLoop::Redraw(bool withStatus) {
    auto block = RenderPanels(bus_.Panels(), TerminalWidth(), options_.Lang);
    if (withStatus) {
        const bool ru = options_.Lang == Language::Russian;
        block.push_back("\x1b[90m" + port_.NodeName() + " = COM" +
                        std::to_string(port_.ComNumber()) + " | " +
                        HumanRatesText(lastRates_, options_.Lang) + " | " +
                        (openers_ > 0 ? (ru ? "порт открыт" : "port open")
                                      : (ru ? "порт закрыт" : "port closed")) +
                        "\x1b[0m");
    }
    Out(view_.Flush(block));
}

void PanelLoop::Finish() {
    const int64_t now = MonotonicUs();
    port_.Close();  // the link goes first: whoever waits for it need not wait for output
    if (live_)
        Redraw(false);  // the last state stays on screen above the summary
    counters_.HiddenLines = view_.HiddenLines();
    const auto lines = options_.Machine
                           ? MachineSummary(stats_, bus_, counters_, Since(now))
                           : HumanSummary(stats_, bus_, counters_, Since(now), options_.Lang);
    for (const auto& line : lines) Out(line + "\n");
    std::fflush(stdout);
}

int PanelLoop::Run() {
    std::string error;
    if (!Start(error)) {
        std::fprintf(stderr, "dln7w-panel: %s\n", error.c_str());
        return 1;
    }
    PrintStart();
    int64_t nextSecond = startUs_ + SecondUs;
    int64_t nextFlush = startUs_;
    bool dirty = live_;
    while (!stop_) {
        const int64_t now = MonotonicUs();
        int64_t due = nextSecond;
        if (dirty)
            due = std::min(due, nextFlush);
        const int timeoutMs = static_cast<int>(std::max<int64_t>(0, (due - now + 999) / 1000));
        std::array<pollfd, 3> fds{
            {{port_.Master(), POLLIN, 0}, {signals_.Get(), POLLIN, 0}, {watch_.Get(), POLLIN, 0}}};
        if (!echo_.empty())
            fds[0].events |= POLLOUT;
        const nfds_t count = watching_ ? 3 : 2;
        if (poll(fds.data(), count, timeoutMs) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            stop_ = true;
        // Opens are told before the bytes that came with them, closes after them.
        if (fds[2].revents & POLLIN)
            ReadWatch();
        if (fds[0].revents & POLLIN)
            ReadPort();
        for (; closes_ > 0; --closes_) PortEvent(false, MonotonicUs());
        if (fds[0].revents & POLLOUT)
            WriteEcho();
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) {
            std::fprintf(stderr, "dln7w-panel: the pseudo-terminal was lost\n");
            stop_ = true;
        }
        const int64_t after = MonotonicUs();
        if (fds[0].revents & POLLIN || view_.HasLines())
            dirty = live_;
        if (after >= nextSecond) {
            Second(after);
            nextSecond += SecondUs * ((after - nextSecond) / SecondUs + 1);
            dirty = live_;
        }
        if (dirty && after >= nextFlush) {
            Redraw();
            nextFlush = after + TerminalFlushUs;
            dirty = false;
        }
        std::fflush(stdout);
        if (std::ferror(stdout))
            std::clearerr(stdout);
    }
    Finish();
    return 0;
}

}  // namespace

int RunPanel(const PanelOptions& options) {
    PanelLoop loop(options);
    return loop.Run();
}

}  // namespace dln7w::panel
