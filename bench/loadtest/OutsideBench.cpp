// The whole console as the operator runs it, measured from outside: dln7w-console on an X
// server of its own (Xvfb) against dln7w-panel, driven by xdotool as an operator would drive
// it (connect, "...", tick the load test, OK), the load test at its defaults. The console's
// CPU time comes from /proc/<pid>/stat over the measured window, its threads' from
// /proc/<pid>/task, and the frames from the panel's own once-a-second counts. First with the
// log window closed, then, where the program has one, with it open and following.

#include "OutsideBench.h"
#include "OutsideFigures.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FloorBench.h"
#include "support/ChildProcess.h"
#include "support/IsolatedPorts.h"
#include "support/Pty.h"

namespace dln7w::bench {

namespace {

using dln7w::test::ChildProcess;
using namespace std::chrono_literals;

constexpr double ScheduledPerSecond = 1000.0 / 3.0 + 1.0;  // pauses plus the count-down
constexpr auto Settle = 3s;  // after a change, before the measured window opens

// Where the operator's hand lands, relative to each form (the forms' fixed geometry: the
// connect button, the load test's "...", the dialog's check box and OK). The main form lies
// below the console window's menu bar: ClientHeight tells how high that is.
struct Spot {
    int x, y;
};
constexpr Spot ConnectButton{59, 111};
constexpr Spot LoadTestButton{204, 167};
constexpr Spot LoadTestCheck{14, 7};
constexpr Spot LoadTestOk{155, 165};
constexpr int ClientHeight = 363;

// How the operator opens the log window (its shortcut, else a double-click on the main log),
// and the window's caption.
constexpr const char* OpenLogWindowKey = "ctrl+l";
constexpr Spot MainLog{240, 335};
constexpr const char* LogWindowCaption = "Окно обмена";

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// ---- the operator's hand -------------------------------------------------------------------

class Operator {
  public:
    explicit Operator(std::string xdotool) : xdotool_(std::move(xdotool)) {}

    // The first visible window whose caption matches, or "" when none came in time.
    std::string FindWindow(const std::string& caption, std::chrono::milliseconds timeout) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            const auto out = Run({"search", "--onlyvisible", "--name", caption});
            if (!out.empty() && !out.front().empty())
                return out.front();
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
    void Click(const std::string& window, Spot at) const {
        Run({"mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y), "click",
             "1"});
        std::this_thread::sleep_for(300ms);
    }
    void DoubleClick(const std::string& window, Spot at) const {
        Run({"mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y), "click",
             "--repeat", "2", "--delay", "80", "1"});
        std::this_thread::sleep_for(300ms);
    }
    // How far the main form lies below the window's top: the menu bar's height.
    int MenuBarHeight(const std::string& window) const {
        for (const std::string& line : Run({"getwindowgeometry", window})) {
            if (const auto at = line.find("Geometry: "); at != std::string::npos) {
                const auto x = line.find('x', at);
                if (x != std::string::npos)
                    return std::max(0, std::atoi(line.c_str() + x + 1) - ClientHeight);
            }
        }
        return 0;
    }
    void Key(const std::string& window, const std::string& keys) const {
        Run({"windowfocus", window});
        std::this_thread::sleep_for(200ms);
        Run({"key", "--clearmodifiers", keys});
    }

  private:
    std::vector<std::string> Run(const std::vector<std::string>& args) const {
        ChildProcess xdo(xdotool_, args);
        std::vector<std::string> out;
        xdo.Wait(&out, 10s);
        return out;
    }

