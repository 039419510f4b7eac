// The dln7w-panel program, run as a child process on a private virtual-port folder.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "PanelProcess.h"
#include "protocol/CommandFrame.h"
#include "support/Pty.h"

namespace dln7w::test {
namespace {

namespace fs = std::filesystem;

// key=value fields of a machine line (the quoted text field is left out).
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    // When the line has no text field, find gives npos and substr keeps the whole line. The cut
    // matters because quoted text may hold spaces, as in text="red 123", and would be split into
    // words.
    std::istringstream words(line.substr(0, line.find(" text=\"")));
    std::string word;
    while (words >> word) {
        if (const auto eq = word.find('='); eq != std::string::npos) {
            // Splits at the first '=', so "panels=0,7" gives "0,7" and a value may itself hold
            // '='. Words without '=', such as the leading "FRAME", are dropped; a repeated key
            // keeps its last value.
            fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return fields;
}

// Opens a registered port the way the console opens a serial port.
int OpenPort(const std::string& path) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK makes a
    // read with nothing waiting return at once, which the polling loop of the echo test relies on.
    return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// The frame must go out in one write; a short or failed write is a test failure. ASSERT_EQ leaves
// only this helper, so the calling test carries on after it.
void Send(int fd, uint8_t address, uint8_t command, uint16_t value) {
    const CommandFrame f = BuildFrame(address, command, value);
    ASSERT_EQ(write(fd, f.data(), f.size()), static_cast<ssize_t>(f.size()));
}

// The folder exists before a test body starts its first panel and outlives the panels, which are
// locals of the body.
class PanelProgram : public testing::Test {
  protected:
    TempVirtualFolder folder_;
    std::string Link(int n) const { return folder_.Folder() + "/ttyV" + std::to_string(n); }
};

TEST_F(PanelProgram, RegistersTtyV0AndRemovesTheLinkOnSigterm) {
    PanelProcess panel({"--machine"});
    // Not const, because operator[] may insert: a key missing from the line reads as an empty
    // string and fails its comparison instead of throwing.
    auto port = Fields(panel.WaitFor("PORT "));
    EXPECT_EQ(port["node"], "ttyV0");
    EXPECT_EQ(port["com"], "COM241");
    EXPECT_EQ(port["link"], Link(0));
    EXPECT_EQ(port["panels"], "0");
    ASSERT_TRUE(fs::is_symlink(Link(0)));
    EXPECT_EQ(fs::read_symlink(Link(0)).string(), port["pty"]);
    // The lock file beside the link is private and held.
    const std::string lock = Link(0) + ".lock";
    EXPECT_EQ(fs::status(lock).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // A separate open has its own flock ownership, so even a shared request is refused while
    // another descriptor holds an exclusive lock. LOCK_NB turns the wait into an immediate error.
    const int probe = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(flock(probe, LOCK_SH | LOCK_NB), 0);
    close(probe);

    panel.Signal(SIGTERM);
    std::vector<std::string> rest;
    EXPECT_EQ(panel.Wait(&rest), 0);
    // symlink_status looks at the link itself. A plain exists(path) would follow it and report
    // "gone" for a link left dangling after its pty vanished.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link(0))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(lock)));
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), "STATS end");
}

TEST_F(PanelProgram, SecondInstanceTakesTtyV1) {
    PanelProcess first({"--machine", "--quiet"});
    EXPECT_EQ(Fields(first.WaitFor("PORT "))["node"], "ttyV0");
    // The first panel is still running here, so its number is taken and the second must move on to
    // the next one; the COM number rises with it, 241 to 242.
    PanelProcess second({"--machine", "--quiet"});
    auto port = Fields(second.WaitFor("PORT "));
    EXPECT_EQ(port["node"], "ttyV1");
    EXPECT_EQ(port["com"], "COM242");
    second.Signal(SIGINT);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link(1))));
    // The second panel's cleanup must remove its own link only.
    EXPECT_TRUE(fs::is_symlink(Link(0)));
}

