/*
 * Runs the panel program as a child process with its output on pipes, so that a test can read
 * lines, send signals and collect the exit status. ReadLine gathers chunks in buffer_ and cuts
 * lines from it; WaitFor and Wait are loops around it. ended_ records that standard output has
 * closed, and pid_ becomes -1 once the child is reaped, which keeps the destructor from killing or
 * waiting again.
 */
#include "PanelProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

// Passed to the child, so a variable a test sets with setenv beforehand reaches the program.
extern char** environ;

namespace dln7w::test {

PanelProcess::PanelProcess(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    // Close-on-exec keeps the original pipe ends out of the program; the dup2 copies made below
    // lack the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(DLN7W_PANEL_PROGRAM));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, DLN7W_PANEL_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With a write end still open here, reading would never report the end of output.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "posix_spawn");
}

PanelProcess::~PanelProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
}

// Buffered lines are handed out before the clock is checked, so even a zero timeout returns a line
// that has already arrived.
std::optional<std::string> PanelProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        if (ended_)
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ended_ = true;
        }
    }
}

// Lines that do not match are consumed, so waits must follow the order of the output. An empty
// result means timeout or end of output.
std::string PanelProcess::WaitFor(const std::string& prefix, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const auto line = ReadLine(std::max(left, std::chrono::milliseconds(0)));
        if (!line)
            return "";
        if (line->rfind(prefix, 0) == 0)
            return *line;
    }
}

void PanelProcess::Signal(int signal) const {
    kill(pid_, signal);
}

// Returns the exit code, 128 plus the signal number (SIGTERM, 15, gives 143), or -1 after killing
// a child that outlasted the timeout. Output is drained before waitpid because a child blocked on
// a full pipe could not exit.
int PanelProcess::Wait(std::vector<std::string>* rest, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const auto line = ReadLine(std::max(left, std::chrono::milliseconds(0)));
        if (!line)
            break;
        if (rest)
            rest->push_back(*line);
    }
    if (!ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads until standard error closes, so it blocks while the child runs; call it after Wait.
std::string PanelProcess::Errors() {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(err_, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

}  // namespace dln7w::test
