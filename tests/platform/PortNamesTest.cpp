#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/PortNames.h"
#include "support/Pty.h"

namespace dln7w {
namespace {

namespace fs = std::filesystem;

TEST(PortNames, ComTable) {
    struct Case {
        int com;
        const char* node;
    };
    const Case cases[] = {
        {1, "ttyS0"},      {32, "ttyS31"}, {33, "ttyUSB0"}, {96, "ttyUSB63"}, {97, "ttyACM0"},
        {160, "ttyACM63"}, {241, "ttyV0"}, {256, "ttyV15"}, {0, nullptr},     {161, nullptr},
        {240, nullptr},    {257, nullptr}, {-1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.com);
        const auto node = NodeNameForCom(c.com);
        ASSERT_EQ(node.has_value(), c.node != nullptr);
        if (!c.node)
            continue;
        EXPECT_EQ(*node, c.node);
        EXPECT_EQ(ComNumberForNode(*node), c.com);
    }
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
    const Case cases[] = {
        {"COM5", 5}, {"//./COM5", 5}, {"\\\\.\\COM5", 5}, {"com12", 12}, {"//./COM256", 256},
        {"COM", 0},  {"COM0", 0},     {"COMx", 0},        {"LPT1", 0},   {"//./COM1234", 0},
        {"", 0},     {"COM 5", 0},    {"COM-5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComNumberFromPortName(c.name).value_or(0), c.com == 0 || c.com > 999 ? 0 : c.com);
    }
}

TEST(PortNames, ConsoleAndPlaceholdersResolveToNoDevice) {
    test::TempDir root;
    const std::string sys = root.Path() + "/sys/class/tty/";
    for (const char* n : {"ttyS0", "ttyS1", "ttyS2", "ttyS3"}) fs::create_directories(sys + n);
    std::ofstream(sys + "ttyS0/console") << "Y\n";
    std::ofstream(sys + "ttyS1/type") << "0\n";
    std::ofstream(sys + "ttyS2/type") << "4\n";
    std::ofstream(root.Path() + "/consoles") << "ttyS3                -W- (EC p a)    4:67\n";
    SetPortRoots({root.Path() + "/dev", root.Path() + "/sys", root.Path() + "/consoles"});
    EXPECT_FALSE(DevicePathForCom(1).has_value()) << "kernel console by attribute";
    EXPECT_FALSE(DevicePathForCom(2).has_value()) << "placeholder without a UART";
    EXPECT_EQ(DevicePathForCom(3).value_or(""), root.Path() + "/dev" + "/ttyS2");
    EXPECT_FALSE(DevicePathForCom(4).has_value()) << "kernel console by /proc/consoles";
    EXPECT_EQ(DevicePathForCom(33).value_or(""), root.Path() + "/dev/ttyUSB0");
    SetPortRoots({});
}

TEST(PortNames, VirtualFolderMustBePrivate) {
    test::TempVirtualFolder folder;
    EXPECT_EQ(VirtualPortFolder(), folder.Folder());
    EXPECT_TRUE(EnsureVirtualPortFolder());
    EXPECT_EQ(DevicePathForCom(241).value_or(""), folder.Folder() + "/ttyV0");
    fs::permissions(folder.Folder(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(IsTrustedVirtualPortFolder(folder.Folder()));
    EXPECT_FALSE(DevicePathForCom(241).has_value());
    EXPECT_FALSE(EnsureVirtualPortFolder());
}

TEST(PortNames, FolderWithoutRuntimeDir) {
    test::TempVirtualFolder folder;  // restores the variable afterwards
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(VirtualPortFolder(), "/tmp/dln7w-" + std::to_string(geteuid()));
}

}  // namespace
}  // namespace dln7w