TEST_F(PanelProgram, ReusesStaleLinks) {
    // Left behind by killed panels: a link to a vanished pty and one to a plain file.
    fs::create_symlink("/dev/pts/no-such-pty", Link(0));
    // The temporary stream closes at the end of the statement. This target exists, unlike the one
    // before, so a link is stale not only when its target is missing but also when it is no
    // terminal.
    std::ofstream(folder_.Runtime() + "/plain") << "x";
    fs::create_symlink(folder_.Runtime() + "/plain", Link(1));
    // A live pty of someone else is left alone.
    PtyPair live;
    folder_.Register(live, 2);

    // All three panels stay alive together, so each needs a number of its own: 0 and 1 are
    // reclaimed, 2 is skipped for the live pty, and the third gets 3.
    PanelProcess first({"--machine", "--quiet"});
    EXPECT_EQ(Fields(first.WaitFor("PORT "))["node"], "ttyV0");
    PanelProcess second({"--machine", "--quiet"});
    EXPECT_EQ(Fields(second.WaitFor("PORT "))["node"], "ttyV1");
    PanelProcess third({"--machine", "--quiet"});
    EXPECT_EQ(Fields(third.WaitFor("PORT "))["node"], "ttyV3");
    EXPECT_EQ(fs::read_symlink(Link(2)).string(), live.SlavePath());
}

TEST_F(PanelProgram, CannotStartWithoutAFreePort) {
    // Entries that are no links are never taken over.
    for (int n = 0; n < 16; ++n) std::ofstream(Link(n)) << "in use";
    PanelProcess panel({"--machine"});
    // Exit code 1 is a failed start; a bad argument gives 2, as the help test checks.
    EXPECT_EQ(panel.Wait(), 1);
    EXPECT_NE(panel.Errors().find("no free virtual port"), std::string::npos);
    for (int n = 0; n < 16; ++n) EXPECT_TRUE(fs::is_regular_file(Link(n)));
}

TEST_F(PanelProgram, ReportsFramesAcrossConnections) {
    PanelProcess panel({"--machine", "--lang", "en", "--address", "0,7"});
    EXPECT_EQ(Fields(panel.WaitFor("PORT "))["panels"], "0,7");
    for (int connection = 0; connection < 3; ++connection) {
        SCOPED_TRACE(connection);
        const int fd = OpenPort(Link(0));
        ASSERT_GE(fd, 0);
        EXPECT_NE(panel.WaitFor("OPEN "), "");
        Send(fd, 0, CmdDisplayRed, static_cast<uint16_t>(123 + connection));
        const std::string line = panel.WaitFor("FRAME ");
        auto frame = Fields(line);
        EXPECT_EQ(frame["status"], "OK");
        EXPECT_EQ(frame["addr"], "0");
        EXPECT_EQ(frame["kind"], "red");
        EXPECT_EQ(frame["value"], std::to_string(123 + connection));
        EXPECT_EQ(frame["panels"], "0");
        // Checked on the raw line, since Fields cuts the text field off.
        EXPECT_NE(line.find("text=\"red " + std::to_string(123 + connection) + "\""),
                  std::string::npos);
        close(fd);
        // The panel must have noticed the close before the next open, or two connections could run
        // into one and upset the connection count checked at the end.
        EXPECT_NE(panel.WaitFor("CLOSE "), "");
    }
    const int fd = OpenPort(Link(0));
    Send(fd, 5, CmdDisplayGreen, 44);  // no panel there: a random frame
    Send(fd, 7, CmdDisplayRed, 9);     // panel 1
    // The sum 6E + 05 + 01 + 2F is 0xA3, so the checksum would have to be 0x5D; the 00 here makes
    // the frame bad.
    const uint8_t bad[] = {0x6E, 0x05, 0x01, 0x2F, 0x00};
    ASSERT_EQ(write(fd, bad, sizeof bad), 5);
    // The three results are read in the order the frames were sent: no panel, panel index 1
    // (address 7), bad checksum.
    EXPECT_EQ(Fields(panel.WaitFor("FRAME "))["panels"], "-");
    EXPECT_EQ(Fields(panel.WaitFor("FRAME "))["panels"], "1");
    EXPECT_EQ(Fields(panel.WaitFor("FRAME "))["status"], "BAD_CHECKSUM");
    close(fd);
    panel.WaitFor("CLOSE ");

    panel.Signal(SIGTERM);
    std::vector<std::string> rest;
    ASSERT_EQ(panel.Wait(&rest), 0);
    std::map<std::string, std::map<std::string, std::string>> stats;
    for (const auto& l : rest) {
        if (l.rfind("STATS total", 0) == 0)
            stats["total"] = Fields(l);
        if (l.rfind("STATS panel index=0", 0) == 0)
            stats["panel0"] = Fields(l);
        if (l.rfind("STATS panel index=1", 0) == 0)
            stats["panel1"] = Fields(l);
        if (l.rfind("STATS random address=5", 0) == 0)
            stats["random5"] = Fields(l);
    }
    // Three frames from the loop and two valid ones after it; the bad frame is counted apart.
    EXPECT_EQ(stats["total"]["frames"], "5");
    EXPECT_EQ(stats["total"]["bad"], "1");
    EXPECT_EQ(stats["panel0"]["mode"], "number");
    EXPECT_EQ(stats["panel0"]["color"], "red");
    EXPECT_EQ(stats["panel0"]["number"], "125");
    EXPECT_EQ(stats["panel0"]["countdown"], "3");
    // 123, 124, 125 count up, but each came in a connection of its own: no break is
    // counted across connections.
    EXPECT_EQ(stats["panel0"]["breaks"], "0");
    // A gap needs two numbers in one connection, and panel 0 got just one in each.
    EXPECT_EQ(stats["panel0"]["gaps"], "0");
    // Three connections in the loop and the one that followed.
    EXPECT_EQ(stats["total"]["connections"], "4");
    EXPECT_EQ(stats["panel1"]["digits"], "__9");
    EXPECT_EQ(stats["random5"]["frames"], "1");
}

