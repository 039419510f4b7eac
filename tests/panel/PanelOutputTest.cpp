// What the dln7w-panel program prints: bounded by its input however noisy, per connection,
// and fitted to the terminal it runs in.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "PanelProcess.h"
#include "protocol/CommandFrame.h"
#include "support/Pty.h"
#include "terminal/TextFit.h"

namespace dln7w::test {
namespace {

using Bytes = std::vector<uint8_t>;

int OpenPort(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

void Write(int fd, const Bytes& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
    }
}

Bytes Frame(uint8_t address, uint8_t command, uint16_t value) {
    const CommandFrame f = BuildFrame(address, command, value);
    return Bytes(f.begin(), f.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Repeat(const Bytes& part, std::size_t total) {
    Bytes out;
    while (out.size() + part.size() <= total) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class PanelOutput : public testing::Test {
  protected:
    std::string Link(const std::string& node) const { return folder_.Folder() + "/" + node; }
    TempVirtualFolder folder_;
};

struct Volume {
    std::size_t Input = 0;  // bytes the panel read
    std::size_t Output = 0;
};

// Runs a panel with --machine, sends it `input` in one connection, stops it; counts what it
// read and everything it printed.
Volume MachineVolume(const TempVirtualFolder& folder, const Bytes& input) {
    PanelProcess panel({"--machine"});
    const int fd = OpenPort(folder.Folder() + "/" + LineFields(panel.WaitFor("PORT "))["node"]);
    EXPECT_GE(fd, 0);
    // The panel's output is read while the input is written, or both would stall.
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (std::size_t done = 0; done < input.size();) {
            const ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
        written = true;
    });
    Volume volume;
    for (bool closed = false; !closed;) {
        const auto line = panel.ReadLine(std::chrono::milliseconds(100));
        if (!line && written)
            break;
        if (line) {
            volume.Output += line->size() + 1;
            closed = line->rfind("CLOSE ", 0) == 0;
        }
    }
    writer.join();
    panel.Signal(SIGTERM);
    std::vector<std::string> rest;
    EXPECT_EQ(panel.Wait(&rest), 0);
    for (const auto& line : rest) {
        volume.Output += line.size() + 1;
        if (line.rfind("STATS total ", 0) == 0)
            volume.Input = std::stoul(LineFields(line)["bytes"]);
    }
    return volume;
}

TEST_F(PanelOutput, MachineOutputStaysWithinASmallMultipleOfTheInput) {
    const Bytes valid = Frame(0, CmdDisplayRed, 123);
    const Bytes bad{0x6E, 0x00, 0xC2, 0x1E, 0x00};
    struct Case {
        const char* name;
        Bytes part;
    };
    // Worst cases of each kind: a bad frame at every start byte, noise without start bytes,
    // lone bad frames with a stray byte between, false starts before valid frames, and
    // valid frames alone (one line each, the floor).
    const Case cases[] = {
        {"start bytes", {0x6E}},
        {"start byte and one", {0x6E, 0x01}},
        {"zeros", {0x00}},
        {"bad frame and a byte", bad + Bytes{0x01}},
        {"false start", Bytes{0x6E} + valid},
        {"valid frames", valid},
    };
    constexpr std::size_t InputBytes = 48 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Volume v = MachineVolume(folder_, Repeat(c.part, InputBytes));
        ASSERT_GT(v.Input, InputBytes / 2);
        const double ratio = static_cast<double>(v.Output) / static_cast<double>(v.Input);
        std::printf("%-22s in %6zu bytes, out %8zu bytes: %5.1f times\n", c.name, v.Input, v.Output,
                    ratio);
        // A valid frame's line is about 22 times its five bytes; nothing may cost much more.
        EXPECT_LT(ratio, 30.0);
    }
}

// Lines up to and including the first that holds `text`.
std::vector<std::string> Until(PanelProcess& panel, const std::string& text) {
    std::vector<std::string> lines;
    while (const auto line = panel.ReadLine(std::chrono::seconds(10))) {
        lines.push_back(*line);
        if (line->find(text) != std::string::npos)
            break;
    }
    return lines;
}

std::map<std::string, std::string> Find(const std::vector<std::string>& lines,
                                        const std::string& prefix) {
    for (const auto& line : lines) {
        if (line.rfind(prefix, 0) == 0)
            return LineFields(line);
    }
    return {};
}

TEST_F(PanelOutput, CountsEachConnectionApartAndNoProbe) {
    PanelProcess panel({"--machine"});
    const std::string link = Link(LineFields(panel.WaitFor("PORT "))["node"]);
    // A connection that sends a count-down, each frame seen before the next.
    const auto connect = [&](const std::vector<uint16_t>& countdown) {
        const int fd = OpenPort(link);
        ASSERT_GE(fd, 0);
        for (uint16_t value : countdown) {
            Write(fd, Frame(0, CmdDisplayRed, value));
            ASSERT_NE(panel.WaitFor("FRAME "), "");
        }
        close(fd);
    };
    connect({3, 2, 1});
    const auto first = Until(panel, "STATS connection_broadcast ");
    // A port scan's probe: the port opened and closed, nothing sent.
    close(OpenPort(link));
    connect({9, 8});
    const auto second = Until(panel, "STATS connection_broadcast ");
    panel.Signal(SIGTERM);
    std::vector<std::string> rest;
    ASSERT_EQ(panel.Wait(&rest), 0);

    EXPECT_EQ(Find(first, "STATS connection ")["n"], "1");
    EXPECT_EQ(Find(first, "STATS connection ")["frames"], "3");
    EXPECT_EQ(Find(first, "STATS connection_panel ")["countdown"], "3");
    EXPECT_EQ(Find(first, "STATS connection_panel ")["gaps"], "2");
    // The probe opened and closed the port, but the next connection is the second.
    EXPECT_EQ(Find(second, "STATS connection ")["n"], "2");
    EXPECT_EQ(Find(second, "STATS connection ")["frames"], "2");
    auto panel2 = Find(second, "STATS connection_panel ");
    EXPECT_EQ(panel2["countdown"], "2");
    EXPECT_EQ(panel2["gaps"], "1");
    EXPECT_EQ(panel2["breaks"], "0");
    // The whole session: every frame, gaps and breaks within connections only (1 -> 9 is
    // no break, the pause between the connections no gap).
    EXPECT_EQ(Find(rest, "STATS total ")["connections"], "2");
    EXPECT_EQ(Find(rest, "STATS total ")["frames"], "5");
    auto session = Find(rest, "STATS panel index=0 ");
    EXPECT_EQ(session["countdown"], "5");
    EXPECT_EQ(session["gaps"], "3");
    EXPECT_EQ(session["breaks"], "0");
}

TEST_F(PanelOutput, HelpNamesTheVirtualPortFolder) {
    struct Case {
        const char* runtime;
        std::string folder;
    };
    const Case cases[] = {
        {folder_.Runtime().c_str(), folder_.Folder()},
        {"relative/run", "/tmp/dln7w-" + std::to_string(geteuid())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime);
        setenv("XDG_RUNTIME_DIR", c.runtime, 1);  // the folder object restores it
        PanelProcess help({"--help", "--lang", "en"});
        std::vector<std::string> usage;
        EXPECT_EQ(help.Wait(&usage), 0);
        EXPECT_NE(std::find(usage.begin(), usage.end(), "Virtual-port folder: " + c.folder),
                  usage.end());
    }
}

// Runs a panel on a terminal: a connection sends a red 123, then the panel is stopped.
// Returns everything it printed.
std::vector<std::string> RunOnATerminal(const std::string& link, PanelProcess& panel) {
    EXPECT_NE(panel.WaitFor("ttyV0 = COM241"), "");
    const int fd = OpenPort(link);
    EXPECT_GE(fd, 0);
    Write(fd, Frame(0, CmdDisplayRed, 123));
    std::vector<std::string> lines = Until(panel, "#0 addr 0: red 123");
    close(fd);
    panel.Signal(SIGTERM);
    std::vector<std::string> rest;
    EXPECT_EQ(panel.Wait(&rest), 0);
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

TEST_F(PanelOutput, NoEscapeCodesWithNoColourOrADumbTerminal) {
    struct Case {
        std::vector<std::string> environment;
        bool escapes;
    };
    const Case cases[] = {
        {{"NO_COLOR=1", "TERM=xterm-256color"}, false},
        {{"NO_COLOR", "TERM=dumb"}, false},
        {{"NO_COLOR=", "TERM=xterm-256color"}, true},  // empty: as if unset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        PanelProcess panel({"--lang", "en"}, PanelTerminal{80, c.environment});
        const auto lines = RunOnATerminal(Link("ttyV0"), panel);
        const bool escapes = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find('\x1b') != std::string::npos;
        });
        EXPECT_EQ(escapes, c.escapes);
        if (!c.escapes) {
            // 123 with its dark segments as dots, in the second drawing line.
            EXPECT_NE(std::find(lines.begin(), lines.end(), "  | ._| ._|"), lines.end());
        }
    }
}

TEST_F(PanelOutput, EveryLineFitsTheTerminal) {
    // Six panels: two drawings a row in 80 columns, one in 40; long status and summary lines.
    PanelProcess panel({"--address", "0,1,2,3,4,5"}, PanelTerminal{80, {"NO_COLOR", "TERM=xterm"}});
    ASSERT_NE(panel.WaitFor("ttyV0 = COM241"), "");
    const int fd = OpenPort(Link("ttyV0"));
    ASSERT_GE(fd, 0);
    Write(fd, Frame(255, CmdDisplayRed, 188));
    Write(fd, Bytes{0x6E, 0x01, 0x02, 0x03, 0x04});
    auto wide = Until(panel, "№5 адрес 5: красный 188");
    const auto blockEnd = Until(panel, "порт открыт");  // the status line closes the block
    wide.insert(wide.end(), blockEnd.begin(), blockEnd.end());
    panel.Resize(40);
    // Sent after the resize: from its line on, everything is drawn for 40 columns.
    Write(fd, Frame(255, CmdDisplayGreen, 42));
    Until(panel, "зелёный 42");
    auto narrow = Until(panel, "№5 адрес 5: зелёный 42");
    close(fd);
    panel.Signal(SIGTERM);
    std::vector<std::string> rest;
    ASSERT_EQ(panel.Wait(&rest), 0);
    narrow.insert(narrow.end(), rest.begin(), rest.end());
    ASSERT_FALSE(narrow.empty());
    for (const auto& line : wide) EXPECT_LE(DisplayColumns(line), 80u) << line;
    for (const auto& line : narrow) EXPECT_LE(DisplayColumns(line), 40u) << line;
    // The summary is there, folded.
    EXPECT_NE(std::find_if(narrow.begin(), narrow.end(),
                           [](const std::string& l) { return l.rfind("Итоги за ", 0) == 0; }),
              narrow.end());
}

}  // namespace
}  // namespace dln7w::test
