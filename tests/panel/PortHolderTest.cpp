// Who holds a virtual panel's port, as the console names it in "Порт COM… занят": the program
// that keeps others out, never the panel, which has its own pseudo-terminal open all the time;
// and whatever that program calls itself, nothing in its name steers a terminal.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include "PanelProcess.h"
#include "platform/DeviceHolder.h"
#include "platform/SerialPort.h"
#include "support/Polling.h"
#include "support/Pty.h"

namespace dln7w::test {
namespace {

// A forked copy of this test that holds the port as `hold` does, under the name `name` (the
// kernel keeps 15 bytes of it), until it is killed.
class ForkedHolder {
  public:
    ForkedHolder(const std::string& name, const std::function<bool()>& hold) {
        int ready[2] = {-1, -1};
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_NAME, name.c_str());
            const char held = hold() ? 1 : 0;
            (void)!write(ready[1], &held, 1);
            for (;;) pause();
        }
        close(ready[1]);
        char held = 0;
        holding_ = pid_ > 0 && read(ready[0], &held, 1) == 1 && held == 1;
        close(ready[0]);
    }
    ~ForkedHolder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ForkedHolder(const ForkedHolder&) = delete;
    ForkedHolder& operator=(const ForkedHolder&) = delete;

    int Pid() const { return pid_; }
    bool Holding() const { return holding_; }

  private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

class PortHolder : public testing::Test {
  protected:
    void SetUp() override {
        panel_ = std::make_unique<PanelProcess>(std::vector<std::string>{"--machine", "--quiet"});
        pty_ = LineFields(panel_->WaitFor("PORT "))["pty"];
        ASSERT_FALSE(pty_.empty());
    }
    std::string Link() const { return folder_.Folder() + "/ttyV0"; }
    // Whether the port opens and the lock a console takes on it can be had.
    std::optional<bool> Lockable() const {
        DeviceFailure failure;
        const SerialDevice device =
            OpenSerialDevice(Link(), NodeKind::VirtualPort, SystemPortRoots(), failure);
        if (!device.IsOpen())
            return std::nullopt;
        return LockSerialDevice(device, failure);
    }
    bool PortLocked() const { return Lockable() == false; }
    // A holder killed in exclusive mode leaves it set until the panel hears of the close.
    bool PortFree() const { return Lockable() == true; }
    // The pty opened and locked as flock(1) does.
    std::function<bool()> Locker() const {
        return [pty = pty_] {
            const int fd = open(pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        };
    }

    TempVirtualFolder folder_;
    std::unique_ptr<PanelProcess> panel_;
    std::string pty_;
};

TEST_F(PortHolder, FlockHolderIsNamedNotThePanel) {
    // flock(1) takes the lock, then becomes the command it runs (--no-fork): one process,
    // named flock or sleep depending on the moment.
    ChildProcess holder("/usr/bin/flock", {"--no-fork", pty_, "sleep", "30"});
    ASSERT_TRUE(WaitUntil([this] { return PortLocked(); }));
    const auto named = FindDeviceHolder(Link());
    ASSERT_TRUE(named.has_value());
    EXPECT_TRUE(named->Name == "flock" || named->Name == "sleep") << named->Name;
}

TEST_F(PortHolder, SecondConsoleOrExclusiveOpenerIsNamedNotThePanel) {
    struct Case {
        const char* what;
        std::function<bool()> hold;
    };
    const Case cases[] = {
        {"a second console (lock and exclusive mode)",
         [this] {
             DeviceFailure failure;
             auto* port = new SerialPort(
                 SerialPort::Open(Link(), NodeKind::VirtualPort, SystemPortRoots(), failure));
             return port->IsOpen();
         }},
        {"exclusive mode without a lock",
         [pty = pty_] {
             const int fd = open(pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
             return fd >= 0 && ioctl(fd, TIOCEXCL) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WaitUntil([this] { return PortFree(); }));
        const ForkedHolder holder("holder", c.hold);
        ASSERT_TRUE(holder.Holding());
        const auto named = FindDeviceHolder(Link());
        ASSERT_TRUE(named.has_value());
        EXPECT_EQ(named->Pid, holder.Pid());
        EXPECT_EQ(named->Name, "holder");
    }
}

TEST_F(PortHolder, HostileNamesReachTheLogAsPlainText) {
    struct Case {
        std::string name;  // at most 15 bytes reach the kernel's process table
        std::string shown;
    };
    const Case cases[] = {
        {"\x1b[31mred", "?[31mred"},  // ESC: a terminal colour
        {"\xc2\x9b"
         "31mcsi",
         "?31mcsi"},  // U+009B, the C1 CSI
        {"\xc2\x85"
         "nel\xc2\x9f",
         "?nel?"},  // first and last C1 control
        {"\xe2\x80\xae"
         "txt.exe",
         "?txt.exe"},  // U+202E right-to-left override
        {"\xe2\x80\xaa"
         "a\xe2\x80\xac",
         "?a?"},  // U+202A embedding, U+202C pop
        {"\xe2\x81\xa6"
         "iso\xe2\x81\xa9",
         "?iso?"},  // U+2066 isolate, U+2069 pop
        {"del\x7f", "del?"},
        {"\xd1\x82\xd0\xb0\xd0\xb1\xd0\xbb\xd0\xbe", "табло"},  // Cyrillic stays
        {"123456789abcd\xe2\x80\x94", "123456789abcd??"},       // a dash cut after 15 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const ForkedHolder holder(c.name, Locker());
        ASSERT_TRUE(holder.Holding());
        const auto named = FindDeviceHolder(Link());
        ASSERT_TRUE(named.has_value());
        EXPECT_EQ(named->Pid, holder.Pid());
        EXPECT_EQ(named->Name, c.shown);
    }
}

}  // namespace
}  // namespace dln7w::test
