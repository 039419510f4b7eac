// A panel killed with SIGKILL leaves its ttyVn link behind, and the kernel soon gives its
// /dev/pts number to the next pseudo-terminal: a terminal window or a login. Neither the
// console's port names, its device database nor its driver may reach that terminal, and the
// next panel takes the slot again. Nor may they reach another terminal of the user through a
// link renamed over a live panel's.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <variant>
#include <vector>

#include "PanelProcess.h"
#include "comm/SerialLink.h"
#include "platform/DeviceDatabase.h"
#include "platform/OwnerQueue.h"
#include "platform/PortNames_linux.h"
#include "platform/SerialDevice.h"
#include "support/Pty.h"
#include "texts/OperatorTexts.h"

namespace dln7w::test {
namespace {

namespace fs = std::filesystem;

constexpr int KilledBySigkill = 128 + SIGKILL;

// A pseudo-terminal as a terminal window has it: cooked mode, echo on.
class Terminal {
  public:
    Terminal() {
        std::array<char, 256> name{};
        if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = name.data();
        termios tio{};
        tcgetattr(slave_, &tio);
        tio.c_lflag |= ECHO | ICANON;
        tcsetattr(slave_, TCSANOW, &tio);
        tcgetattr(slave_, &cooked_);
    }
    ~Terminal() {
        close(slave_);
        close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& Path() const { return path_; }
    bool TermiosUnchanged() const {
        termios now{};
        return tcgetattr(slave_, &now) == 0 && now.c_iflag == cooked_.c_iflag &&
               now.c_oflag == cooked_.c_oflag && now.c_cflag == cooked_.c_cflag &&
               now.c_lflag == cooked_.c_lflag &&
               std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(cooked_.c_cc));
    }
    // A line typed on the keyboard that no program has read yet.
    void Type(const std::string& line) {
        ASSERT_EQ(write(master_, line.data(), line.size()), ssize_t(line.size()));
        // Its echo ends with the line's end; only then has the terminal taken all of it in.
        std::string echo;
        pollfd p{master_, POLLIN, 0};
        while (echo.find('\n') == std::string::npos && poll(&p, 1, 5000) == 1) {
            char buffer[256];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            echo.append(buffer, static_cast<std::size_t>(n));
        }
        ASSERT_NE(echo.find('\n'), std::string::npos) << echo;
    }
    // Bytes typed and not read (nor flushed) yet.
    int Typed() const {
        int queued = -1;
        return ioctl(slave_, FIONREAD, &queued) == 0 ? queued : -1;
    }
    bool Exclusive() const {
        int exclusive = 0;
        return ioctl(slave_, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    }
    // Bytes someone wrote to the terminal (its screen side).
    std::size_t Written() const {
        char buffer[256];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    termios cooked_{};
};

// Counts opens of one file from now on.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
    }
    ~OpenWatch() { close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool Opened() const {
        alignas(inotify_event) char buffer[4096];
        return read(fd_, buffer, sizeof buffer) > 0;
    }

  private:
    int fd_;
};

std::string Field(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word.rfind(key + "=", 0) == 0)
            return word.substr(key.size() + 1);
    }
    return "";
}

// The virtual ports the device database lists, on empty sysfs and /dev trees.
std::vector<std::string> ListedVirtualPorts() {
    TempDir empty;
    std::vector<std::string> nodes;
    for (const auto& record : ReadDeviceDatabase(PortRootsUnder(empty.Path())))
        nodes.push_back(record.Node);
    return nodes;
}

// A COM number or a device path.
std::string OpenWithTheDriver(const std::variant<int, std::string>& port) {
    PlainOwnerQueue queue;
    SerialLink comm(queue, SystemPortRoots());
    if (const int* com = std::get_if<int>(&port))
        comm.SetComPort(*com);
    else
        comm.SetDevicePath(std::get<std::string>(port));
    if (const OpenResult opened = comm.Open(); !opened)
        return OpenOutcomeText(opened.Outcome);
    comm.Close();
    return "opened";
}

// Neither a look nor an open through the virtual port reaches `victim`: it is not opened, set,
// flushed or written to, and still holds the `typed` bytes typed ahead.
void ExpectVirtualPortNeverReaches(const std::string& resolved, const Terminal& victim,
                                   const OpenWatch& opens, int typed) {
    const std::string folder = VirtualPortFolder();
    EXPECT_FALSE(CheckVirtualPort(folder, "ttyV0").Live);
    EXPECT_FALSE(DevicePathForCom(FirstVirtualCom, SystemPortRoots()).has_value());
    EXPECT_TRUE(ListedVirtualPorts().empty());
    DeviceFailure failure;
    EXPECT_FALSE(
        OpenSerialDevice(resolved, NodeKind::VirtualPort, SystemPortRoots(), failure).IsOpen());
    EXPECT_EQ(failure.Kind, DeviceError::Forbidden);
    EXPECT_EQ(OpenWithTheDriver(241), "Невозможно открыть порт!");
    EXPECT_EQ(OpenWithTheDriver(resolved), "Невозможно открыть порт!");
    EXPECT_FALSE(opens.Opened());
    EXPECT_TRUE(victim.TermiosUnchanged());
    EXPECT_FALSE(victim.Exclusive());
    EXPECT_EQ(victim.Written(), 0u);
    EXPECT_EQ(victim.Typed(), typed) << "typed-ahead bytes flushed";
}

class StalePort : public testing::Test {
  protected:
    // Starts a panel and returns its PORT line.
    std::string Start(std::unique_ptr<PanelProcess>& panel) {
        panel = std::make_unique<PanelProcess>(std::vector<std::string>{"--machine", "--quiet"});
        return panel->WaitFor("PORT ");
    }
    std::string Link() const { return folder_.Folder() + "/ttyV0"; }
    // As a program could: a new link, renamed over the old one.
    void PointLinkTo(const std::string& target) const {
        const std::string temporary = folder_.Folder() + "/.tmp";
        fs::create_symlink(target, temporary);
        fs::rename(temporary, Link());
    }

