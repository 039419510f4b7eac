// dln7w-panel --device: the bus served on an existing terminal (a pseudo-terminal here, its
// master end playing the console's line).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "PanelProcess.h"
#include "platform/UniqueFd.h"
#include "protocol/CommandFrame.h"
#include "support/Pty.h"

namespace dln7w::test {
namespace {

using namespace std::chrono_literals;

// The terminal as the test sees it, through a descriptor of its own opened before the panel
// took exclusive use (which would refuse it to a user other than root).
struct TerminalState {
    speed_t Speed = 0;
    bool Canonical = false;
    bool Echoes = false;
    bool Exclusive = false;
    bool Locked = false;  // another open of the terminal holds its lock
};

TerminalState Look(int fd) {
    TerminalState s;
    termios tio{};
    EXPECT_EQ(tcgetattr(fd, &tio), 0);
    s.Speed = cfgetospeed(&tio);
    s.Canonical = (tio.c_lflag & ICANON) != 0;
    s.Echoes = (tio.c_lflag & ECHO) != 0;
    int exclusive = 0;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    s.Exclusive = exclusive != 0;
    s.Locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!s.Locked)
        flock(fd, LOCK_UN);
    return s;
}

// "6E05017B..": the frame as the panel's machine lines give it.
std::string Hex(const CommandFrame& frame) {
    std::string hex;
    for (const uint8_t b : frame) {
        constexpr char Digits[] = "0123456789ABCDEF";
        hex += Digits[b >> 4];
        hex += Digits[b & 0xF];
    }
    return hex;
}

// A cooked terminal at 9600 bit/s, as a terminal is found before anyone set it up.
void MakeCooked(int fd) {
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    tio.c_lflag |= ICANON | ECHO;
    tio.c_oflag |= OPOST;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);
}

class DevicePanel : public testing::Test {
  protected:
    TempVirtualFolder folder_;  // the panel must register nothing there
    PtyPair line_;
    UniqueFd view_{open(line_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
};

TEST_F(DevicePanel, ServesTheBusOnTheTerminalAndEchoes) {
    PanelProcess panel({"--device", line_.SlavePath(), "--machine", "--echo", "--address", "5"});
    const auto port = LineFields(panel.WaitFor("PORT "));
    EXPECT_EQ(port.at("device"), line_.SlavePath());
    EXPECT_EQ(port.at("panels"), "5");
    EXPECT_FALSE(std::ifstream(folder_.Folder() + "/ttyV0").good());

    const CommandFrame frame = BuildFrame(5, 1, 123);
    line_.Write({frame.begin(), frame.end()});
    const auto seen = LineFields(panel.WaitFor("FRAME "));
    EXPECT_EQ(seen.at("hex"), Hex(frame));
    EXPECT_EQ(seen.at("status"), "OK");
    EXPECT_EQ(seen.at("panels"), "0");
    EXPECT_EQ(line_.Read(frame.size(), 5s), std::vector<uint8_t>(frame.begin(), frame.end()));

    panel.Signal(SIGTERM);
    std::vector<std::string> rest;
    EXPECT_EQ(panel.Wait(&rest), 0);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), "STATS end");
}

// The line settings while the panel runs, and the terminal's own again once it stopped, by
// either stop signal.
TEST_F(DevicePanel, HoldsTheTerminalAndRestoresItAtExit) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(view_.Valid());
        MakeCooked(view_.Get());
        const TerminalState before = Look(view_.Get());
        ASSERT_EQ(before.Speed, B9600);
        ASSERT_FALSE(before.Exclusive);
        ASSERT_FALSE(before.Locked);

        PanelProcess panel({"--device", line_.SlavePath(), "--machine", "--quiet"});
        ASSERT_NE(panel.WaitFor("PORT "), "");
        const TerminalState during = Look(view_.Get());
        EXPECT_EQ(during.Speed, B19200);
        EXPECT_FALSE(during.Canonical);
        EXPECT_FALSE(during.Echoes);
        EXPECT_TRUE(during.Exclusive);
        EXPECT_TRUE(during.Locked);

        panel.Signal(signal);
        EXPECT_EQ(panel.Wait(), 0);
        const TerminalState after = Look(view_.Get());
        EXPECT_EQ(after.Speed, B9600);
        EXPECT_TRUE(after.Canonical);
        EXPECT_TRUE(after.Echoes);
        EXPECT_FALSE(after.Exclusive);
        EXPECT_FALSE(after.Locked);
    }
}

TEST_F(DevicePanel, EndsWhenTheFarEndGoes) {
    PanelProcess panel({"--device", line_.SlavePath(), "--machine", "--quiet"});
    ASSERT_NE(panel.WaitFor("PORT "), "");
    view_.Reset();
    line_.CloseSlave();
    line_.CloseMaster();
    EXPECT_EQ(panel.Wait(), 0);
    EXPECT_NE(panel.Errors().find("the terminal was lost"), std::string::npos);
}

TEST_F(DevicePanel, RefusesWhatIsNoTerminalOfItsOwn) {
    const std::string file = folder_.Runtime() + "/plain";
    std::ofstream(file) << "not a terminal";
    // Held by another panel: the second one is refused.
    PanelProcess holder({"--device", line_.SlavePath(), "--machine", "--quiet"});
    ASSERT_NE(holder.WaitFor("PORT "), "");
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {file, "not a terminal"},
        {folder_.Runtime(), "not a terminal"},
        {"/dev/null", "not a terminal"},
        {folder_.Runtime() + "/none", "no such terminal"},
        {"/dev/tty", "never a serial line"},
        {line_.SlavePath(), "another program holds it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PanelProcess panel({"--device", c.path, "--machine"});
        EXPECT_EQ(panel.Wait(), 1);
        EXPECT_NE(panel.Errors().find(c.says), std::string::npos) << panel.Errors();
    }
    EXPECT_FALSE(std::ifstream(folder_.Folder() + "/ttyV0").good());
}

}  // namespace
}  // namespace dln7w::test
