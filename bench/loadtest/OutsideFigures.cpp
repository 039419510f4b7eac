/*
 * Turns the text of /proc and a panel's key=value lines into figures and prints them.
 * SampleProcess reads a process and its threads once; ThreadDeltas takes two such samples,
 * subtracts by thread id and sums by name. Field picks one number out of a line for PanelCounts,
 * whose Traffic sums PrintDelivery compares. No state is kept between calls, so the caller holds
 * the earlier sample or count.
 */
#include "OutsideFigures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dln7w::bench {

namespace {

double TicksToSeconds(unsigned long long ticks) {
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// utime + stime of a /proc stat file, in seconds.
double CpuOf(const std::string& statPath) {
    std::string stat;
    std::getline(std::ifstream(statPath), stat);
    // The name may itself hold spaces and parentheses, so fields are counted from the last one. An
    // unreadable file leaves the text empty and gives 0 here.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    // After the name: state is field 3, utime 14, stime 15.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return TicksToSeconds(utime + stime);
}

// How often the thread went to sleep of its own accord: each such sleep ends in a wake-up.
unsigned long long VoluntarySwitches(const std::string& statusPath) {
    std::ifstream in(statusPath);
    std::string line;
    while (std::getline(in, line)) {
        // Must match at the line's start: the nonvoluntary_ctxt_switches line contains the same
        // text.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stoull(line.substr(line.find(':') + 1));
    }
    return 0;
}

}  // namespace

double Field(const std::string& line, const std::string& key) {
    // The space and the equals sign make the key match whole, so "bad" is not found in "notbad=3";
    // a key that opens the line is not found either.
    const auto at = line.find(" " + key + "=");
    return at == std::string::npos ? 0.0 : std::strtod(line.c_str() + at + key.size() + 2, nullptr);
}

ProcessSample SampleProcess(pid_t pid) {
    ProcessSample s;
    const std::string base = "/proc/" + std::to_string(pid);
    s.cpu = CpuOf(base + "/stat");
    std::error_code error;
    // With the error code, a process that is already gone gives no threads instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(base + "/task", error)) {
        const std::string task = entry.path().string();
        ThreadSample t;
        std::getline(std::ifstream(task + "/comm"), t.name);
        t.cpu = CpuOf(task + "/stat");
        t.wakeups = VoluntarySwitches(task + "/status");
        s.threads[entry.path().filename().string()] = t;
    }
    return s;
}

std::map<std::string, ThreadSample> ThreadDeltas(const ProcessSample& before,
                                                 const ProcessSample& after) {
    std::map<std::string, ThreadSample> byName;
    // Threads that ended before the second sample are left out; a new one counts from 0. Two
    // threads named "io", one going from 1.0 to 1.5 s and one new at 0.2 s, give 0.7 s.
    for (const auto& [tid, t] : after.threads) {
        ThreadSample& sum = byName[t.name];
        sum.name = t.name;
        const auto it = before.threads.find(tid);
        sum.cpu += t.cpu - (it == before.threads.end() ? 0.0 : it->second.cpu);
        sum.wakeups += t.wakeups - (it == before.threads.end() ? 0 : it->second.wakeups);
    }
    return byName;
}

void PrintPanelCost(const char* who, double cpu, double panelCpu, double wall, double target) {
    std::printf("  the panel meanwhile: %.2f s = %.1f %% of one core; %s costs %.2fx the panel",
                panelCpu, 100.0 * panelCpu / wall, who, panelCpu > 0 ? cpu / panelCpu : 0.0);
    if (target > 0)
        std::printf(" (target: <= %.1fx)", target);
    std::printf("\n");
}

void PrintDelivery(const Traffic& before, const Traffic& after, double scheduledPerSecond) {
    // Timed by the panel's own clock: 990 frames in 10 s against 100/s scheduled is 99 %.
    const double panelSeconds = after.seconds - before.seconds;
    const double frames = after.frames - before.frames;
    std::printf(
        "  the panel received %.0f frames in %.1f s of its clock = %.1f frames/s: %.2f %% "
        "of the %.1f/s scheduled (target: >= 99.5 %%), %.0f bad\n",
        frames, panelSeconds, panelSeconds > 0 ? frames / panelSeconds : 0.0,
        panelSeconds > 0 ? 100.0 * frames / panelSeconds / scheduledPerSecond : 0.0,
        scheduledPerSecond, after.bad - before.bad);
    std::fflush(stdout);
}

}  // namespace dln7w::bench