    std::string xdotool_;
};

// ---- the journal ---------------------------------------------------------------------------

std::vector<std::string> JournalLines(const std::string& stateHome) {
    std::vector<std::string> lines;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(stateHome + "/dln7w-console", error)) {
        if (entry.path().extension() != ".log")
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    return lines;
}

bool JournalHas(const std::string& stateHome, const std::string& text,
                std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        for (const std::string& line : JournalLines(stateHome)) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

struct Verdicts {
    long sent = 0;
    long failed = 0;
    long unsentAtDisconnect = 0;
};

Verdicts CountVerdicts(const std::string& stateHome) {
    Verdicts v;
    const std::string unsent = "Не отправлено команд при отключении: ";
    for (const std::string& line : JournalLines(stateHome)) {
        if (line.find(": Отправлена команда: ") != std::string::npos)
            ++v.sent;
        else if (line.find(": Не удалось отправить команду: ") != std::string::npos)
            ++v.failed;
        else if (const auto at = line.find(unsent); at != std::string::npos)
            v.unsentAtDisconnect += std::stol(line.substr(at + unsent.size()));
    }
    return v;
}

// ---- one measured window -------------------------------------------------------------------

void MeasureWindow(const char* state, int seconds, const ChildProcess& console,
                   const ChildProcess& xserver, const ChildProcess& panelProcess,
                   PanelCounts& panel) {
    const Traffic trafficBefore = panel.Now();
    const ProcessSample before = SampleProcess(console.Pid());
    const double xBefore = SampleProcess(xserver.Pid()).cpu;
    const double panelBefore = SampleProcess(panelProcess.Pid()).cpu;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const ProcessSample after = SampleProcess(console.Pid());
    const double xAfter = SampleProcess(xserver.Pid()).cpu;
    const double panelAfter = SampleProcess(panelProcess.Pid()).cpu;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Traffic trafficAfter = panel.Now();

    const double cpu = after.cpu - before.cpu;
    std::printf("log window %s: the console used %.2f s of CPU in %.1f s = %.1f %% of one core\n",
                state, cpu, wall, 100.0 * cpu / wall);
    for (const auto& [name, t] : ThreadDeltas(before, after)) {
        std::printf("  thread %-16s %5.2f s = %4.1f %% of the console, %6.0f wake-ups/s\n",
                    name.c_str(), t.cpu, cpu > 0 ? 100.0 * t.cpu / cpu : 0.0,
                    static_cast<double>(t.wakeups) / wall);
    }
    std::printf("  X server meanwhile: %.1f %% of one core\n", 100.0 * (xAfter - xBefore) / wall);
    const bool open = std::string(state) != "closed";
    PrintPanelCost("the console", cpu, panelAfter - panelBefore, wall, open ? 2.0 : 1.5);
    PrintDelivery(trafficBefore, trafficAfter, ScheduledPerSecond);
}

struct Programs {
    std::string console = DLN7W_CONSOLE_PROGRAM;
    std::string panel = DLN7W_PANEL_PROGRAM;
    std::string xvfb = FindInPath("Xvfb");
    std::string xdotool = FindInPath("xdotool");
};

// The children see scratch folders only, and an X server of their own.
void IsolateEnvironment(const std::string& scratch) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const std::string folder = scratch + "/" + name;
        std::filesystem::create_directories(folder);
        setenv(name, folder.c_str(), 1);
    }
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
}

}  // namespace