// Panels come and go on a bus the console holds open: frames reach the panels on it then.
TEST_F(PanelProgram, BusChangesWhileThePortIsOpen) {
    // Standard input is a pipe so that the test can feed the panel commands while the port stays
    // open.
    PanelProcess panel({"--machine", "--commands"}, ChildInput::Pipe);
    ASSERT_NE(panel.WaitFor("PORT "), "");
    const int fd = OpenPort(Link(0));
    ASSERT_GE(fd, 0);
    EXPECT_NE(panel.WaitFor("OPEN "), "");
    Send(fd, 0, CmdSetAddress, 1);
    EXPECT_EQ(Fields(panel.WaitFor("ADDRESS "))["address"], "1");
    // A second factory-fresh panel at 00: the first, now at 1, does not hear 00 any more.
    ASSERT_TRUE(panel.WriteInput("add 0\n"));
    auto added = Fields(panel.WaitFor("PANEL "));
    EXPECT_EQ(added["index"], "1");
    EXPECT_EQ(added["address"], "0");
    // Only the new panel still listens at 0, so it alone moves to 2. Had the first kept hearing 0,
    // both would end up at the same address.
    Send(fd, 0, CmdSetAddress, 2);
    auto moved = Fields(panel.WaitFor("ADDRESS "));
    EXPECT_EQ(moved["index"], "1");
    EXPECT_EQ(moved["previous"], "0");
    EXPECT_EQ(moved["address"], "2");
    // The number is an address, not an index: address 1 belongs to panel 0, which goes. The second
    // command finds nobody at address 1 and gives the error, while panel 1, at address 2, stays.
    ASSERT_TRUE(panel.WriteInput("remove 1\nremove 1\n"));
    EXPECT_EQ(Fields(panel.WaitFor("PANEL "))["index"], "0");
    EXPECT_NE(panel.WaitFor("PANEL error"), "");
    // A broadcast shows who is left on the bus: panel 1 alone.
    Send(fd, BroadcastAddress, CmdShowAddress, 0);
    EXPECT_EQ(Fields(panel.WaitFor("FRAME "))["panels"], "1");
    // Standard input ends: the bus stays as it is and the port open.
    panel.CloseInput();
    Send(fd, 2, CmdDisplayRed, 7);
    EXPECT_EQ(Fields(panel.WaitFor("FRAME "))["panels"], "1");
    close(fd);
    panel.Signal(SIGTERM);
    std::vector<std::string> rest;
    ASSERT_EQ(panel.Wait(&rest), 0);
    std::map<std::string, std::map<std::string, std::string>> stats;
    for (const auto& l : rest) {
        // Keyed by index, which stays fixed while addresses change; the removed panel still has
        // its line.
        if (l.rfind("STATS panel ", 0) == 0)
            stats[Fields(l)["index"]] = Fields(l);
    }
    EXPECT_EQ(stats["0"]["removed"], "1");
    EXPECT_EQ(stats["0"]["address"], "1");
    // count, not operator[], because the field must be absent and operator[] would add an empty
    // one.
    EXPECT_EQ(stats["1"].count("removed"), 0u);
    EXPECT_EQ(stats["1"]["start_address"], "0");
    EXPECT_EQ(stats["1"]["digits"], "__7");
}

