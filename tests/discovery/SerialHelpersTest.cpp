/*
 * Checks the device enumeration and the port list built from it against a fixture sysfs tree, with
 * and without a vendor adapter library. AddMachine fills the tree with four ttys, and expected
 * lists are compared entry by entry, so order counts as well as content. The library is a fake
 * that reads its adapter list from the environment at each call, so a test can set its script
 * after the library is loaded. Expected texts are built from the fixture's own /dev folder, which
 * is a temporary path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "discovery/SerialHelpers.h"
#include "discovery/SysfsFixture.h"
#include "discovery/VendorDevices.h"
#include "texts/OperatorTexts.h"

namespace dln7w {

// Entries compare by name and by the device as the port list shows it; printed by gtest in
// failure messages.
inline bool operator==(const PortInfo& a, const PortInfo& b) {
    // Comparing the shown text lets an expected entry spell out description and node in one
    // string. Both helpers stay outside the unnamed namespace, because vector comparison and gtest
    // find them by argument-dependent lookup.
    return a.Name == b.Name && DeviceText(a) == DeviceText(b);
}
inline void PrintTo(const PortInfo& i, std::ostream* os) {
    *os << "{" << i.Name << ", " << DeviceText(i) << "}";
}

namespace {

using test::SysfsFixture;

// The FTDI adapter, a CH340 adapter, a CDC-ACM board and a UART.
void AddMachine(SysfsFixture& f) {
    // Ports number by kind: ttyS2 is COM3, ttyUSB0 and ttyUSB1 are COM33 and COM34, ttyACM0 is
    // COM97. This serial is the one the adapter scripts match.
    f.AddUsb({"ttyUSB0", 0x0403, 0x6001, "A50285BI", "FT232R USB UART", "", 0, "1-1"});
    f.AddUsb({"ttyUSB1", 0x1a86, 0x7523, "", "USB Serial", "", 0, "1-2"});
    f.AddUsb({"ttyACM0", 0x2341, 0x0043, "7523031", "Arduino Uno", "", 0, "1-3"});
    f.AddUart("ttyS2");
}

// Loads the fixture vendor library with a scripted adapter list; releases it afterwards.
class WithVendorLibrary : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against an unloaded
    // library.
    void SetUp() override { ASSERT_TRUE(vendor_.Loaded()); }
    void TearDown() override {
        // The environment belongs to the whole process; a script left behind would add adapters to
        // later tests.
        unsetenv("DLN7W_FAKE_FTD2XX");
        unsetenv("DLN7W_FAKE_FTD2XX_COUNT");
    }
    static void Script(const char* adapters) { setenv("DLN7W_FAKE_FTD2XX", adapters, 1); }

    VendorDevices vendor_{FAKE_FTD2XX_PATH};
};

TEST(EnumerateSerialDevices, WithoutVendorLibraryListsClassDevices) {
    SysfsFixture f;
    AddMachine(f);
    PortInfoList list{{"stale", "emptied first"}};
    EnumerateSerialDevices(nullptr, f.Roots(), true, list);
    // Kinds in order: multiport boards' ports, modems, ports.
    const PortInfoList expected{
        {"COM97", "Arduino Uno, " + f.Dev() + "/ttyACM0"},
        {"COM3", "Последовательный порт, " + f.Dev() + "/ttyS2"},
        {"COM33", "FT232R USB UART, " + f.Dev() + "/ttyUSB0"},
        {"COM34", "USB Serial, " + f.Dev() + "/ttyUSB1"},
    };
    EXPECT_EQ(list, expected);
}

TEST(EnumerateSerialDevices, WithoutIncludeAllOnlyFtdiAdapters) {
    SysfsFixture f;
    AddMachine(f);
    PortInfoList list;
    // With the flag false, only the tty with vendor id 0x0403 remains of the four.
    EnumerateSerialDevices(nullptr, f.Roots(), false, list);
    EXPECT_EQ(list, (PortInfoList{{"COM33", "FT232R USB UART, " + f.Dev() + "/ttyUSB0"}}));
}

TEST(EnumerateSerialDevices, LetsTheWindowBreatheOncePerDevice) {
    SysfsFixture f;
    AddMachine(f);
    int calls = 0;
    PortInfoList list;
    EnumerateSerialDevices(nullptr, f.Roots(), true, list, [&] { ++calls; });
    EXPECT_EQ(calls, 4);
}

TEST_F(WithVendorLibrary, MatchedAdapterKeepsLibraryDescriptionAndTakesThePort) {
    // A50285BI is also the serial of ttyUSB0, so that adapter becomes COM33 and the tty is not
    // listed a second time. The digits of 1234 get no COM prefix at this stage.
    Script("A50285BI|FT232R USB UART;FTX999|Adapter elsewhere;1234|Numbered adapter");
    SysfsFixture f;
    AddMachine(f);
    PortInfoList list;
    EnumerateSerialDevices(&vendor_, f.Roots(), true, list);
    const PortInfoList expected{
        {"COM33", "FT232R USB UART"},     // matched: the library's description stays
        {"FTX999", "Adapter elsewhere"},  // no port: the serial stays the name
        {"1234", "Numbered adapter"},
        {"COM97", "Arduino Uno, " + f.Dev() + "/ttyACM0"},
        {"COM3", "Последовательный порт, " + f.Dev() + "/ttyS2"},
        {"COM34", "USB Serial, " + f.Dev() + "/ttyUSB1"},
    };
    EXPECT_EQ(list, expected);
}

TEST_F(WithVendorLibrary, FailedCallsSkipTheAdapter) {
    // The first adapter fails on its serial and the second on its description. Neither may end the
    // loop, or S3 would be lost.
    Script("!|no serial;S2|!;S3|kept");
    SysfsFixture f;
    PortInfoList list;
    EnumerateSerialDevices(&vendor_, f.Roots(), true, list);
    EXPECT_EQ(list, (PortInfoList{{"S3", "kept"}}));
}

TEST_F(WithVendorLibrary, FailedCountListsNoAdapter) {
    Script("S1|one");
    // The fake still stores a count of 1 before it returns status 4, so the list stays empty only
    // if the status is checked before the count is used.
    setenv("DLN7W_FAKE_FTD2XX_COUNT", "4", 1);
    SysfsFixture f;
    PortInfoList list;
    EnumerateSerialDevices(&vendor_, f.Roots(), true, list);
    EXPECT_TRUE(list.empty());
}

TEST_F(WithVendorLibrary, ReadsUpToTheBufferSizes) {
    // 16 and 64 characters fill the buffers with no zero byte; longer texts are cut there.
    const std::string serial16 = "0123456789ABCDEF";
    const std::string description64(64, 'd');
    // The second serial has 19 characters and is cut to 16; its description has 68 and is cut to
    // 64. "short" is copied as 6 bytes, its zero byte included, and must end there.
    const std::string script = serial16 + "|" + description64 + ";" + serial16 + "XYZ|" +
                               description64 + "tail;short|Описание";
    Script(script.c_str());
    ASSERT_EQ(vendor_.CountDevices(), 0);
    EXPECT_EQ(vendor_.DeviceCount(), 3u);
    struct Case {
        uint32_t Index;
        std::string Serial;
        std::string Description;
    };
    const Case cases[] = {
        {0, serial16, description64}, {1, serial16, description64}, {2, "short", "Описание"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        ASSERT_EQ(vendor_.SerialByIndex(c.Index), 0);
        EXPECT_EQ(vendor_.ResultText(), c.Serial);
        ASSERT_EQ(vendor_.DescriptionByIndex(c.Index), 0);
        EXPECT_EQ(vendor_.ResultText(), c.Description);
    }
    // Valid indexes are 0 to 2. The fake refuses 3 before it writes to the buffer.
    EXPECT_NE(vendor_.SerialByIndex(3), 0);
    EXPECT_EQ(vendor_.ResultText(), "Описание");  // a failed call leaves the last text
}

TEST(VendorDevices, MissingLibraryOrExportMeansNoLibrary) {
    // Absent; and loadable, but without FT_ListDevices: released again, all or nothing.
    for (const char* path : {"/nonexistent/libftd2xx.so", "libm.so.6"}) {
        SCOPED_TRACE(path);
        const VendorDevices vendor(path);
        EXPECT_FALSE(vendor.Loaded());
        // Each call reports the missing library through its status, so callers need not test
        // Loaded() first.
        EXPECT_EQ(vendor.CountDevices(), VendorLibraryMissing);
        EXPECT_EQ(vendor.SerialByIndex(0), VendorLibraryMissing);
        EXPECT_EQ(vendor.DescriptionByIndex(0), VendorLibraryMissing);
    }
}

TEST(VendorDevices, HoldsTheLibraryForItsLifetime) {
    const VendorDevices vendor(FAKE_FTD2XX_PATH);
    EXPECT_TRUE(vendor.Loaded());
    EXPECT_EQ(vendor.CountDevices(), 0);
}

TEST(BuildPortList, AppendsNamesWithDescriptionCopies) {
    SysfsFixture f;
    f.AddUart("ttyS2");
    PortList strings;
    strings.Add("kept");
    // Unlike EnumerateSerialDevices, which empties its list, this call keeps what the list already
    // holds. The earlier entry was added by name alone and so has no device info.
    BuildPortList(strings, nullptr, f.Roots(), true);
    ASSERT_EQ(strings.Count(), 2);
    EXPECT_EQ(strings.Text(0), "kept");
    EXPECT_EQ(strings.Info(0), nullptr);
    EXPECT_EQ(strings.Text(1), "COM3");
    ASSERT_NE(strings.Info(1), nullptr);
    EXPECT_EQ(strings.Info(1)->Name, "COM3");
    EXPECT_EQ(DeviceText(*strings.Info(1)), "Последовательный порт, " + f.Dev() + "/ttyS2");
}

}  // namespace
}  // namespace dln7w
