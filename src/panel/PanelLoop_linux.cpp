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
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "panel/BusCommands.h"
#include "panel/ConnectionStatistics.h"
#include "panel/DeviceLine.h"
#include "panel/FrameDecoder.h"
#include "panel/LineCoalescer.h"
#include "panel/PanelReport.h"
#include "panel/SimulatedPanel.h"
#include "panel/TerminalView.h"
#include "panel/VirtualPort.h"
#include "platform/UniqueFd.h"
#include "terminal/TextFit.h"

namespace dln7w::panel {

namespace {

constexpr int64_t SecondUs = 1000000;
constexpr int64_t TerminalFlushUs = 100000;
constexpr std::size_t TerminalLinesPerFlush = 5;  // about 50 frame lines a second
// Bounds the memory used when a program keeps the port open but does not read its echo. At five
// bytes a frame, 65536 bytes hold 13107 whole frames.
constexpr std::size_t MaxEchoBacklog = std::size_t{64} * 1024;
constexpr std::size_t DefaultColumns = 80;

// The monotonic clock does not jump when the system time is set, so intervals and deadlines stay
// right. Nanoseconds are truncated: 2 s and 1999 ns give 2000001.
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

// ADDRESS index=0 address=12 previous=0: a frame gave panel `index` a new address.
std::string MachineAddressLine(std::size_t index, uint8_t address, uint8_t previous) {
    return "ADDRESS index=" + std::to_string(index) + " address=" + std::to_string(address) +
           " previous=" + std::to_string(previous);
}

// Falls back to DefaultColumns when standard output is not a terminal or the terminal reports a
// width of 0.
std::size_t TerminalColumns() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return DefaultColumns;
}

// Thread safety: none; everything runs on the main thread.
class PanelLoop {
  public:
    // Members are initialised in the order of their declaration, and terminal_, live_ and escapes_
    // each build on the one before, so that order must stay. Machine mode counts as no terminal
    // even on one, which keeps its lines unfolded. Statistics start at 0 because they are kept in
    // reported times, not in raw clock values.
    explicit PanelLoop(const PanelOptions& options)
        : options_(options),
          bus_(options.Addresses),
          startUs_(MonotonicUs()),
          stats_(options.Addresses.size(), 0),
          terminal_(isatty(STDOUT_FILENO) == 1 && !options.Machine),
          live_(terminal_ && !options.Quiet),
          escapes_(live_ && TerminalTakesEscapes(std::getenv("NO_COLOR"), std::getenv("TERM"))),
          columns_(TerminalColumns()),
          view_(TerminalLinesPerFlush, options.Lang, escapes_) {}

    int Run();

  private:
    bool Start(std::string& error);
    void PrintStart();
    bool ReadPort();  // false when the line failed
    void Handle(const DecoderEvent& event, int64_t nowUs, const std::string& clock);
    void Report();
    void EndLines(bool dropPending, int64_t nowUs);
    void ReportClosed(const std::optional<ClosedConnection>& connection);
    void Echo(const CommandFrame& bytes);
    void WriteEcho();
    void ReadWatch();
    bool ReadCommands();
    void PortEvent(bool opened, int64_t nowUs);
    bool ReadSignals();
    void Line(std::string text, bool important = false);
    void Print(const std::string& text);
    void Second(int64_t nowUs);
    std::string StatusText(int64_t nowUs) const;
    std::string PortLabel() const;
    // The bus's end of the line: the pty master, or the terminal given with --device.
    int LineFd() const { return device_.IsOpen() ? device_.Fd() : port_.Master(); }
    void Redraw(bool withStatus = true);
    void Finish();
    void Out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
    int64_t Since(int64_t us) const { return us - startUs_; }
    bool Russian() const { return options_.Lang == Language::Russian; }

