#pragma once
// Runs one of the project's programs as a child process and reads what it prints.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dln7w::test {

// Standard output on a terminal of its own instead of a pipe.
struct ChildTerminal {
    unsigned short Columns = 80;
    // Changes to the inherited environment: "NAME=value" sets, "NAME" removes.
    std::vector<std::string> Environment;
    // Standard input on the same terminal, so that the test types keys (WriteInput).
    bool Input = false;
};

// Where a child with piped output reads its standard input from.
enum class ChildInput {
    Inherited,  // the test's own
    Nothing,    // /dev/null: at its end at once
    Pipe,       // a pipe the test writes to (WriteInput)
};

class ChildProcess {
  public:
    // Starts `program` with `args`; stdout and stderr go to pipes read by the test.
    // The environment (XDG_RUNTIME_DIR of a TempVirtualFolder) is inherited.
    ChildProcess(std::string program, const std::vector<std::string>& args,
                 ChildInput input = ChildInput::Inherited);
    // The same with stdout on a pseudo-terminal of the given width (the test reads its
    // master side; carriage returns are left out of the lines read).
    ChildProcess(std::string program, const std::vector<std::string>& args,
                 const ChildTerminal& terminal);
    ~ChildProcess();  // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of stdout; nullopt at its end or after the time-out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Reads lines until one starts with `prefix` and returns it; "" when none came in time.
    std::string WaitFor(const std::string& prefix,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Signal(int signal) const;
    // Writes to the child's standard input (a pipe, or the terminal as if typed); false when
    // it could not.
    bool WriteInput(const std::string& text) const;
    // The child's standard input ends (a pipe only).
    void CloseInput();
    // The terminal's settings as the child left them (a ChildTerminal only).
    bool TerminalSettings(termios& settings) const;
    // The child's process id while it runs (-1 once reaped).
    pid_t Pid() const { return pid_; }
    // A terminal's window changed: the new width, then SIGWINCH as the kernel would send.
    void Resize(unsigned short columns) const;
    // Reads stdout to its end and reaps the child; the exit code, or -1 when it did not
    // end in time (it is then killed). The remaining lines land in `rest`.
    int Wait(std::vector<std::string>* rest = nullptr,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything the child wrote to stderr (after Wait).
    std::string Errors();

  private:
    void Spawn(const std::vector<std::string>& args, int input, int output,
               char* const* environment);

    std::string program_;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int in_ = -1;  // the pipe's write end; a terminal is typed into through out_
    bool terminalInput_ = false;
    std::string buffer_;
    bool ended_ = false;
};

}  // namespace dln7w::test
