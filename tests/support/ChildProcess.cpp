/*
 * Starts a program with posix_spawn and hands its standard output to the test line by line, while
 * standard error collects in a pipe of its own. Both constructors prepare the descriptors and end
 * in Spawn; one puts the output on a pipe, the other on a pseudo-terminal. Output passes through
 * buffer_ in ReadLine, on which WaitFor and Wait are built, and ended_ records that no more will
 * come. Wait also reaps the child and sets pid_ to -1, which tells the destructor that nothing is
 * left to kill. Errors reads to the end of its pipe, so it belongs after Wait.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace dln7w::test {

ChildProcess::ChildProcess(std::string program, const std::vector<std::string>& args,
                           ChildInput input)
    : program_(std::move(program)) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    // Kept in the object at once; the write end is only needed until Spawn has given the child its
    // copy.
    out_ = out[0];
    // -1 tells Spawn to leave standard input alone, so the child shares the test's.
    int in = -1;
    if (input == ChildInput::Nothing) {
        in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else if (input == ChildInput::Pipe) {
        // A child that ended makes a write fail, not end the test.
        signal(SIGPIPE, SIG_IGN);
        int pipe[2];
        if (pipe2(pipe, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe2");
        in = pipe[0];
        // Close-on-exec keeps this end out of the child; with a copy of its own the child would
        // never see its input end after CloseInput.
        in_ = pipe[1];
    }
    Spawn(args, in, out[1], environ);
    // The test's copy of the write end has to go, or ReadLine would never see the end of the
    // output once the child has exited.
    close(out[1]);
    if (in >= 0)
        close(in);
}

ChildProcess::ChildProcess(std::string program, const std::vector<std::string>& args,
                           const ChildTerminal& terminal)
    : program_(std::move(program)) {
    winsize size{};
    size.ws_col = terminal.Columns;
    size.ws_row = 24;
    int slave = -1;
    if (openpty(&out_, &slave, nullptr, nullptr, &size) != 0)
        throw std::system_error(errno, std::generic_category(), "openpty");
    // openpty takes no close-on-exec flag, so both sides get it afterwards.
    fcntl(out_, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        // Names are compared whole, up to the '='. With the change "TERM=dumb" an inherited
        // "TERM=xterm" is dropped here and the new entry added below; with the change "TERM" it is
        // only dropped.
        const bool changed = std::any_of(terminal.Environment.begin(), terminal.Environment.end(),
                                         [&name](const std::string& change) {
                                             return change.substr(0, change.find('=')) == name;
                                         });
        if (!changed)
            entries.push_back(entry);
    }
    for (const auto& change : terminal.Environment) {
        if (change.find('=') != std::string::npos)
            entries.push_back(change);
    }
    std::vector<char*> environment;
    // The pointers lead into the strings of entries, so entries must not change from here until
    // Spawn has returned.
    for (auto& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    terminalInput_ = terminal.Input;
    Spawn(args, terminal.Input ? slave : -1, slave, environment.data());
    close(slave);
}

void ChildProcess::Spawn(const std::vector<std::string>& args, int input, int output,
                         char* const* environment) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    // The copies made by dup2 do not carry close-on-exec, so the child keeps just these standard
    // streams while the original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(program_.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc =
        posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    err_ = err[0];
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "posix_spawn");
}

ChildProcess::~ChildProcess() {
    // After Wait pid_ is -1, and kill with -1 would signal every process the test may reach.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    CloseInput();
    close(out_);
    close(err_);
}

void ChildProcess::CloseInput() {
    if (in_ >= 0)
        close(in_);
    in_ = -1;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Lines already buffered come first, so they are still handed out after the output has
        // ended or with a time-out of 0.
        if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            // A terminal turns each "\n" of the child into "\r\n".
            std::erase(line, '\r');
            return line;
        }
        if (ended_)
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, where the time left decides.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // Besides a read of 0 bytes, an error counts as the end: on Linux the master side
            // reports EIO once nobody holds the slave any more.
            ended_ = true;
        }
    }
}

// One deadline covers all the lines together, and lines that do not match are dropped. Once it has
// passed, the time-out given to ReadLine is 0, so lines already buffered are still looked at.
std::string ChildProcess::WaitFor(const std::string& prefix, std::chrono::milliseconds timeout) {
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

void ChildProcess::Signal(int signal) const {
    kill(pid_, signal);
}

bool ChildProcess::WriteInput(const std::string& text) const {
    // What is written to the master side arrives at the slave as typed keys, so out_ serves both
    // directions on a terminal.
    const int fd = terminalInput_ ? out_ : in_;
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text; done marks where the next one goes on.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ChildProcess::TerminalSettings(termios& settings) const {
    // On Linux, asking the master side gives the settings of the slave, so the test needs no slave
    // descriptor.
    return tcgetattr(out_, &settings) == 0;
}

void ChildProcess::Resize(unsigned short columns) const {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    ioctl(out_, TIOCSWINSZ, &size);
    // Spawn starts no new session, so this terminal does not become the child's controlling one
    // through it, and the signal is sent by hand.
    kill(pid_, SIGWINCH);
}

// The output is drained before the child is reaped, since a child blocked on a full pipe could not
// exit.
int ChildProcess::Wait(std::vector<std::string>* rest, std::chrono::milliseconds timeout) {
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
    // ReadLine returns nullopt for the end and for the time-out alike; ended_ tells them apart.
    if (!ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A death by signal is reported as shells do: SIGKILL, number 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ChildProcess::Errors() {
    std::string text;
    char chunk[4096];
    ssize_t n;
    // Blocks until no process holds the write end any more; the text is consumed, so a second call
    // returns "".
    while ((n = read(err_, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

}  // namespace dln7w::test