    const PanelOptions& options_;
    PanelBus bus_;
    FrameDecoder decoder_;
    LineCoalescer coalescer_;
    int64_t startUs_;             // monotonic; reported times count from here
    ConnectionStatistics stats_;  // in reported times
    LoopCounters counters_;
    const bool terminal_;  // people read standard output on a terminal
    const bool live_;      // ... and see the panels drawn
    const bool escapes_;   // ... which may be redrawn in place and in colour
    std::size_t columns_;
    TerminalView view_;
    TrafficRates lastRates_;  // of the last whole second
    VirtualPort port_;
    DeviceLine device_;
    UniqueFd signals_;
    UniqueFd watch_;
    int openers_ = 0;  // other programs holding the port open, as inotify saw them
    int closes_ = 0;   // closes seen, reported after the bytes read with them
    bool watching_ = false;
    bool readingCommands_ = false;  // --commands, until standard input ends
    CommandLines commandLines_;
    std::string openClock_;  // when the connection in progress began, for people
    std::string echo_;       // bytes waiting for room in the pty
    std::vector<DecoderEvent> events_;
    std::vector<ReportEntry> entries_;
    // Machine lines told after the frame line of entries_[first]: the addresses it changed.
    std::vector<std::pair<std::size_t, std::string>> addressLines_;
    bool stop_ = false;
};

bool PanelLoop::Start(std::string& error) {
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&signals, s);
    // Blocked before the link exists, so a stop signal always finds the cleanup in place.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signals_.Reset(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals_.Valid()) {
        error = "signalfd failed";
        return false;
    }
    readingCommands_ = options_.Commands;
    if (!options_.Device.empty()) {
        if (!device_.Open(options_.Device, error))
            return false;
        // Who opens the far end of a terminal cannot be seen: the run is one connection.
        stats_.Open(0);
        openClock_ = WallClock();
        return true;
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
    if (device_.IsOpen()) {
        if (options_.Machine) {
            Out("PORT device=" + device_.Path() + " panels=" + panels + "\n");
        } else {
            const bool ru = Russian();
            Print((ru ? "Терминал " : "Terminal ") + device_.Path() + ", 19200 8N1");
            Print((ru ? "Табло по адресам: " : "Panels at addresses: ") + panels +
                  (ru ? ". Выход: Ctrl+C." : ". Stop: Ctrl+C."));
        }
    } else if (options_.Machine) {
        Out("PORT node=" + port_.NodeName() + " com=" + com + " pty=" + port_.SlavePath() +
            " link=" + port_.LinkPath() + " panels=" + panels + "\n");
    } else {
        const bool ru = Russian();
        Print(port_.NodeName() + " = " + com + ", " + port_.SlavePath() +
              (ru ? " (ссылка " : " (link ") + port_.LinkPath() + ")");
        Print((ru ? "Табло по адресам: " : "Panels at addresses: ") + panels +
              (ru ? ". Выход: Ctrl+C." : ". Stop: Ctrl+C."));
    }
    std::fflush(stdout);
}

// Folds to the window's width on a terminal only. Elsewhere one text stays one line, which scripts
// that read by line depend on.
void PanelLoop::Print(const std::string& text) {
    if (!terminal_) {
        Out(text + "\n");
        return;
    }
    for (const auto& part : FoldToWidth(text, columns_)) Out(part + "\n");
}

// With live panels the line is queued in the view and comes out at the next Redraw, since printing
// it directly would break into the drawn block. Otherwise it is printed at once and `important`
// has no effect.
void PanelLoop::Line(std::string text, bool important) {
    if (live_) {
        view_.AddLine(std::move(text), important);
    } else {
        Print(text);
    }
}

