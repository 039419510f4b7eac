#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/SysfsFixture.h"
#include "platform/DeviceDatabase.h"

namespace dln7w {
namespace {

using test::SysfsFixture;
using test::UsbPort;

constexpr auto Usb = DeviceBus::Usb;
constexpr auto NoBus = DeviceBus::None;
constexpr auto Port = DeviceKind::Port;
constexpr auto Modem = DeviceKind::Modem;

// One of each kind of port, plus the ttys that must not become records.
void AddMachine(SysfsFixture& f) {
    f.AddUsb({"ttyUSB0", 0x0403, 0x6001, "A50285BI", "FT232R USB UART", "", 0, "1-1"});
    f.AddUsb({"ttyUSB1", 0x1a86, 0x7523, "", "", "USB2.0-Serial", 0, "1-2"});
    f.AddUsb({"ttyACM0", 0x2341, 0x0043, "7523031", "Arduino Uno", "CDC Abstract Control Model", 2,
              "1-3"});
    f.AddUart("ttyS0", "4", /*console=*/true);
    f.AddUart("ttyS1", "0");  // placeholder without a UART
    f.AddUart("ttyS2");
    f.AddUart("ttyS3");
    f.ListAsConsole("ttyS3");
    f.AddVirtualTty("tty0");
    f.AddVirtualTty("ttyS4");  // in the COM table, but no device link
}

std::vector<DeviceRecord> ExpectedMachine(const std::string& dev) {
    // Each with its node as its place; a UART has no name of its own.
    return {
        // The fixture's UARTs hang on the pnp bus.
        {Port, "", dev + "/ttyS2", "COM3", "ttyS2", false, DeviceBus::Pnp, 0, 0, "", std::nullopt},
        {Port, "", dev + "/ttyS4", "COM5", "ttyS4", false, NoBus, 0, 0, "", std::nullopt},
        {Port, "FT232R USB UART", dev + "/ttyUSB0", "COM33", "ttyUSB0", false, Usb, 0x0403, 0x6001,
         "A50285BI", 0},
        // No product string: the interface string.
        {Port, "USB2.0-Serial", dev + "/ttyUSB1", "COM34", "ttyUSB1", false, Usb, 0x1a86, 0x7523,
         "", 0},
        {Modem, "Arduino Uno", dev + "/ttyACM0", "COM97", "ttyACM0", false, Usb, 0x2341, 0x0043,
         "7523031", 2},
    };
}

TEST(DeviceDatabase, OneRecordPerPortSkippingConsolesAndPlaceholders) {
    SysfsFixture f;
    AddMachine(f);
    EXPECT_EQ(ReadDeviceDatabase(f.Roots()), ExpectedMachine(f.Dev()));
}

TEST(DeviceDatabase, SerialBaseLayerGivesTheSameRecords) {
    for (const bool serialBase : {false, true}) {
        SCOPED_TRACE(serialBase ? "new kernel layout" : "old kernel layout");
        SysfsFixture f(serialBase);
        AddMachine(f);
        EXPECT_EQ(ReadDeviceDatabase(f.Roots()), ExpectedMachine(f.Dev()));
    }
}

TEST(DeviceDatabase, VirtualPortsArePortRecords) {
    SysfsFixture f;
    test::PtyPair pty;
    f.Virtual().Register(pty, 3);
    // ttyV3 is COM241 + 3.
    const std::vector<DeviceRecord> expected{
        {Port, "", "ttyV3", "COM244", "ttyV3", true, NoBus, 0, 0, "", std::nullopt}};
    EXPECT_EQ(ReadDeviceDatabase(f.Roots()), expected);
    EXPECT_EQ(ReadKindDevices(Port, f.Roots()), expected);
}

TEST(DeviceDatabase, KindsSplitPortsFromModems) {
    SysfsFixture f;
    AddMachine(f);
    const auto nodes = [](const std::vector<DeviceRecord>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.Node);
        return out;
    };
    EXPECT_EQ(nodes(ReadKindDevices(Modem, f.Roots())), std::vector<std::string>{"ttyACM0"});
    EXPECT_EQ(nodes(ReadKindDevices(Port, f.Roots())),
              (std::vector<std::string>{"ttyS2", "ttyS4", "ttyUSB0", "ttyUSB1"}));
    EXPECT_TRUE(ReadKindDevices(DeviceKind::MultiportSerial, f.Roots()).empty());
}

TEST(DeviceDatabase, GarbageAttributesStayReadableText) {
    SysfsFixture f;
    // A serial with a backslash and a control byte, a product with control bytes and broken
    // UTF-8.
    f.AddUsb({"ttyUSB0", 0x0403, 0x6001,
              "AB\\C\x02"
              "D",
              "Bad\x01name\xff\xc3", "", 1, "1-1"});
    const auto records = ReadDeviceDatabase(f.Roots());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Description, "Bad?name??");
    EXPECT_EQ(records[0].Location, f.Dev() + "/ttyUSB0");
    EXPECT_EQ(records[0].SerialNumber, "AB\\C?D");
    EXPECT_EQ(records[0].Interface, 1);
}

