/*
 * Checks how COM numbers, tty node names and device paths map to each other, and when a virtual
 * port counts as live. The first tests are plain name tables; the later ones build sysfs trees,
 * virtual-port folders and ptys in temporary places and run the lookups against them. A virtual
 * port is a ttyV link in a private folder plus a lock file whose record names the pty; RecordOf
 * and HeldLock play the panel that writes and holds it. The folder's place depends on
 * XDG_RUNTIME_DIR, which is process-wide, so a test that changes it first makes a
 * TempVirtualFolder.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/DeviceDatabase.h"
#include "platform/PortNames_linux.h"
#include "support/Pty.h"

namespace dln7w {
namespace {

namespace fs = std::filesystem;

// A node's number is the offset into its COM range: COM96 is ttyUSB63 (96 - 33) and COM256 is
// ttyV15 (256 - 241).
TEST(PortNames, ComTable) {
    struct Case {
        int com;
        const char* node;
    };
    // The first and last number of each range, and the gaps around them.
    const Case cases[] = {
        {1, "ttyS0"},      {32, "ttyS31"}, {33, "ttyUSB0"}, {96, "ttyUSB63"}, {97, "ttyACM0"},
        {160, "ttyACM63"}, {241, "ttyV0"}, {256, "ttyV15"}, {0, nullptr},     {161, nullptr},
        {240, nullptr},    {257, nullptr}, {-1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.com);
        const auto node = NodeNameForCom(c.com);
        // A mismatch ends the test here, since the dereference below needs a value.
        ASSERT_EQ(node.has_value(), c.node != nullptr);
        if (!c.node)
            continue;
        EXPECT_EQ(*node, c.node);
        EXPECT_EQ(ComNumberForNode(*node), c.com);
    }
    // ttyS32, ttyUSB64 and ttyV16 are one past the end of their ranges. ttyS01 would be a second
    // spelling of ttyS1, which is COM2.
    for (const char* bad :
         {"ttyS32", "ttyUSB64", "ttyS01", "ttyX0", "tty", "ttyS", "ttyV16", "console"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ComNumberForNode(bad).has_value());
    }
}

TEST(PortNames, PortNameForms) {
    struct Case {
        const char* name;
        int com;  // 0: no device
    };
    // A device path is no port name, whatever system it would name a port on.
    const Case cases[] = {
        {"COM5", 5}, {"com12", 12}, {"COM256", 256}, {"//./COM5", 0}, {"\\\\.\\COM5", 0},
        {"COM", 0},  {"COM0", 0},   {"COMx", 0},     {"LPT1", 0},     {"COM1234", 0},
        {"", 0},     {"COM 5", 0},  {"COM-5", 0},    {"COM05", 0},    {"/dev/ttyUSB4", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result is folded into 0, the table's mark for no device.
        EXPECT_EQ(ComNumberFromPortName(c.name).value_or(0), c.com);
    }
}

TEST(PortNames, ConsoleAndPlaceholdersResolveToNoDevice) {
    test::TempDir root;
    const std::string sys = root.Path() + "/sys/class/tty/";
    // The streams below create files but no directories, so these must come first.
    for (const char* n : {"ttyS0", "ttyS1", "ttyS2", "ttyS3"}) fs::create_directories(sys + n);
    std::ofstream(sys + "ttyS0/console") << "Y\n";
    std::ofstream(sys + "ttyS1/type") << "0\n";
    std::ofstream(sys + "ttyS2/type") << "4\n";
    std::ofstream(root.Path() + "/consoles") << "ttyS3                -W- (EC p a)    4:67\n";
    const PortRoots roots = PortRootsUnder(root.Path());
    EXPECT_FALSE(DevicePathForCom(1, roots).has_value()) << "kernel console by attribute";
    EXPECT_FALSE(DevicePathForCom(2, roots).has_value()) << "placeholder without a UART";
    // Nothing is created under dev in this test, so the path is composed from the roots and the
    // node need not exist. COM33 below resolves without even a sysfs entry.
    EXPECT_EQ(DevicePathForCom(3, roots).value_or(""), root.Path() + "/dev" + "/ttyS2");
    EXPECT_FALSE(DevicePathForCom(4, roots).has_value()) << "kernel console by /proc/consoles";
    EXPECT_EQ(DevicePathForCom(33, roots).value_or(""), root.Path() + "/dev/ttyUSB0");
}

TEST(PortNames, VirtualFolderMustBePrivate) {
    test::TempVirtualFolder folder;
    test::PtyPair pty;
    EXPECT_EQ(VirtualPortFolder(), folder.Folder());
    EXPECT_EQ(EnsureVirtualPortFolder(), FolderTrust::Trusted);
    EXPECT_EQ(PortRoots{}.VirtualFolder, folder.Folder());
    folder.Register(pty, 0);
    // Taken while the folder is still private. The same roots refuse the port after the mode
    // change, so the folder is judged at each lookup and not when the roots are made.
    const PortRoots roots = SystemPortRoots();
    EXPECT_EQ(DevicePathForCom(241, roots).value_or(""), folder.Folder() + "/ttyV0");
    fs::permissions(folder.Folder(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(IsTrustedVirtualPortFolder(folder.Folder()));
    EXPECT_FALSE(DevicePathForCom(241, roots).has_value());
    // Starts at -1, so the 0 expected below must have been written by the call.
    int reason = -1;
    EXPECT_EQ(EnsureVirtualPortFolder(&reason), FolderTrust::WritableByOthers);
    EXPECT_EQ(reason, 0);  // there, but not private: no system error
}

TEST(PortNames, FolderFromRuntimeDir) {
    test::TempVirtualFolder folder;  // restores the variable afterwards
    // The effective user id keeps the folders of two users apart in the shared /tmp: id 1000 gives
    // /tmp/dln7w-1000.
    const std::string fallback = "/tmp/dln7w-" + std::to_string(geteuid());
    struct Case {
        const char* runtime;  // nullptr: unset
        std::string folder;
    };
    const Case cases[] = {
        {nullptr, fallback},    {"", fallback},
        {"run/user", fallback},  // relative: ignored, as if unset
        {"./run", fallback},    {"/run/user/1000", "/run/user/1000/dln7w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime ? c.runtime : "(unset)");
        if (c.runtime) {
            setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        // The variable has to be read anew at each call; a folder remembered from the first row
        // would fail the last one. Only the name is compared, so the folder need not exist.
        EXPECT_EQ(VirtualPortFolder(), c.folder);
    }
}

// What a panel writes into its lock file for the pty.
std::string RecordOf(const test::PtyPair& pty) {
    // Zeroed, so that a failed stat gives a record of zeros instead of indeterminate numbers.
    struct stat st {};
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_EQ(stat(pty.SlavePath().c_str(), &st), 0);
    // The pty's own device number comes first, then that of the file system its node lies on: pts
    // numbers repeat between devpts mounts, so the first alone would not name one pty.
    return FormatVirtualPortLock(
        {static_cast<uint64_t>(st.st_rdev), static_cast<uint64_t>(st.st_dev)});
}

// A descriptor holding an exclusive lock on `path`, as a running panel does, with `record` as
// the file's content.
class HeldLock {
  public:
    // A flock belongs to the open file description and not to the process, so a check that opens
    // the file itself meets this lock even within the test. The file is not truncated: use a fresh
    // path if the content is to be exactly the record.
    explicit HeldLock(const std::string& path, const std::string& record = {})
        : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // With LOCK_NB a lock held elsewhere fails the check instead of hanging the test.
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
        EXPECT_EQ(write(fd_, record.data(), record.size()), ssize_t(record.size()));
    }
    // Closing the only descriptor releases the lock but leaves the file and its record behind, as
    // a killed panel does.
    ~HeldLock() { close(fd_); }
    // A copy would close the same descriptor a second time and release the lock too early.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    int fd_;
};

TEST(PortNames, LockRecordNamesOnePty) {
    // makedev(136, 5) is /dev/pts/5; the file system number is whatever devpts got.
    const PtyIdentity pts5{makedev(136, 5), makedev(0, 25)};
    EXPECT_EQ(FormatVirtualPortLock(pts5), "pty=136:5 fs=0:25\n");
    // The largest minor (2^20 - 1) and major (2^12 - 1) Linux gives a device number; both must
    // come out unshortened.
    EXPECT_EQ(FormatVirtualPortLock({makedev(143, 1048575), makedev(4095, 0)}),
              "pty=143:1048575 fs=4095:0\n");
    struct Case {
        const char* text;
        std::optional<PtyIdentity> pty;
    };
    // The parser takes just what the formatter writes, with the final newline optional: a second
    // newline, a blank before it, swapped fields or capitals make the text no record.
    const Case cases[] = {
        {"pty=136:5 fs=0:25\n", pts5},
        {"pty=136:5 fs=0:25", pts5},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"pty=136:5\n", std::nullopt},
        {"pty=136:5 fs=0:25\n\n", std::nullopt},
        {"pty=136:5 fs=0:25 \n", std::nullopt},
        {"pty=136:05 fs=0:25\n", std::nullopt},  // never written with a leading zero
        {"pty=136 fs=0:25\n", std::nullopt},
        {"pty=:5 fs=0:25\n", std::nullopt},
        {"pty=136:5 fs=0:\n", std::nullopt},
        {"pty=-1:5 fs=0:25\n", std::nullopt},
        {"pty=1234567890:5 fs=0:25\n", std::nullopt},
        {"fs=0:25 pty=136:5\n", std::nullopt},
        {"PTY=136:5 fs=0:25\n", std::nullopt},
        {"4242\n", std::nullopt},  // a pid file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseVirtualPortLock(c.text), c.pty);
    }
}

TEST(PortNames, OnlyLivePortsResolve) {
    test::TempVirtualFolder folder;
    test::PtyPair pty;
    test::PtyPair other;
    const std::string dir = folder.Folder();
    const std::string plain = folder.Runtime() + "/plain";
    std::ofstream(plain) << "x";
    const std::string held = folder.Runtime() + "/held.lock";
    HeldLock elsewhere(held);
    struct stat ptyStat {};
    ASSERT_EQ(stat(pty.SlavePath().c_str(), &ptyStat), 0);
    const PortRoots roots = SystemPortRoots();  // the test's virtual-port folder

    // Each case builds ttyV<n>: its link target ("" for no link) and its lock file with what
    // it records.
    enum class Lock { None, Held, Free, LinkToHeld };
    const std::string mine = RecordOf(pty);
    struct Case {
        const char* what;
        std::string target;
        Lock lock;
        std::string record;
        bool live;
    };
    // The row's index is its port: row 0 is ttyV0 and COM241, row 11 is ttyV11 and COM252. The
    // live row must stay first, as the checks after the loop name ttyV0, and the table must not
    // outgrow the 16 virtual ports.
    const Case cases[] = {
        {"a panel's pty", pty.SlavePath(), Lock::Held, mine, true},
        {"a killed panel's pty", pty.SlavePath(), Lock::Free, mine, false},
        {"no lock file", pty.SlavePath(), Lock::None, mine, false},
        {"lock file is a link", pty.SlavePath(), Lock::LinkToHeld, mine, false},
        {"no link", "", Lock::Held, mine, false},
        {"link to a missing pty", "/dev/pts/no-such-pty", Lock::Held, mine, false},
        {"link to a character device that is no pty", "/dev/null", Lock::Held, mine, false},
        {"link to a plain file", plain, Lock::Held, mine, false},
        {"link renamed to another pty of the user", other.SlavePath(), Lock::Held, mine, false},
        {"lock records no pty", pty.SlavePath(), Lock::Held, "", false},
        {"lock records garbage", pty.SlavePath(), Lock::Held, "pty=x\n", false},
        {"lock too long to be a record", pty.SlavePath(), Lock::Held, mine + std::string(64, ' '),
         false},
    };
    // Keeps the locks held past their turn of the loop; otherwise ttyV0 would be dead by the time
    // the database is read. The pointers are needed because a HeldLock can be neither copied nor
    // moved.
    std::vector<std::unique_ptr<HeldLock>> locks;
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.what);
        const std::string node = "ttyV" + std::to_string(n);
        const std::string lockPath = VirtualPortLockPath(dir, node);
        EXPECT_EQ(lockPath, dir + "/" + node + ".lock");
        if (!c.target.empty())
            fs::create_symlink(c.target, dir + "/" + node);
        if (c.lock == Lock::Held)
            locks.push_back(std::make_unique<HeldLock>(lockPath, c.record));
        if (c.lock == Lock::Free)
            std::ofstream(lockPath) << c.record;
        if (c.lock == Lock::LinkToHeld)
            fs::create_symlink(held, lockPath);

        const VirtualPortCheck check = CheckVirtualPort(dir, node);
        EXPECT_EQ(check.Live, c.live);
        // Vouching looks at the lock and its record, not at the link: ttyV4 has no link and ttyV8
        // points to another pty, yet both are vouched for without being live.
        EXPECT_EQ(VouchedVirtualPort(dir, node).has_value(),
                  c.lock == Lock::Held && c.record == mine);
        EXPECT_EQ(check.Device, c.live ? static_cast<uint64_t>(ptyStat.st_rdev) : 0u);
        EXPECT_EQ(DevicePathForCom(FirstVirtualCom + static_cast<int>(n), roots).has_value(),
                  c.live);
    }
    // Empty sysfs and /dev trees: the virtual ports are the only records.
    test::TempDir empty;
    std::vector<std::string> listed;
    for (const auto& record : ReadDeviceDatabase(PortRootsUnder(empty.Path())))
        listed.push_back(record.Node);
    // The dead rows are still in the folder, so they must have been left out of the list.
    EXPECT_EQ(listed, std::vector<std::string>{"ttyV0"});
    // Only names of the virtual range are looked at.
    HeldLock outside(dir + "/ttyS0.lock", mine);
    fs::create_symlink(pty.SlavePath(), dir + "/ttyS0");
    // Link, held lock and record are all as for a live port, so the name alone causes the refusal.
    EXPECT_FALSE(IsLiveVirtualPort(dir, "ttyS0"));
    // This path leads back to the live ttyV0, so it must be refused as a name before it is
    // followed.
    EXPECT_FALSE(IsLiveVirtualPort(dir, "../dln7w/ttyV0"));
    // Shows that the port is still live, so the refusals above and the one after the chown have
    // their own causes.
    EXPECT_TRUE(IsLiveVirtualPort(dir, "ttyV0"));
    // A pty of another user is not ours to open, live lock or not (only root can arrange one).
    if (geteuid() == 0) {
        constexpr uid_t Nobody = 65534;  // Debian's "nobody" user and "nogroup" group
        // Changes neither the device number nor the lock, so the record still matches and the
        // owner alone decides. It comes last because ttyV0 is of no use afterwards.
        ASSERT_EQ(chown(pty.SlavePath().c_str(), Nobody, Nobody), 0);
        EXPECT_FALSE(IsLiveVirtualPort(dir, "ttyV0"));
    }
}

}  // namespace
}  // namespace dln7w