// Applies one decoder event to the simulation and the figures, then queues its lines for Report.
// Quiet mode leaves after the counting, so its statistics are still complete.
void PanelLoop::Handle(const DecoderEvent& event, int64_t nowUs, const std::string& clock) {
    const int64_t t = Since(nowUs);
    std::vector<int> acted;
    std::vector<uint8_t> before;  // each panel's address before a frame
    switch (event.Type) {
        case DecoderEvent::Kind::Frame: {
            const BusFrame& f = event.Frame;
            before.reserve(bus_.Panels().size());
            // Must be taken before Apply, which may change addresses; the ADDRESS lines below need
            // both the old and the new value.
            for (const auto& panel : bus_.Panels()) before.push_back(panel.Address());
            acted = bus_.Apply(f.Address(), f.Command(), f.Value());
            stats_.AddFrame(f, acted, t);
            if (options_.Echo)
                Echo(f.Bytes);
            break;
        }
        case DecoderEvent::Kind::BadFrame:
            stats_.AddBadFrame();
            break;
        case DecoderEvent::Kind::Skipped:
            stats_.AddSkipped(event.Skipped.size());
            break;
    }
    if (options_.Quiet)
        return;
    coalescer_.Add(event, acted, t, clock, entries_);
    if (!options_.Machine)
        return;
    // A valid frame's line is the entry just added.
    for (int i : acted) {
        const auto index = static_cast<std::size_t>(i);
        const uint8_t now = bus_.Panels()[index].Address();
        // A panel that acted but kept its address gets no line. The index stored is that of the
        // frame's entry, which Add appends last, after any skipped or bad entries it releases
        // first.
        if (now != before[index])
            addressLines_.emplace_back(entries_.size() - 1,
                                       MachineAddressLine(index, now, before[index]));
    }
}

void PanelLoop::Report() {
    const bool machine = options_.Machine;
    // Address lines were appended in entry order, so one iterator moving along with n finds them
    // all. Both lists are cleared together, because the stored indexes refer to this batch of
    // entries.
    auto address = addressLines_.begin();
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        const ReportEntry& e = entries_[n];
        switch (e.Type) {
            case ReportEntry::Kind::Frame:
            case ReportEntry::Kind::BadFrame:
                Line(machine ? MachineFrameLine(e.TimeUs, e.Frame, e.Acted, options_.Lang)
                             : HumanFrameLine(e.Clock, e.Frame, e.Acted, options_.Lang));
                for (; address != addressLines_.end() && address->first == n; ++address)
                    Line(address->second);
                break;
            case ReportEntry::Kind::Skipped:
                Line(machine ? MachineSkippedLine(e.Run) : HumanSkippedLine(e.Run, options_.Lang));
                break;
        }
    }
    entries_.clear();
    addressLines_.clear();
}

// Lines held back for what may follow are told now; with `dropPending` an incomplete frame
// is given up too, since its sender went away.
void PanelLoop::EndLines(bool dropPending, int64_t nowUs) {
    // The bytes given up go through Handle like any others, so they are counted as skipped and
    // join the current run before Flush tells it.
    if (dropPending) {
        events_.clear();
        decoder_.DropPending(events_);
        const std::string clock = options_.Machine ? std::string() : WallClock();
        for (const auto& event : events_) Handle(event, nowUs, clock);
    }
    coalescer_.Flush(entries_);
    Report();
}

bool PanelLoop::ReadPort() {
    std::array<uint8_t, 4096> buffer{};
    while (true) {
        const ssize_t n = read(LineFd(), buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            // Drained: EAGAIN, or 0 from a raw terminal (VMIN = VTIME = 0). An error means the
            // line is gone.
            return n == 0 || errno == EAGAIN;
        }
        const int64_t now = MonotonicUs();
        const std::string clock = options_.Machine ? std::string() : WallClock();
        // A connection is told when it carries its first byte: a probe that only opens and
        // closes the port is none. Who opened a terminal's far end is not known.
        if (stats_.AddBytes(static_cast<std::size_t>(n)) && !options_.Machine && !options_.Quiet &&
            !device_.IsOpen()) {
            Line(HumanConnectionOpened(openClock_, stats_.CurrentNumber(), options_.Lang), true);
        }
        events_.clear();
        decoder_.Feed(buffer.data(), static_cast<std::size_t>(n), events_);
        for (const auto& event : events_) Handle(event, now, clock);
        coalescer_.Settle(decoder_.Decided(), entries_);
        Report();
    }
}

