// The portable rules between device records and the port list: which port names count, and
// how the vendor's adapters are found again in the vendor library's list.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "discovery/SerialHelpers.h"

namespace dln7w {
namespace {

// A name counts only as COM in either case followed by digits alone, with a value of 1 to 256.
// Leading zeros are dropped, so COM001 gives 1, while COM1234 gives no number.
TEST(IsComPortName, AcceptsComOneToTwoFiftySix) {
    struct Case {
        const char* Text;
        std::optional<int> Number;
    };
    const Case cases[] = {
        {"COM1", 1},
        {"com7", 7},
        {"COM256", 256},
        {"COM001", 1},
        {"CoM10", 10},
        {"COM05", 5},  // a database may write the leading zero the port's own name lacks
        {"COM", std::nullopt},
        {"COM0", std::nullopt},
        {"COM257", std::nullopt},
        {"COM1A", std::nullopt},
        {"LPT1", std::nullopt},
        {"COM1234", std::nullopt},
        {"COM-1", std::nullopt},
        {"COM 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(DatabaseComNumber(c.Text), c.Number);
        // Both functions are held to the same table, so a name is accepted exactly when it yields
        // a number; changing the range in one of them alone fails here.
        EXPECT_EQ(IsComPortName(c.Text), c.Number.has_value());
    }
}

TEST(FindPortBySerial, FirstNonEmptyNameInsideTheSerial) {
    // An empty string is found inside any serial, so unless it is skipped, entry 0 would win every
    // search.
    const PortInfoList list{{"", "empty names never match"}, {"A502", "a"}, {"A50285BI", "b"}};
    // The adapter's serial carries the port letter after the library's serial.
    EXPECT_EQ(FindPortBySerial("A50285BIA", list), 1);
    // List order decides, not the longest match: both A502 and A50285BI occur in this serial, and
    // the earlier entry, index 1, is returned. The match may also start past the first character.
    EXPECT_EQ(FindPortBySerial("XA50285BI", list), 1);
    EXPECT_EQ(FindPortBySerial("a50285bia", list), -1);  // case-sensitive
    EXPECT_EQ(FindPortBySerial("B123", list), -1);
}

// The letter is 'A' plus the interface number: 1 gives B and 25 gives Z. From 26, or with no
// interface known, it falls back to A. An empty serial still yields the bare letter, whereas a
// different bus, vendor or product yields no value at all.
TEST(VendorAdapterSerial, SerialAndPortLetterOfTheVendorsAdapterOnly) {
    struct Case {
        const char* Name;
        DeviceBus Bus;
        uint16_t Vendor;
        uint16_t Product;
        const char* Serial;
        std::optional<uint8_t> Interface;
        std::optional<std::string> Expected;
    };
    const Case cases[] = {
        {"single port", DeviceBus::Usb, 0x0403, 0x6001, "A50285BI", 0, "A50285BIA"},
        {"second port", DeviceBus::Usb, 0x0403, 0x6001, "FT1234", 1, "FT1234B"},
        {"last letter", DeviceBus::Usb, 0x0403, 0x6001, "FT1234", 25, "FT1234Z"},
        {"past Z", DeviceBus::Usb, 0x0403, 0x6001, "FT1234", 26, "FT1234A"},
        {"interface unknown", DeviceBus::Usb, 0x0403, 0x6001, "FT1234", std::nullopt, "FT1234A"},
        {"no serial", DeviceBus::Usb, 0x0403, 0x6001, "", 0, "A"},
        {"other product", DeviceBus::Usb, 0x0403, 0x6010, "FT1234", 0, std::nullopt},
        {"other vendor", DeviceBus::Usb, 0x1a86, 0x6001, "FT1234", 0, std::nullopt},
        {"not on USB", DeviceBus::Pci, 0x0403, 0x6001, "FT1234", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new record for each row keeps one case's fields from leaking into the next.
        DeviceRecord device;
        device.Bus = c.Bus;
        device.VendorId = c.Vendor;
        device.ProductId = c.Product;
        device.SerialNumber = c.Serial;
        device.Interface = c.Interface;
        EXPECT_EQ(VendorAdapterSerial(device), c.Expected);
    }
}

}  // namespace
}  // namespace dln7w
