// The pure parts of the Windows device database: what an instance id tells of a device, and
// 8-bit texts in a code page as UTF-8.

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/DeviceDatabase_win.h"

namespace dln7w {
namespace {

TEST(InstanceId, TellsBusAndUsbIdentity) {
    struct Case {
        const char* Id;
        DeviceBus Bus;
        uint16_t Vendor;
        uint16_t Product;
        const char* Serial;
        std::optional<uint8_t> Interface;
    };
    constexpr auto Usb = DeviceBus::Usb;
    constexpr auto None = std::nullopt;
    const Case cases[] = {
        // The vendor's bus driver: serial number, then the port letter (A is interface 0).
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", Usb, 0x0403, 0x6001, "A50285BI", 0},
        {"FTDIBUS\\VID_0403+PID_6010+FT1234B\\0000", Usb, 0x0403, 0x6010, "FT1234", 1},
        {"FTDIBUS\\VID_0403+PID_6001+a1b2c3d4\\0000", Usb, 0x0403, 0x6001, "a1b2c3d4", None},
        // A USB device with a serial number has it as its instance; one without gets a made-up
        // instance with '&' in it, and so does each interface of a composite device.
        {"USB\\VID_2341&PID_0043\\7523031", Usb, 0x2341, 0x0043, "7523031", None},
        {"USB\\VID_1A86&PID_7523\\5&2A4E2B1B&0&2", Usb, 0x1A86, 0x7523, "", None},
        {"USB\\VID_0403&PID_6010&MI_01\\6&1D2E3F4&0&0001", Usb, 0x0403, 0x6010, "", 1},
        {"usb\\vid_2341&pid_0043\\X1", Usb, 0x2341, 0x0043, "X1", None},
        {"USB\\VID_XYZW&PID_00431\\S", Usb, 0, 0, "S", None},  // ids that are no ids
        {"ACPI\\PNP0501\\1", DeviceBus::Pnp, 0, 0, "", None},
        {"PCI\\VEN_1415&DEV_C158\\4&1A2B&0&00E0", DeviceBus::Pci, 0, 0, "", None},
        {"ROOT\\PORTS\\0000", DeviceBus::None, 0, 0, "", None},
        {"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}\\7&1", DeviceBus::Other, 0, 0, "", None},
        {"", DeviceBus::None, 0, 0, "", None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        const DeviceRecord r = IdentityFromInstanceId(c.Id);
        EXPECT_EQ(r.Bus, c.Bus);
        EXPECT_EQ(r.VendorId, c.Vendor);
        EXPECT_EQ(r.ProductId, c.Product);
        EXPECT_EQ(r.SerialNumber, c.Serial);
        EXPECT_EQ(r.Interface, c.Interface);
    }
}

TEST(CodePageText, BecomesUtf8) {
    struct Case {
        unsigned CodePage;
        std::string Raw;
        std::string Text;
    };
    const Case cases[] = {
        {1251, "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5", "Описание"},
        {1252, "Caf\xE9", "Café"},
        {1251, "\xB9 1", "№ 1"},
        {1252, "a\x01z", "a?z"},  // controls as in every device text
        {1252, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw);
        EXPECT_EQ(CodePageTextToUtf8(c.Raw, c.CodePage), c.Text);
    }
}

TEST(SystemText, IsInTheAnsiCodePage) {
    const UINT acp = GetACP();
    if (acp < 1250 || acp > 1254)
        GTEST_SKIP() << "ANSI code page " << acp;
    // « ° » have these bytes in each of code pages 1250 to 1254.
    EXPECT_EQ(SystemTextToUtf8("\xAB\xB0\xBB"), "«°»");
}

}  // namespace
}  // namespace dln7w