int MeasureFromOutside(int seconds, const std::string& consoleProgram) {
    Programs programs;
    if (!consoleProgram.empty())
        programs.console = consoleProgram;
    if (programs.xvfb.empty() || programs.xdotool.empty()) {
        std::printf("outside: needs Xvfb and xdotool (scripts/install-deps.sh installs them)\n");
        return EXIT_SUCCESS;
    }
    const test::TempDir scratch;
    IsolateEnvironment(scratch.Path());
    const std::string portRoot =
        std::filesystem::path(test::IsolatedPortRoots().Dev).parent_path().string();
    const char* stateHome = std::getenv("XDG_STATE_HOME");

    ChildProcess xserver(programs.xvfb,
                         {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    const auto display = xserver.ReadLine(10s);
    if (!display || display->empty()) {
        std::printf("outside: Xvfb did not start\n");
        return EXIT_SUCCESS;
    }
    setenv("DISPLAY", (":" + *display).c_str(), 1);

    // On a terminal, so that each line comes as it is printed.
    ChildProcess panel(programs.panel, {"--machine", "--quiet"},
                       test::ChildTerminal{200, {"NO_COLOR=1"}});
    const std::string port = panel.WaitFor("PORT ");
    if (port.find("com=COM241") == std::string::npos) {
        std::printf("outside: the panel did not take COM241 (%s)\n", port.c_str());
        return EXIT_SUCCESS;
    }
    PanelCounts counts(panel);
    ChildProcess console(programs.console, {"--port-root", portRoot});
    const Operator hand(programs.xdotool);
    const std::string mainWindow = hand.FindWindow("Тест ДЛН-7W", 20s);
    if (mainWindow.empty()) {
        std::printf("outside: the console's window did not appear\n");
        return EXIT_SUCCESS;
    }
    const int menuBar = hand.MenuBarHeight(mainWindow);
    const auto onForm = [menuBar](Spot at) { return Spot{at.x, at.y + menuBar}; };
    hand.Click(mainWindow, onForm(ConnectButton));
    if (!JournalHas(stateHome, "Подключено к COM241", 5s)) {
        std::printf("outside: the console did not connect to COM241\n");
        return EXIT_SUCCESS;
    }
    hand.Click(mainWindow, onForm(LoadTestButton));
    const std::string dialog = hand.FindWindow("^Тестирование$", 5s);
    if (dialog.empty()) {
        std::printf("outside: the load test dialog did not open\n");
        return EXIT_SUCCESS;
    }
    std::this_thread::sleep_for(500ms);  // mapped is not yet ready for the pointer
    hand.Click(dialog, LoadTestCheck);
    hand.Click(dialog, LoadTestOk);
    std::this_thread::sleep_for(Settle);
    if (counts.Now().frames == 0) {
        std::printf("outside: the load test did not start (no frame reached the panel)\n");

        return EXIT_SUCCESS;
    }

    std::printf(
        "outside: %s on Xvfb :%s against dln7w-panel on COM241, load test at its defaults "
        "(1000 ms / 3 ms), %d s per window state\n",
        programs.console.c_str(), display->c_str(), seconds);
    MeasureWindow("closed", seconds, console, xserver, panel, counts);
    // The least that the traffic costs, in the same sitting.
    MeasureFloor(std::min(seconds, 10));
    hand.Key(mainWindow, OpenLogWindowKey);
    if (hand.FindWindow(LogWindowCaption, 3s).empty())
        hand.DoubleClick(mainWindow, onForm(MainLog));
    if (hand.FindWindow(LogWindowCaption, 3s).empty()) {
        std::printf(
            "log window open: not measured (neither %s nor a double-click on the log "
            "opened one in this build)\n",
            OpenLogWindowKey);
    } else {
        std::this_thread::sleep_for(Settle);
        MeasureWindow("open and following", seconds, console, xserver, panel, counts);
    }

    // Closing the program ends the test and the connection as the operator's close does.
    console.Signal(SIGTERM);
    const int status = console.Wait(nullptr, 20s);
    panel.Signal(SIGTERM);
    std::vector<std::string> last;
    panel.Wait(&last, 20s);
    counts.TakeLast(last);
    xserver.Signal(SIGTERM);
    const Verdicts v = CountVerdicts(stateHome);
    const auto received = static_cast<long>(counts.TotalFrames());
    std::printf(
        "whole run: the journal has %ld frames sent, %ld failed, %ld dropped at the "
        "disconnect; the panel received %ld (%.0f bad): %ld lost (target: 0); the "
        "console ended with status %d\n",
        v.sent, v.failed, v.unsentAtDisconnect, received, counts.TotalBad(), v.sent - received,
        status);
    return EXIT_SUCCESS;
}

}  // namespace dln7w::bench