TEST_F(PanelProgram, EchoesValidFrames) {
    PanelProcess panel({"--machine", "--echo"});
    panel.WaitFor("PORT ");
    const int fd = OpenPort(Link(0));
    ASSERT_GE(fd, 0);
    panel.WaitFor("OPEN ");
    // The bad frame goes first, so if it were echoed its bytes would lead the reply and break the
    // exact comparison below.
    const uint8_t bad[] = {0x6E, 0x05, 0x01, 0x2F, 0x00};
    ASSERT_EQ(write(fd, bad, sizeof bad), 5);
    Send(fd, 3, CmdShowEights, 0);
    panel.WaitFor("FRAME t");
    panel.WaitFor("FRAME t");
    std::vector<uint8_t> echoed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Poll waits up to 100 ms a round, and a read that finds nothing returns an error that is
    // skipped. After ten seconds the loop gives up and the comparison fails on whatever arrived.
    // The chunk is larger than a frame, so surplus bytes show up too.
    while (echoed.size() < FrameSize && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 100);
        uint8_t chunk[16];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0)
            echoed.insert(echoed.end(), chunk, chunk + n);
    }
    const CommandFrame expected = BuildFrame(3, CmdShowEights, 0);
    EXPECT_EQ(echoed, std::vector<uint8_t>(expected.begin(), expected.end()));
    close(fd);
}

TEST_F(PanelProgram, ClearsExclusiveUseWhenThePortCloses) {
    PanelProcess panel({"--machine"});
    panel.WaitFor("PORT ");
    int fd = OpenPort(Link(0));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    // The exclusive flag belongs to the terminal, not to this descriptor. It outlives the close as
    // long as the panel keeps the pty open, so the panel has to clear it.
    ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
    close(fd);
    // Waits until the panel has handled the close; opening earlier could still meet the flag.
    ASSERT_NE(panel.WaitFor("CLOSE "), "");
    // Root may open an exclusive tty anyway; the flag itself must be gone, or a normal
    // user's next open would fail with EBUSY.
    fd = OpenPort(Link(0));
    ASSERT_GE(fd, 0);
    // Starts at -1 so that only a value written by the ioctl can pass as 0.
    int exclusive = -1;
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(fd);
}

TEST_F(PanelProgram, HumanLinesAndHelp) {
    {
        PanelProcess panel({"--lang", "en"});
        EXPECT_NE(panel.WaitFor("ttyV0 = COM241, /dev/pts/"), "");
        const int fd = OpenPort(Link(0));
        Send(fd, 0, CmdDisplayGreen, 7);
        std::string frame;
        // Skips other lines, such as the one for the opened port. On a timeout frame stays empty
        // and the check below fails.
        while (const auto line = panel.ReadLine(std::chrono::seconds(10))) {
            if (line->find("  OK  ") != std::string::npos) {
                frame = *line;
                break;
            }
        }
        // 7 << 6 | 1 = 0x01C1; 6E + 00 + C1 + 01 = 0x130, checksum 0xD0.
        EXPECT_NE(frame.find("  6E 00 C1 01 D0  OK  green 7  -> panel 0"), std::string::npos)
            << frame;
        close(fd);
        panel.Signal(SIGTERM);
        EXPECT_EQ(panel.Wait(), 0);
    }
    PanelProcess help({"--help", "--lang", "en"});
    std::vector<std::string> usage;
    EXPECT_EQ(help.Wait(&usage), 0);
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(usage[0].rfind("Usage: dln7w-panel", 0), 0u);
    // The panel above has exited and removed its link, so a link found here would mean that --help
    // had registered a port.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link(0))));
    // 300 does not fit the one-byte address of a frame.
    PanelProcess wrong({"--address", "300"});
    EXPECT_EQ(wrong.Wait(), 2);
}

}  // namespace
}  // namespace dln7w::test
