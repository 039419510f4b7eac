// COM names on Windows: the system's own \\.\COMn for COM1..COM256, nothing else.

#include <gtest/gtest.h>

#include "platform/PortNames.h"

namespace dln7w {
namespace {

TEST(PortNamesWin, ComNumbersMapToDevicePaths) {
    const PortRoots roots = SystemPortRoots();
    EXPECT_EQ(DevicePathForCom(1, roots), "\\\\.\\COM1");
    EXPECT_EQ(DevicePathForCom(241, roots), "\\\\.\\COM241");  // an ordinary port here
    EXPECT_EQ(DevicePathForCom(256, roots), "\\\\.\\COM256");
    EXPECT_EQ(DevicePathForCom(0, roots), std::nullopt);
    EXPECT_EQ(DevicePathForCom(257, roots), std::nullopt);
}

TEST(PortNamesWin, PortNamesParse) {
    const PortRoots roots = SystemPortRoots();
    EXPECT_EQ(ComNumberFromPortName("COM5"), 5);
    EXPECT_EQ(ComNumberFromPortName("\\\\.\\COM12"), std::nullopt);  // the device, not its name
    EXPECT_EQ(ComNumberFromPortName("COM05"), std::nullopt);         // leading zero
    EXPECT_EQ(ComNumberFromPortName("COM"), std::nullopt);
    EXPECT_EQ(ComNumberFromPortName("C:\\file"), std::nullopt);
    EXPECT_EQ(DevicePathForCom(*ComNumberFromPortName("COM3"), roots), "\\\\.\\COM3");
    EXPECT_EQ(DevicePathForCom(*ComNumberFromPortName("COM999"), roots), std::nullopt);
    EXPECT_EQ(NodeNameForCom(33), "COM33");
    EXPECT_EQ(ComNumberForNode("COM33"), 33);
    EXPECT_TRUE(VirtualPortFolder().empty());
}

}  // namespace
}  // namespace dln7w