    TempVirtualFolder folder_;
};

TEST_F(StalePort, KilledPanelsLinkNeverReachesTheTerminalThatInheritsItsPty) {
    std::unique_ptr<PanelProcess> panel;
    const std::string port = Start(panel);
    ASSERT_EQ(Field(port, "node"), "ttyV0");
    const std::string pts = Field(port, "pty");
    EXPECT_TRUE(IsLiveVirtualPort(folder_.Folder(), "ttyV0"));
    panel->Signal(SIGKILL);
    ASSERT_EQ(panel->Wait(), KilledBySigkill);
    ASSERT_TRUE(fs::is_symlink(Link())) << "a killed panel cannot remove its link";

    // The kernel gives the lowest free number to the next pty; other tests may race for it.
    std::vector<std::unique_ptr<Terminal>> terminals;
    while (terminals.size() < 64 && (terminals.empty() || terminals.back()->Path() != pts))
        terminals.push_back(std::make_unique<Terminal>());
    const std::unique_ptr<Terminal> terminal = std::move(terminals.back());
    terminals.clear();
    if (terminal->Path() != pts) {
        // Not arranged: the leftover link is pointed at the terminal instead.
        fs::remove(Link());
        fs::create_symlink(terminal->Path(), Link());
    }
    RecordProperty("terminal_took_the_panels_pty", terminal->Path() == pts ? "yes" : "no");
    const OpenWatch opens(terminal->Path());

    EXPECT_FALSE(CheckVirtualPort(folder_.Folder(), "ttyV0").Live);
    EXPECT_FALSE(DevicePathForCom(FirstVirtualCom, SystemPortRoots()).has_value());
    EXPECT_TRUE(ListedVirtualPorts().empty());
    EXPECT_EQ(OpenWithTheDriver(241), "Невозможно открыть порт!");
    EXPECT_FALSE(opens.Opened()) << "nothing may open the terminal, not even to refuse it";
    EXPECT_TRUE(terminal->TermiosUnchanged());
    EXPECT_FALSE(terminal->Exclusive());
    EXPECT_EQ(terminal->Written(), 0u);

    const std::string again = Start(panel);
    EXPECT_EQ(Field(again, "node"), "ttyV0");
    EXPECT_EQ(fs::read_symlink(Link()).string(), Field(again, "pty"));
    EXPECT_TRUE(IsLiveVirtualPort(folder_.Folder(), "ttyV0"));
    EXPECT_EQ(DevicePathForCom(FirstVirtualCom, SystemPortRoots()).value_or(""), Link());
    EXPECT_EQ(ListedVirtualPorts(), std::vector<std::string>{"ttyV0"});
    EXPECT_FALSE(opens.Opened());
    EXPECT_TRUE(terminal->TermiosUnchanged());
}

TEST_F(StalePort, PanelsLockFileNamesItsPty) {
    std::unique_ptr<PanelProcess> panel;
    const std::string pty = Field(Start(panel), "pty");
    struct stat st {};
    ASSERT_EQ(stat(pty.c_str(), &st), 0);
    const int lock = open(VirtualPortLockPath(folder_.Folder(), "ttyV0").c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    std::array<char, 256> buffer{};
    const ssize_t n = read(lock, buffer.data(), buffer.size());
    close(lock);
    const std::string content(buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    const PtyIdentity expected{static_cast<uint64_t>(st.st_rdev), static_cast<uint64_t>(st.st_dev)};
    EXPECT_EQ(content, FormatVirtualPortLock(expected));
    EXPECT_EQ(VouchedVirtualPort(folder_.Folder(), "ttyV0"), expected);
}

// Another terminal of the same user, renamed over a running panel's link as a program could
// (symlink, then rename): the panel still holds its lock, but the lock vouches for its own pty
// only. The terminal is never opened, configured, flushed or written to.
TEST_F(StalePort, LinkRenamedOverALivePanelsNeverReachesAnotherTerminal) {
    std::unique_ptr<PanelProcess> panel;
    const std::string pty = Field(Start(panel), "pty");
    Terminal victim;
    victim.Type("typed\n");
    ASSERT_EQ(victim.Typed(), 6);
    // Resolved while the link was still the panel's: only the driver's own look is left.
    const std::string resolved = DevicePathForCom(FirstVirtualCom, SystemPortRoots()).value_or("");
    ASSERT_EQ(resolved, Link());
    PointLinkTo(victim.Path());
    const OpenWatch opens(victim.Path());
    ExpectVirtualPortNeverReaches(resolved, victim, opens, 6);

    // Renamed back, the panel's own pty is its port again.
    PointLinkTo(pty);
    EXPECT_TRUE(IsLiveVirtualPort(folder_.Folder(), "ttyV0"));
    EXPECT_EQ(OpenWithTheDriver(241), "opened");
}

// A live panel's lock file rewritten to name another terminal of the same user, and its link
// pointed there: the lock is held, and what it says matches the link, but the panel holding it
// holds no master of that terminal. The terminal is never opened, configured or flushed.
TEST_F(StalePort, RewrittenLockAndRepointedLinkNeverReachAnotherTerminal) {
    std::unique_ptr<PanelProcess> panel;
    const std::string pty = Field(Start(panel), "pty");
    Terminal victim;
    const std::string typed(63, 'x');
    victim.Type(typed + "\n");
    ASSERT_EQ(victim.Typed(), 64);
    const std::string resolved = DevicePathForCom(FirstVirtualCom, SystemPortRoots()).value_or("");
    ASSERT_EQ(resolved, Link());
    const std::string lockPath = VirtualPortLockPath(folder_.Folder(), "ttyV0");
    const auto rewrite = [&](const std::string& target) {
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        const std::string content = FormatVirtualPortLock(
            {static_cast<uint64_t>(st.st_rdev), static_cast<uint64_t>(st.st_dev)});
        // The panel's lock is on the file, not on its content: any program of the user may
        // write it.
        const int fd = open(lockPath.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(pwrite(fd, content.data(), content.size(), 0), ssize_t(content.size()));
        close(fd);
        PointLinkTo(target);
    };
    rewrite(victim.Path());
    const OpenWatch opens(victim.Path());
    EXPECT_FALSE(VouchedVirtualPort(folder_.Folder(), "ttyV0").has_value());
    ExpectVirtualPortNeverReaches(resolved, victim, opens, 64);

    // The panel's own terminal named again: its port once more.
    rewrite(pty);
    EXPECT_TRUE(IsLiveVirtualPort(folder_.Folder(), "ttyV0"));
    EXPECT_EQ(OpenWithTheDriver(241), "opened");
    EXPECT_FALSE(opens.Opened());
}

TEST_F(StalePort, SlotsDoNotLeakWhenPanelsAreKilled) {
    // One more than there are slots.
    for (int round = 0; round <= VirtualPortCount; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<PanelProcess> panel;
        ASSERT_EQ(Field(Start(panel), "node"), "ttyV0");
        panel->Signal(SIGKILL);
        ASSERT_EQ(panel->Wait(), KilledBySigkill);
    }
    std::unique_ptr<PanelProcess> panel;
    ASSERT_EQ(Field(Start(panel), "node"), "ttyV0");
    // An orderly exit leaves neither the link nor the lock file.
    panel->Signal(SIGTERM);
    EXPECT_EQ(panel->Wait(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(VirtualPortLockPath(folder_.Folder(), "ttyV0"))));
}

}  // namespace
}  // namespace dln7w::test