TEST(SysfsAttribute, ParsesOneLineOfText) {
    struct Case {
        std::string Raw;
        std::string Text;
    };
    const Case cases[] = {
        {"FT232R USB UART\n", "FT232R USB UART"},
        {"  padded \r\n", "padded"},
        {std::string("cut\0here", 8), "cut"},
        {"first\nsecond\n", "first"},
        {"Последовательный\n", "Последовательный"},
        {"\x01z\x7f", "?z?"},
        {"\xff\xfe", "??"},
        {"\xc0\xaf", "??"},            // overlong "/"
        {"\xed\xa0\x80", "???"},       // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", "????"},  // past U+10FFFF
        {"\xe2\x82", "??"},            // cut sequence
        // C1 controls and bidirectional overrides and isolates steer a terminal or reorder
        // the text around them, as the other controls do.
        {"a\xc2\x9b"
         "31mb",
         "a?31mb"},                                  // U+009B CSI
        {"\xc2\x80\xc2\x9f\xc2\xa0", "??\xc2\xa0"},  // U+0080, U+009F; U+00A0 stays
        {"\xe2\x80\xaa\xe2\x80\xae"
         "x",
         "??x"},                                                   // U+202A, U+202E
        {"\xe2\x80\xa9\xe2\x80\xaf", "\xe2\x80\xa9\xe2\x80\xaf"},  // U+2029, U+202F stay
        {"\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xa5\xe2\x81\xaa",
         "??\xe2\x81\xa5\xe2\x81\xaa"},  // U+2066..9
        {"", ""},
        {std::string(300, 'a'), std::string(255, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw);
        EXPECT_EQ(ParseSysfsAttribute(c.Raw), c.Text);
    }
}

TEST(SysfsAttribute, ParsesHexIdentifiers) {
    struct Case {
        std::string Raw;
        std::optional<uint16_t> Value;
    };
    const Case cases[] = {
        {"0403\n", 0x0403}, {"6001", 0x6001},        {"00\n", 0},           {"FFFF", 0xFFFF},
        {"", std::nullopt}, {"12345", std::nullopt}, {"x12", std::nullopt}, {"-1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw);
        EXPECT_EQ(ParseSysfsHex16(c.Raw), c.Value);
    }
}

// Linux has no ANSI code page: a library's 8-bit texts are taken as the UTF-8 they are here,
// and bytes that are not UTF-8 show as '?'.
TEST(SystemText, IsTakenAsUtf8) {
    struct Case {
        std::string Raw;
        std::string Text;
    };
    const Case cases[] = {
        {"FT232R USB UART", "FT232R USB UART"},
        {"Описание", "Описание"},
        {"\xCE\xEF\xE8", "???"},  // "Опи" in code page 1251
        {"tab\there", "tab?here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw);
        EXPECT_EQ(SystemTextToUtf8(c.Raw), c.Text);
    }
}

}  // namespace
}  // namespace dln7w
