// The console program as a user starts it: its command line, a missing or dead display, and
// the stop signals that must take the same way out as closing the window.

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/Pty.h"

namespace dln7w {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

Outcome RunProgram(const std::vector<std::string>& args) {
    test::ChildProcess program(DLN7W_CONSOLE_PROGRAM, args);
    std::vector<std::string> lines;
    Outcome o;
    o.code = program.Wait(&lines, 30s);
    for (const auto& line : lines) o.out += line + "\n";
    o.err = program.Errors();
    return o;
}

// A scratch environment: no real port, journal and virtual ports in temporary folders.
class ConsoleProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_.Path() + "/ports/dev");
        fs::create_directories(root_.Path() + "/ports/sys/class/tty");
        setenv("XDG_STATE_HOME", (root_.Path() + "/state").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
    }
    std::string PortRoot() const { return root_.Path() + "/ports"; }

    test::TempDir root_;
    test::TempVirtualFolder virtualPorts_;
};

TEST_F(ConsoleProgram, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;  // found in standard output
        const char* err;  // found in standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: dln7w-console [options]", ""},
        {{"-h"}, 0, "--port-root <DIR>", ""},
        {{"--version"}, 0, "dln7w-console 1.0.0.0\n", ""},
        {{"--bogus"}, 2, "", "Unknown option 'bogus'"},
        {{"extra"}, 2, "", "unexpected argument 'extra'"},
        // Qt's own options pass by the parser to Qt.
        {{"-platform", "offscreen", "--quit-after-show", "--port-root", PortRoot()}, 0, "", ""},
        {{"-style=Fusion", "-reverse", "-platform", "offscreen", "--quit-after-show", "--port-root",
          PortRoot()},
         0,
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Outcome o = RunProgram(c.args);
        EXPECT_EQ(o.code, c.code);
        EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
}

// No display set, a display that does not answer, a platform that cannot start: one line in
// both languages and status 1, never Qt's abort.
TEST_F(ConsoleProgram, WithoutAUsableDisplay) {
    const std::string line =
        "dln7w-console: нет графического дисплея / no usable graphical display "
        "(try: xvfb-run -a dln7w-console)\n";
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {{"", ""}, {"DISPLAY", ":197"}, {"QT_QPA_PLATFORM", "no-such-platform"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.name != '\0')
            setenv(c.name, c.value, 1);
        const Outcome o = RunProgram({"--port-root", PortRoot()});
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.err, line);
        if (*c.name != '\0')
            unsetenv(c.name);
    }
}

// SIGTERM (and the like) closes the window the operator's way: the journal is written and the
// program ends normally, not by the signal.
TEST_F(ConsoleProgram, StopSignalsCloseTheWindow) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string state = root_.Path() + "/state-" + std::to_string(signal);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        test::ChildProcess program(DLN7W_CONSOLE_PROGRAM, {"--port-root", PortRoot()});
        // The window is up once its first line reached the journal.
        const std::string folder = state + "/dln7w-console";
        std::string journal;
        for (int i = 0; i < 1000 && journal.empty(); ++i) {
            if (fs::exists(folder)) {
                for (const auto& e : fs::directory_iterator(folder)) {
                    if (fs::file_size(e.path()) > 0)
                        journal = e.path().string();
                }
            }
            if (journal.empty())
                std::this_thread::sleep_for(10ms);
        }
        ASSERT_FALSE(journal.empty());
        program.Signal(signal);
        EXPECT_EQ(program.Wait(nullptr, 30s), 0) << program.Errors();
        std::stringstream text;
        text << std::ifstream(journal).rdbuf();
        EXPECT_NE(text.str().find(": Нет доступных COM-портов!\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace dln7w
