#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "discovery/PortScan.h"
#include "discovery/SysfsFixture.h"
#include "discovery/VendorDevices.h"
#include "texts/OperatorTexts.h"

namespace dln7w {
namespace {

using test::PtyPair;
using test::SysfsFixture;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

// The scan's ports as the selector shows them, and its hints as the log tells them.
Texts Items(const ScanResult& r) {
    Texts texts;
    for (const PortEntry& entry : r.Ports) texts.push_back(PortEntryText(entry));
    return texts;
}
Texts Hints(const ScanResult& r) {
    Texts texts;
    for (const ScanHint& hint : r.Hints) texts.push_back(ScanHintText(hint));
    return texts;
}
// The hint for a port this user may not open, owned by `group`.
std::string PermissionText(const std::string& path, const std::string& group) {
    ScanHint hint;
    hint.What = ScanHint::Kind::NoPermission;
    hint.Path = path;
    hint.Group = group;
    hint.SerialGroup = IsSerialDeviceGroup(group);
    return ScanHintText(hint);
}

TEST(ParsePortNumber, ReadsTheNumberAfterThreeCharacters) {
    struct Case {
        const char* Text;
        int32_t Number;
    };
    const Case cases[] = {
        {"COM12", 12}, {"COM1234", 1234}, {"COM", -1},    {"COM12345", -1}, {"COMx", -1},
        {"COM1", 1},   {"XYZ7", 7},       {"COM$1F", 31}, {"COM 5", 5},     {"COM1.5", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParsePortNumber(c.Text), c.Number);
    }
}

TEST(PortList, ComparesAndSortsIgnoringCase) {
    PortList list;
    list.Add("com10");
    list.Add("b", std::make_unique<PortInfo>("b", "described"));
    list.Add("010");
    list.Add("A");
    EXPECT_EQ(list.IndexOf("COM10"), 0);
    EXPECT_EQ(list.IndexOf("COM1"), -1);
    list.Sort();
    const Texts expected{"010", "A", "b", "com10"};
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Text(i), expected[static_cast<size_t>(i)]);
    ASSERT_NE(list.Info(2), nullptr);
    EXPECT_EQ(list.Info(2)->Description, "described");
    list.Delete(2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_THROW(list.Delete(3), std::out_of_range);
}

// COM3 (ttyS2, known to the device database), COM10 (ttyS9, a bare node) and COM256 (a virtual
// port) on pseudo-terminals. The console ttyS0 and the placeholder ttyS1 have nodes too, so
// opening them would succeed: the scan must not ask for them.
class Scan : public ::testing::Test {
  protected:
    void SetUp() override {
        f_.AddUart("ttyS0", "4", /*console=*/true);
        f_.AddUart("ttyS1", "0");
        f_.AddUart("ttyS2");
        f_.LinkNode("ttyS0", console_);
        f_.LinkNode("ttyS1", placeholder_);
        f_.LinkNode("ttyS2", com3_);
        f_.LinkNode("ttyS9", com10_);
        f_.Virtual().Register(com256_, 15);
    }

    // The scan with the real probe, or with `probe` in its place.
    ScanResult Run(int32_t portNumber, PathProbe probe = {}) {
        ScanOptions options = Options();
        options.Probe = [this, probe](const std::string& path, NodeKind kind) {
            asked_.push_back(path);
            return probe ? probe(path, kind) : ProbeSerialPath(path, kind, f_.Roots());
        };
        return ScanPortList(list_, portNumber, options);
    }

    ScanOptions Options() {
        ScanOptions options;
        options.Roots = f_.Roots();
        options.Vendor = vendor_.get();
        return options;
    }