// Queues a valid frame to be sent back. Without a watch openers_ says nothing, so the echo is then
// queued regardless. A frame that does not fit is dropped whole, so the queue does not gain part
// of a frame. Echoed counts frames queued, not yet written.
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
        const ssize_t n = write(LineFd(), echo_.data(), echo_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // full: poll for POLLOUT
        echo_.erase(0, static_cast<std::size_t>(n));
    }
}

void PanelLoop::ReportClosed(const std::optional<ClosedConnection>& connection) {
    if (!connection || options_.Quiet)
        return;
    const auto lines = options_.Machine
                           ? MachineConnectionSummary(*connection, bus_)
                           : HumanConnectionSummary(WallClock(), *connection, bus_, options_.Lang);
    for (const auto& line : lines) Line(line, true);
}

// With two programs the order open, open, close, close gives `first` on the first event and `last`
// on the fourth. The two in between change the count and, in machine mode, print a port line, but
// leave the connection alone.
void PanelLoop::PortEvent(bool opened, int64_t nowUs) {
    const bool first = opened && openers_ == 0;
    // Held at 0 for a close whose open was not seen. Such a close still counts as `last`, but
    // Close then finds no connection and nothing is summarised.
    openers_ = std::max(0, openers_ + (opened ? 1 : -1));
    const bool last = !opened && openers_ == 0;
    if (!opened)
        port_.ReleaseExclusive();
    // A connection's lines and figures begin and end with it.
    if (first || last)
        EndLines(last, nowUs);
    if (first) {
        stats_.Open(Since(nowUs));
        openClock_ = WallClock();
    }
    if (options_.Machine && !options_.Quiet)
        Line(MachinePortLine(Since(nowUs), opened), true);
    if (last) {
        // Echo still queued was meant for the program that left; the next one to open the port
        // must not receive it.
        echo_.clear();
        port_.DropInput();
        ReportClosed(stats_.Close(Since(nowUs)));
    }
}

// Drains the inotify queue. Opens take effect at once, while closes are only counted, so that Run
// can read the connection's last bytes before it ends.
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
            // Records vary in length: an optional name of event.len bytes follows the fixed part,
            // and stepping by the fixed size alone would lose the start of the next record.
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

// Bus commands that came on standard input; true when the bus changed. Its end stops the
// reading, never the panel.
bool PanelLoop::ReadCommands() {
    std::array<char, 4096> buffer{};
    const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    if (n <= 0) {
        readingCommands_ = false;
        return false;
    }
    std::vector<std::string> lines;
    commandLines_.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), lines);
    for (const std::string& line : lines) {
        for (auto& told : ApplyBusCommand(line, bus_, stats_, options_.Machine, options_.Lang))
            Line(std::move(told), true);
    }
    return !lines.empty();
}

// Stop signals end the loop; a changed window size is true (redraw).
bool PanelLoop::ReadSignals() {
    bool resized = false;
    signalfd_siginfo info{};
    while (read(signals_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGWINCH) {
            resized = true;
        } else {
            stop_ = true;
        }
    }
    if (resized) {
        columns_ = TerminalColumns();
        view_.Resize(columns_);
    }
    return resized && live_;
}

// Rates are taken for the second just past, then held lines are told. A second without bytes
// prints no rates line. Quiet mode does not suppress this line, since it holds back frame, port
// and connection lines only.
void PanelLoop::Second(int64_t nowUs) {
    lastRates_ = stats_.Session().TakePeriod(Since(nowUs));
    // A run of noise is told at least once a second.
    EndLines(false, nowUs);
    if (lastRates_.Counts.Bytes == 0 || escapes_)
        return;  // with escape sequences the status line shows the rates
    if (options_.Machine) {
        Out(MachineRatesLine("second", Since(nowUs), lastRates_) + "\n");
    } else {
        Line(WallClock() + "  " + (Russian() ? "статистика: " : "stats: ") + StatusText(nowUs),
             true);
    }
}

