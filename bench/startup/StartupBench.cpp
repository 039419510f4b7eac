// Start-up from outside, under a real X server of its own (Xvfb): the time from launching a
// program to its first top-level window being mapped (shown), its CPU time and page faults by
// then, for dln7w-console and for a Qt Widgets hello world built beside it, alternating, each
// run a fresh process. Prints each run, the medians and the console's ratio to the hello world.
// Never fails.
//
//   bench_startup [runs each, default 9] [console program] [hello world program]

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Pty.h"

namespace {

using Clock = std::chrono::steady_clock;
using dln7w::test::ChildProcess;

struct Run {
    double ms = -1;  // launch to the first window mapped; -1: none came
    double cpuMs = 0;
    long faults = 0;
};

// The time all threads of a running process spent on a CPU (schedstat, in nanoseconds) in
// milliseconds, and its minor + major page faults.
void Usage(pid_t pid, double& cpuMs, long& faults) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::string stat;
    std::getline(std::ifstream(base + "/stat"), stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields(1, "");
    std::string field;
    while (rest >> field) fields.push_back(field);
    // Counted from 1 after the name: state is 1 (field 3 of the file), minflt 8, majflt 10.
    if (fields.size() > 10)
        faults = std::atol(fields[8].c_str()) + std::atol(fields[10].c_str());
    double ns = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(base + "/task", error)) {
        double onCpu = 0;
        std::ifstream(task.path() / "schedstat") >> onCpu;
        ns += onCpu;
    }
    cpuMs = ns / 1e6;
}

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    }
    return {};
}

// Launches `program` and waits for a top-level window to be mapped on `display`.
Run Measure(Display* display, const std::string& program, const std::vector<std::string>& args) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);  // what came before is not this run's
    Run run;
    const auto start = Clock::now();
    ChildProcess child(program, args);
    const int fd = ConnectionNumber(display);
    while (Clock::now() < start + std::chrono::seconds(20)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && run.ms < 0) {
                run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                Usage(child.Pid(), run.cpuMs, run.faults);
            }
        }
        if (run.ms >= 0)
            break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{0, 20000};
        select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    child.Signal(SIGKILL);
    child.Wait(nullptr, std::chrono::seconds(10));
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Summary(const char* name, const std::vector<Run>& runs, double& ms, double& cpu,
             double& faults) {
    std::vector<double> t, c, f;
    for (const Run& r : runs) {
        if (r.ms < 0)
            continue;
        t.push_back(r.ms);
        c.push_back(r.cpuMs);
        f.push_back(static_cast<double>(r.faults));
    }
    ms = Median(t);
    cpu = Median(c);
    faults = Median(f);
    std::printf(
        "%-12s median %6.1f ms to the window (min %.1f, max %.1f), CPU %5.1f ms, %5.0f page "
        "faults, %zu of %zu runs shown\n",
        name, ms, t.empty() ? 0.0 : *std::min_element(t.begin(), t.end()),
        t.empty() ? 0.0 : *std::max_element(t.begin(), t.end()), cpu, faults, t.size(),
        runs.size());
}

}  // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string console = argc > 2 ? argv[2] : DLN7W_CONSOLE_PROGRAM;
    const std::string hello = argc > 3 ? argv[3] : DLN7W_HELLO_PROGRAM;
    const std::string xvfb = FindInPath("Xvfb");
    if (xvfb.empty()) {
        std::printf("bench_startup: needs Xvfb (scripts/install-deps.sh installs it)\n");
        return EXIT_SUCCESS;
    }
    // The programs see scratch folders only.
    const dln7w::test::TempDir scratch;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const std::string folder = scratch.Path() + "/" + name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        setenv(name, folder.c_str(), 1);
    }
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    ChildProcess server(xvfb,
                        {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    const auto number = server.ReadLine(std::chrono::seconds(10));
    if (!number || number->empty()) {
        std::printf("bench_startup: Xvfb did not start\n");
        return EXIT_SUCCESS;
    }
    const std::string name = ":" + *number;
    setenv("DISPLAY", name.c_str(), 1);
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        std::printf("bench_startup: cannot open display %s\n", name.c_str());
        return EXIT_SUCCESS;
    }
    std::printf(
        "bench_startup: %d runs each, alternating, on Xvfb %s\n  console: %s\n  hello:   %s\n",
        runs, name.c_str(), console.c_str(), hello.c_str());
    // One run each first, not counted: the files are in the page cache for both alike.
    Measure(display, console, {});
    Measure(display, hello, {});
    std::vector<Run> consoleRuns, helloRuns;
    for (int i = 0; i < runs; ++i) {
        consoleRuns.push_back(Measure(display, console, {}));
        helloRuns.push_back(Measure(display, hello, {}));
        std::printf(
            "  run %d: console %6.1f ms (CPU %5.1f ms, %ld faults), hello %6.1f ms (CPU "
            "%5.1f ms, %ld faults)\n",
            i + 1, consoleRuns.back().ms, consoleRuns.back().cpuMs, consoleRuns.back().faults,
            helloRuns.back().ms, helloRuns.back().cpuMs, helloRuns.back().faults);
        std::fflush(stdout);
    }
    double cms = 0, ccpu = 0, cfaults = 0, hms = 0, hcpu = 0, hfaults = 0;
    Summary("console", consoleRuns, cms, ccpu, cfaults);
    Summary("hello world", helloRuns, hms, hcpu, hfaults);
    if (hms > 0 && hcpu > 0)
        std::printf(
            "console / hello world: %.2fx the time to the window (target: <= 1.2x), %.2fx "
            "the CPU, %.2fx the page faults\n",
            cms / hms, ccpu / hcpu, hfaults > 0 ? cfaults / hfaults : 0.0);
    XCloseDisplay(display);
    server.Signal(SIGTERM);
    return EXIT_SUCCESS;
}