    SysfsFixture f_;
    PtyPair console_, placeholder_, com3_, com10_, com256_;
    PortList list_;
    Texts asked_;
    std::unique_ptr<VendorDevices> vendor_;  // none unless a test loads the fixture library
};

TEST_F(Scan, ListsOpenPortsInNumericOrderWithDescriptions) {
    const ScanResult r = Run(0);
    EXPECT_EQ(Items(r), (Texts{"COM3 (Последовательный порт, " + f_.Dev() + "/ttyS2)", "COM10",
                               "COM256 (Виртуальное табло ДЛН-7W, ttyV15)"}));
    ASSERT_EQ(list_.Count(), 3);
    EXPECT_EQ(list_.Text(0), "COM3");
    EXPECT_EQ(list_.Text(1), "COM10");
    EXPECT_EQ(list_.Text(2), "COM256");
    // PortNumber 0 names no port: the first item, and PortNumber follows it.
    EXPECT_EQ(r.SelectedIndex, 0);
    EXPECT_EQ(r.PortNumber, 3);
    EXPECT_FALSE(r.Empty);
    EXPECT_TRUE(r.Hints.empty());
    // The same ports in parts: name, node and description (none for a bare node).
    const auto description = [](const PortEntry& entry) {
        return entry.Device ? DeviceText(*entry.Device) : std::string();
    };
    ASSERT_EQ(r.Ports.size(), 3u);
    EXPECT_EQ(r.Ports[0].Name, "COM3");
    EXPECT_EQ(r.Ports[0].Path, f_.Dev() + "/ttyS2");
    EXPECT_EQ(description(r.Ports[0]), "Последовательный порт, " + f_.Dev() + "/ttyS2");
    EXPECT_EQ(r.Ports[1].Name, "COM10");
    EXPECT_EQ(r.Ports[1].Path, f_.Dev() + "/ttyS9");
    EXPECT_EQ(description(r.Ports[1]), "");
    EXPECT_EQ(r.Ports[2].Name, "COM256");
    EXPECT_EQ(r.Ports[2].Path, f_.Virtual().Folder() + "/ttyV15");
    EXPECT_EQ(description(r.Ports[2]), "Виртуальное табло ДЛН-7W, ttyV15");
}

TEST_F(Scan, NeverAsksForTheConsoleOrAPlaceholder) {
    Run(0);
    EXPECT_EQ(std::count(asked_.begin(), asked_.end(), f_.Dev() + "/ttyS0"), 0);
    EXPECT_EQ(std::count(asked_.begin(), asked_.end(), f_.Dev() + "/ttyS1"), 0);
    EXPECT_EQ(std::count(asked_.begin(), asked_.end(), f_.Dev() + "/ttyS2"), 1);
    // Every number of the table (32 + 64 + 64) less the two refused ones, and of the 16
    // virtual ports only the one a live panel (here the fixture) holds.
    EXPECT_EQ(asked_.size(), 159u);
}

TEST_F(Scan, KeepsAKnownPortNumberSelected) {
    struct Case {
        int32_t Before;
        int Index;
        int32_t After;
    };
    // The list is COM3, COM10, COM256: a listed number keeps its item; any other selects the
    // first item, and PortNumber becomes 3.
    const Case cases[] = {{10, 1, 10}, {256, 2, 256}, {0, 0, 3}, {-1, 0, 3}, {99, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Before);
        const ScanResult r = Run(c.Before);
        EXPECT_EQ(r.SelectedIndex, c.Index);
        EXPECT_EQ(r.PortNumber, c.After);
    }
}

TEST_F(Scan, PortHeldByAnotherOpenerDisappears) {
    // The driver holds an exclusive lock while connected. COM3 is also a database port.
    // This process holds it, so no other program can be named.
    struct Case {
        const char* Node;
        const char* Com;
        Texts Left;
        bool Known;  // the device database has it
    };
    const Case cases[] = {{"ttyS2", "COM3", {"COM10", "COM256"}, true},
                          {"ttyS9", "COM10", {"COM3", "COM256"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Node);
        const std::string node = f_.Dev() + "/" + c.Node;
        const int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        const ScanResult r = Run(0);
        close(fd);
        Texts left;
        for (int i = 0; i < list_.Count(); ++i) left.push_back(list_.Text(i));
        EXPECT_EQ(left, c.Left);
        EXPECT_EQ(Hints(r), Texts{std::string("Порт ") + c.Com + " занят: " + node +
                                  " открыт другой программой"});
        ASSERT_EQ(r.Hints.size(), 1u);
        EXPECT_EQ("COM" + std::to_string(r.Hints[0].Com), c.Com);
        EXPECT_EQ(r.Hints[0].Path, node);
        EXPECT_EQ(r.Hints[0].What, ScanHint::Kind::InUse);
        EXPECT_FALSE(r.Hints[0].Holder.has_value());  // this process is never named
        // What the list knew of the port stays with its hint.
        EXPECT_EQ(r.Hints[0].Device.has_value(), c.Known);
    }
    EXPECT_EQ(Run(0).Ports.size(), 3u);
}

TEST_F(Scan, EmptyListKeepsPortNumber) {
    const ScanResult r = Run(7, [](const std::string&, NodeKind) { return ProbeOutcome::Absent; });
    EXPECT_TRUE(r.Empty);
    EXPECT_TRUE(r.Ports.empty());
    EXPECT_EQ(r.SelectedIndex, -1);
    EXPECT_EQ(r.PortNumber, 7);
    EXPECT_EQ(list_.Count(), 0);
}

TEST_F(Scan, RefusedPermissionGivesAHint) {
    // Nodes owned by known groups (as root: dialout and root; otherwise both keep this
    // process's group); the refusal itself is injected.
    const bool root = geteuid() == 0;
    const group* dialout = getgrnam("dialout");
    const group* own = getgrgid(getegid());
    ASSERT_NE(own, nullptr);
    const std::string ownName = own->gr_name;
    const gid_t usbGid = root && dialout ? dialout->gr_gid : getegid();
    const std::string usbGroup = root && dialout ? "dialout" : ownName;
    const gid_t acmGid = root ? 0 : getegid();
    const std::string acmGroup = root ? "root" : ownName;

    const std::string usb = f_.Dev() + "/ttyUSB0";
    const std::string acm = f_.Dev() + "/ttyACM0";
    test::WriteFile(usb, "");
    test::WriteFile(acm, "");
    ASSERT_EQ(chown(usb.c_str(), geteuid(), usbGid), 0);
    ASSERT_EQ(chown(acm.c_str(), geteuid(), acmGid), 0);
    const ScanResult r = Run(0, [&](const std::string& path, NodeKind kind) {
        return path == usb || path == acm ? ProbeOutcome::NoPermission
                                          : ProbeSerialPath(path, kind, f_.Roots());
    });
    // In port order, COM33 before COM97.
    EXPECT_EQ(Hints(r), (Texts{PermissionText(usb, usbGroup), PermissionText(acm, acmGroup)}));
    ASSERT_EQ(r.Hints.size(), 2u);
    EXPECT_EQ(r.Hints[0].Com, 33);
    EXPECT_EQ(r.Hints[0].Group, usbGroup);
    EXPECT_EQ(r.Hints[1].Com, 97);
    EXPECT_EQ(r.Hints[1].Path, acm);
    EXPECT_EQ(r.Hints[1].What, ScanHint::Kind::NoPermission);
    EXPECT_EQ(r.Ports.size(), 3u);
}

// The virtual-port folder is there but refused: its panels are not offered, and the last hint
// says why, truthfully for each reason. A folder that is merely missing is no news.
TEST_F(Scan, RefusedVirtualPortFolderGivesItsReason) {
    const std::string folder = f_.Virtual().Folder();
    const std::string aside = f_.Virtual().Runtime() + "/aside";
    const std::string start = "Папка виртуальных портов " + folder + " не используется: ";
    const auto writable = [&](fs::perms who, fs::perm_options how) {
        return [=] { fs::permissions(folder, who, how); };
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
        std::string hint;  // empty: none
    };
    const Case cases[] = {
        {"writable by others", writable(fs::perms::others_write, fs::perm_options::add),
         writable(fs::perms::others_write, fs::perm_options::remove),
         start + "в неё могут писать другие пользователи"},
        {"writable by the group", writable(fs::perms::group_write, fs::perm_options::add),
         writable(fs::perms::group_write, fs::perm_options::remove),
         start + "в неё могут писать другие пользователи"},
        {"a link to a private folder",
         [&] {
             fs::rename(folder, aside);
             fs::create_directory_symlink(aside, folder);
         },
         [&] {
             fs::remove(folder);
             fs::rename(aside, folder);
         },
         start + "это не папка"},
        {"missing", [&] { fs::rename(folder, aside); }, [&] { fs::rename(aside, folder); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const ScanResult r = Run(0);
        c.undo();
        EXPECT_EQ(Items(r),
                  (Texts{"COM3 (Последовательный порт, " + f_.Dev() + "/ttyS2)", "COM10"}));
        EXPECT_EQ(Hints(r), c.hint.empty() ? Texts{} : Texts{c.hint});
    }
    EXPECT_TRUE(Run(0).Hints.empty());
}

// A folder planted by another user (in /tmp, say): only root can make one here.
TEST_F(Scan, VirtualPortFolderOfAnotherUserGivesAHint) {
    constexpr uid_t Nobody = 65534;  // Debian's "nobody"
    const std::string folder = f_.Virtual().Folder();
    if (geteuid() == 0 ? chown(folder.c_str(), Nobody, static_cast<gid_t>(-1)) != 0 : true)
        GTEST_SKIP() << "no folder of another user can be made without root";
    const ScanResult r = Run(0);
    ASSERT_EQ(chown(folder.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(Hints(r), Texts{"Папка виртуальных портов " + folder +
                              " не используется: она принадлежит другому пользователю"});
    EXPECT_EQ(list_.IndexOf("COM256"), -1);
}

TEST(PermissionHints, AdviseOnlyGroupsMadeForSerialPorts) {
    const std::string node = "/dev/ttyUSB0";
    const std::string join = "Нет доступа к /dev/ttyUSB0: добавьте пользователя в группу ";
    const std::string other =
        "Нет доступа к /dev/ttyUSB0: устройство принадлежит другому пользователю или группе (";
    struct Case {
        const char* group;
        std::string text;
    };
    const Case cases[] = {
        {"dialout", join + "dialout"}, {"uucp", join + "uucp"},   {"plugdev", join + "plugdev"},
        {"root", other + "root)"},     {"tty", other + "tty)"},   {"disk", other + "disk)"},
        {"wheel", other + "wheel)"},   {"sudo", other + "sudo)"}, {"adm", other + "adm)"},
        {"shadow", other + "shadow)"}, {"1234", other + "1234)"}, {"", other + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(PermissionText(node, c.group), c.text);
    }
}

TEST_F(Scan, LetsTheWindowBreatheOncePerDevice) {
    int calls = 0;
    ScanOptions options = Options();
    options.ProcessEvents = [&] { ++calls; };
    ScanPortList(list_, 0, options);
    EXPECT_EQ(calls, 2);  // ttyS2 and ttyV15 are database records
}

class ScanWithVendorLibrary : public Scan {
  protected:
    void SetUp() override {
        Scan::SetUp();
        vendor_ = std::make_unique<VendorDevices>(FAKE_FTD2XX_PATH);
        ASSERT_TRUE(vendor_->Loaded());
    }
    void TearDown() override { unsetenv("DLN7W_FAKE_FTD2XX"); }
};

TEST_F(ScanWithVendorLibrary, AdaptersJoinTheirPortsOrTheirNumbers) {
    setenv("DLN7W_FAKE_FTD2XX",
           "A50285BI|FT232R USB UART;ABC|Unmatched;0042|Digits;123456|Long digits", 1);
    f_.AddUsb({"ttyUSB0", 0x0403, 0x6001, "A50285BI", "FT232R USB UART", "", 0, "1-1"});
    PtyPair adapter;
    f_.LinkNode("ttyUSB0", adapter);
    // An unmatched serial of digits is offered as that COM number, even beyond the table;
    // one of more than four digits is offered but does not give a port number. "ABC" is not
    // a number and leaves. The sort is by text: "003" < "0042" < "010" < "033" < "123456".
    const ScanResult r = Run(123456);
    EXPECT_EQ(Items(r),
              (Texts{"COM3 (Последовательный порт, " + f_.Dev() + "/ttyS2)", "COM42 (Digits)",
                     "COM10", "COM33 (FT232R USB UART)", "COM123456 (Long digits)",
                     "COM256 (Виртуальное табло ДЛН-7W, ttyV15)"}));
    EXPECT_EQ(r.SelectedIndex, 4);
    EXPECT_EQ(r.PortNumber, -1);
}

}  // namespace
}  // namespace dln7w