// The port's state first: a narrow terminal cuts the end of the line.
std::string PanelLoop::StatusText(int64_t nowUs) const {
    const bool ru = Russian();
    const bool open = openers_ > 0 || device_.IsOpen();
    std::string text =
        open ? (ru ? "порт открыт" : "port open") : (ru ? "порт закрыт" : "port closed");
    if (stats_.CurrentNumber() > 0) {
        const auto seconds = (Since(nowUs) - stats_.CurrentOpenedUs()) / SecondUs;
        text += (ru ? ", соединение " : ", connection ") + std::to_string(stats_.CurrentNumber()) +
                " (" + std::to_string(seconds) + (ru ? " с)" : " s)");
    }
    return text + " | " + HumanRatesText(lastRates_, options_.Lang);
}

std::string PanelLoop::PortLabel() const {
    if (device_.IsOpen())
        return device_.Path();
    return port_.NodeName() + " = COM" + std::to_string(port_.ComNumber());
}

void PanelLoop::Redraw(bool withStatus) {
    auto block = RenderPanels(bus_.Panels(), static_cast<int>(columns_), options_.Lang,
                              escapes_ ? DisplayStyle::Colour : DisplayStyle::Plain);
    if (withStatus && escapes_) {
        block.push_back("\x1b[90m" + PortLabel() + " | " + StatusText(MonotonicUs()) + "\x1b[0m");
    }
    Out(view_.Flush(block, columns_));
}

void PanelLoop::Finish() {
    const int64_t now = MonotonicUs();
    port_.Close();  // the link goes first: whoever waits for it need not wait for output
    // The terminal given with --device is given back as it was found.
    device_.Close();
    EndLines(false, now);
    ReportClosed(stats_.Close(Since(now)));  // a connection still open at exit
    if (live_)
        Redraw(false);  // the last state stays on screen above the summary
    counters_.PendingBytes = decoder_.Pending();
    counters_.HiddenLines = view_.HiddenLines();
    counters_.Connections = stats_.Connections();
    const auto lines =
        options_.Machine
            ? MachineSummary(stats_.Session(), bus_, counters_, Since(now))
            : HumanSummary(stats_.Session(), bus_, counters_, Since(now), options_.Lang);
    for (const auto& line : lines) Print(line);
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
        // A descriptor of -1 is not polled.
        std::array<pollfd, 4> fds{{{LineFd(), POLLIN, 0},
                                   {signals_.Get(), POLLIN, 0},
                                   {watching_ ? watch_.Get() : -1, POLLIN, 0},
                                   {readingCommands_ ? STDIN_FILENO : -1, POLLIN, 0}}};
        if (!echo_.empty())
            fds[0].events |= POLLOUT;
        if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            break;
        if ((fds[3].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) && ReadCommands())
            dirty = live_;
        if ((fds[1].revents & POLLIN) && ReadSignals())
            dirty = true;
        // Opens are told before the bytes that came with them, closes after them.
        if (fds[2].revents & POLLIN)
            ReadWatch();
        const bool failed = (fds[0].revents & POLLIN) && !ReadPort();
        for (; closes_ > 0; --closes_) PortEvent(false, MonotonicUs());
        if (fds[0].revents & POLLOUT)
            WriteEcho();
        // Our own pty never hangs up (we hold its slave); a terminal given with --device
        // whose far end went away stays hung up, and readable, once drained.
        const bool hungUp = (fds[0].revents & (POLLHUP | POLLERR)) &&
                            (device_.IsOpen() || !(fds[0].revents & POLLIN));
        if (failed || hungUp) {
            std::fprintf(stderr, "dln7w-panel: the %s was lost\n",
                         device_.IsOpen() ? "terminal" : "pseudo-terminal");
            stop_ = true;
        }
        const int64_t after = MonotonicUs();
        if (fds[0].revents & POLLIN || view_.HasLines())
            dirty = dirty || live_;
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
