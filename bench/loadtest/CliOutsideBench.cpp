// dln7w's load test measured from outside, as the window's is (OutsideBench.cpp): the program
// against dln7w-panel at the load test's defaults, its CPU from /proc over the measured window,
// per thread with wake-ups a second, the frames the panel got against the schedule, and at the
// end the program's own summary beside the frames the panel received in all.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "OutsideBench.h"
#include "OutsideFigures.h"
#include "support/ChildProcess.h"
#include "support/IsolatedPorts.h"

namespace dln7w::bench {

namespace {

using dln7w::test::ChildProcess;
using namespace std::chrono_literals;

constexpr double ScheduledPerSecond = 334.0;  // per 1000 ms: the count-down and 333 pauses
constexpr auto Settle = 3s;

// The number after `label` in the program's summary; -1 when missing.
long long SummaryFigure(const std::vector<std::string>& lines, const std::string& label) {
    for (const std::string& line : lines) {
        if (const auto at = line.find(label); at != std::string::npos)
            return std::stoll(line.substr(at + label.size()));
    }
    return -1;
}

void PrintWindow(const ProcessSample& before, const ProcessSample& after, double panelCpu,
                 double wall, const Traffic& trafficBefore, const Traffic& trafficAfter) {
    const double cpu = after.cpu - before.cpu;
    std::printf("dln7w loadtest: used %.2f s of CPU in %.1f s = %.1f %% of one core\n", cpu, wall,
                100.0 * cpu / wall);
    for (const auto& [name, t] : ThreadDeltas(before, after)) {
        std::printf("  thread %-16s %5.2f s = %4.1f %% of the program, %6.0f wake-ups/s\n",
                    name.c_str(), t.cpu, cpu > 0 ? 100.0 * t.cpu / cpu : 0.0,
                    static_cast<double>(t.wakeups) / wall);
    }
    PrintPanelCost("dln7w", cpu, panelCpu, wall, 0);
    PrintDelivery(trafficBefore, trafficAfter, ScheduledPerSecond);
}

}  // namespace

int MeasureCommandLine(int seconds) {
    const std::string portRoot =
        std::filesystem::path(test::IsolatedPortRoots().Dev).parent_path().string();
    ChildProcess panel(DLN7W_PANEL_PROGRAM, {"--machine", "--quiet"},
                       test::ChildTerminal{200, {"NO_COLOR=1"}});
    if (panel.WaitFor("PORT ").find("com=COM241") == std::string::npos) {
        std::printf("cli: the panel did not take COM241\n");
        return 0;
    }
    PanelCounts counts(panel);
    // Long enough for the settling and the measured window; ended by its own duration.
    const int duration = seconds + 2 * static_cast<int>(Settle.count());
    ChildProcess program(DLN7W_CLI_PROGRAM,
                         {"loadtest", "COM241", "--address", "0", "--duration",
                          std::to_string(duration), "--port-root", portRoot},
                         test::ChildInput::Nothing);
    std::printf(
        "cli: %s loadtest against dln7w-panel on COM241 at the defaults (1000 ms / 3 ms), "
        "%d s measured\n",
        DLN7W_CLI_PROGRAM, seconds);
    std::this_thread::sleep_for(Settle);
    const Traffic trafficBefore = counts.Now();
    const ProcessSample before = SampleProcess(program.Pid());
    const double panelBefore = SampleProcess(panel.Pid()).cpu;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const ProcessSample after = SampleProcess(program.Pid());
    const double panelCpu = SampleProcess(panel.Pid()).cpu - panelBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PrintWindow(before, after, panelCpu, wall, trafficBefore, counts.Now());

    std::vector<std::string> summary;
    const int status = program.Wait(&summary, std::chrono::seconds(duration + 20));
    panel.Signal(SIGTERM);
    std::vector<std::string> last;
    panel.Wait(&last, 20s);
    counts.TakeLast(last);
    std::printf("whole run: dln7w ended with status %d and said\n", status);
    for (const std::string& line : summary) {
        if (line.find("  сообщение  ") == std::string::npos)
            std::printf("  %s\n", line.c_str());
    }
    const long long sent = SummaryFigure(summary, "Отправлено кадров: ");
    const auto received = static_cast<long long>(counts.TotalFrames());
    std::printf(
        "  the panel received %lld frames (%.0f bad) of the %lld sent: %lld lost "
        "(target: 0)\n",
        received, counts.TotalBad(), sent, sent - received);
    return 0;
}

}  // namespace dln7w::bench
