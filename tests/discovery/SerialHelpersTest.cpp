#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "discovery/D2xxUnit.h"
#include "discovery/SerialHelpers.h"
#include "discovery/SysfsFixture.h"

namespace dln7w {

// Printed by gtest in failure messages.
inline bool operator==(const TItemInfo& a, const TItemInfo& b) {
    return a.Name == b.Name && a.Description == b.Description;
}
inline void PrintTo(const TItemInfo& i, std::ostream* os) {
    *os << "{" << i.Name << ", " << i.Description << "}";
}

namespace {

using test::SysfsFixture;

TEST(IsComPortName, AcceptsComOneToTwoFiftySix) {
    struct Case {
        const char* Text;
        bool Valid;
    };
    const Case cases[] = {
        {"COM1", true},     {"com7", true},   {"COM256", true},  {"COM001", true}, {"CoM10", true},
        {"COM", false},     {"COM0", false},  {"COM257", false}, {"COM1A", false}, {"LPT1", false},
        {"COM1234", false}, {"COM-1", false}, {"COM 1", false},  {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(IsComPortName(c.Text), c.Valid);
    }
}

TEST(FindItemBySerial, FirstNonEmptyNameInsideTheSerial) {
    const ItemList list{{"", "empty names never match"}, {"A502", "a"}, {"A50285BI", "b"}};
    // The key's serial carries the port letter after the library's serial.
    EXPECT_EQ(FindItemBySerial("A50285BIA", list), 1);
    EXPECT_EQ(FindItemBySerial("XA50285BI", list), 1);
    EXPECT_EQ(FindItemBySerial("a50285bia", list), -1);  // case-sensitive
    EXPECT_EQ(FindItemBySerial("B123", list), -1);
}

// The FTDI adapter, a CH340 adapter, a CDC-ACM board and a UART.
void AddMachine(SysfsFixture& f) {
    f.AddUsb({"ttyUSB0", 0x0403, 0x6001, "A50285BI", "FT232R USB UART", "", 0, "1-1"});
    f.AddUsb({"ttyUSB1", 0x1a86, 0x7523, "", "USB Serial", "", 0, "1-2"});
    f.AddUsb({"ttyACM0", 0x2341, 0x0043, "7523031", "Arduino Uno", "", 0, "1-3"});
    f.AddUart("ttyS2");
}

// Loads the fixture vendor library with a scripted adapter list; releases it afterwards.
class WithVendorLibrary : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(LoadD2xxLibrary(FAKE_FTD2XX_PATH)); }
    void TearDown() override {
        UnloadD2xxLibrary();
        unsetenv("DLN7W_FAKE_FTD2XX");
        unsetenv("DLN7W_FAKE_FTD2XX_COUNT");
    }
    static void Script(const char* adapters) { setenv("DLN7W_FAKE_FTD2XX", adapters, 1); }
};

TEST(EnumerateSerialDevices, WithoutVendorLibraryListsClassDevices) {
    UnloadD2xxLibrary();
    SysfsFixture f;
    AddMachine(f);
    ItemList list{{"stale", "emptied first"}};
    EnumerateSerialDevices(true, list);
    // Classes in order "Multiport Serial", "Modem", "Ports".
    const ItemList expected{
        {"COM97", "Arduino Uno, " + f.Dev() + "/ttyACM0"},
        {"COM3", "Последовательный порт, " + f.Dev() + "/ttyS2"},
        {"COM33", "FT232R USB UART, " + f.Dev() + "/ttyUSB0"},
        {"COM34", "USB Serial, " + f.Dev() + "/ttyUSB1"},
    };
    EXPECT_EQ(list, expected);
}

TEST(EnumerateSerialDevices, WithoutIncludeAllOnlyFtdiAdapters) {
    UnloadD2xxLibrary();
    SysfsFixture f;
    AddMachine(f);
    ItemList list;
    EnumerateSerialDevices(false, list);
    EXPECT_EQ(list, (ItemList{{"COM33", "FT232R USB UART, " + f.Dev() + "/ttyUSB0"}}));
}

TEST(EnumerateSerialDevices, LetsTheWindowBreatheOncePerDevice) {
    UnloadD2xxLibrary();
    SysfsFixture f;
    AddMachine(f);
    int calls = 0;
    ItemList list;
    EnumerateSerialDevices(true, list, [&] { ++calls; });
    EXPECT_EQ(calls, 4);
}

TEST_F(WithVendorLibrary, MatchedAdapterKeepsLibraryDescriptionAndTakesThePort) {
    Script("A50285BI|FT232R USB UART;FTX999|Adapter elsewhere;1234|Numbered adapter");
    SysfsFixture f;
    AddMachine(f);
    ItemList list;
    EnumerateSerialDevices(true, list);
    const ItemList expected{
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
    Script("!|no serial;S2|!;S3|kept");
    SysfsFixture f;
    ItemList list;
    EnumerateSerialDevices(true, list);
    EXPECT_EQ(list, (ItemList{{"S3", "kept"}}));
}

TEST_F(WithVendorLibrary, FailedCountListsNoAdapter) {
    Script("S1|one");
    setenv("DLN7W_FAKE_FTD2XX_COUNT", "4", 1);
    SysfsFixture f;
    ItemList list;
    EnumerateSerialDevices(true, list);
    EXPECT_TRUE(list.empty());
}

TEST_F(WithVendorLibrary, ReadsUpToTheBufferSizes) {
    // 16 and 64 characters fill the buffers with no zero byte; longer texts are cut there.
    const std::string serial16 = "0123456789ABCDEF";
    const std::string description64(64, 'd');
    const std::string script = serial16 + "|" + description64 + ";" + serial16 + "XYZ|" +
                               description64 + "tail;short|Описание";
    Script(script.c_str());
    ASSERT_EQ(D2xxCountDevices(), 0);
    EXPECT_EQ(FtDeviceCount(), 3u);
    struct Case {
        uint32_t Index;
        std::string Serial;
        std::string Description;
    };
    const Case cases[] = {
        {0, serial16, description64}, {1, serial16, description64}, {2, "short", "Описание"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        ASSERT_EQ(D2xxSerialByIndex(c.Index), 0);
        EXPECT_EQ(FtResultText(), c.Serial);
        ASSERT_EQ(D2xxDescriptionByIndex(c.Index), 0);
        EXPECT_EQ(FtResultText(), c.Description);
    }
    EXPECT_NE(D2xxSerialByIndex(3), 0);
    EXPECT_EQ(FtResultText(), "Описание");  // a failed call leaves the last text
}

TEST(D2xxLibrary, MissingLibraryOrExportMeansNoLibrary) {
    EXPECT_FALSE(LoadD2xxLibrary("/nonexistent/libftd2xx.so"));
    EXPECT_FALSE(D2xxLibraryLoaded());
    // Loads, but has no FT_ListDevices: released again, all or nothing.
    EXPECT_FALSE(LoadD2xxLibrary("libm.so.6"));
    EXPECT_FALSE(D2xxLibraryLoaded());
    EXPECT_EQ(D2xxCountDevices(), D2xxMissing);
    EXPECT_EQ(D2xxSerialByIndex(0), D2xxMissing);
    EXPECT_EQ(D2xxDescriptionByIndex(0), D2xxMissing);
}

TEST(D2xxLibrary, ScopeHoldsTheLibraryUntilItEnds) {
    {
        D2xxLibraryScope scope(FAKE_FTD2XX_PATH);
        EXPECT_TRUE(D2xxLibraryLoaded());
        EXPECT_EQ(D2xxCountDevices(), 0);
    }
    EXPECT_FALSE(D2xxLibraryLoaded());
}

TEST(BuildPortList, AppendsNamesWithDescriptionCopies) {
    UnloadD2xxLibrary();
    SysfsFixture f;
    f.AddUart("ttyS2");
    PortList strings;
    strings.Add("kept");
    BuildPortList(strings, true);
    ASSERT_EQ(strings.Count(), 2);
    EXPECT_EQ(strings.Text(0), "kept");
    EXPECT_EQ(strings.Item(0), nullptr);
    EXPECT_EQ(strings.Text(1), "COM3");
    ASSERT_NE(strings.Item(1), nullptr);
    EXPECT_EQ(strings.Item(1)->Name, "COM3");
    EXPECT_EQ(strings.Item(1)->Description, "Последовательный порт, " + f.Dev() + "/ttyS2");
}

}  // namespace
}  // namespace dln7w
