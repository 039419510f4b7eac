// The device database on random attribute file contents: every record stays readable text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "discovery/SysfsFixture.h"
#include "platform/DeviceDatabase.h"

namespace {

// Rejects control bytes and DEL but lets bytes from 0x80 up pass, so UTF-8 text is accepted
// without being validated. The loop variable must be unsigned: as a signed char such bytes would
// be negative and fail the first test.
bool IsCleanText(const std::string& s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return s.size() <= 1024;
}

// Builds a device tree with one USB adapter, then walks it to find where its three attribute files
// lie, so the fuzzer needs no knowledge of the directory layout.
struct Fixture {
    Fixture() {
        dln7w::test::UsbPort port;
        port.Node = "ttyUSB0";
        port.Vendor = 0x0403;
        port.Product = 0x6001;
        port.Serial = "A";
        port.ProductText = "B";
        port.InterfaceText = "C";
        tree.AddUsb(port);
        namespace fs = std::filesystem;
        for (const auto& entry : fs::recursive_directory_iterator(tree.Sys() + "/devices")) {
            const std::string name = entry.path().filename().string();
            if (name == "serial")
                serial = entry.path().string();
            if (name == "product")
                product = entry.path().string();
            if (name == "interface")
                interface = entry.path().string();
        }
    }
    dln7w::test::SysfsFixture tree{true};
    std::string serial, product, interface;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Three attribute texts separated by '|': serial, product, interface.
    std::string parts[3];
    std::size_t part = 0;
    for (char c : input) {
        // Only the first two separators split, so "a|b|c|d" gives "a", "b" and "c|d". Parts the
        // input doesn't reach stay empty.
        if (c == '|' && part < 2) {
            ++part;
        } else {
            parts[part] += c;
        }
    }
    for (const auto& p : {parts[0], parts[1], parts[2]}) {
        const std::string parsed = dln7w::ParseSysfsAttribute(p);
        if (parsed.size() > 255 || !IsCleanText(parsed))
            std::abort();
        // The result is ignored; the call is there to show that no text crashes the parser.
        dln7w::ParseSysfsHex16(p);
    }
    // One fixture for the run (building a tree per input is far too slow); each input rewrites
    // the attribute files of its USB adapter.
    static Fixture fixture;
    // All three files are written for every input, so no text from an earlier input remains to
    // influence this one.
    dln7w::test::WriteFile(fixture.serial, parts[0]);
    dln7w::test::WriteFile(fixture.product, parts[1]);
    dln7w::test::WriteFile(fixture.interface, parts[2]);
    for (const auto& record : dln7w::ReadDeviceDatabase(fixture.tree.Roots())) {
        if (!IsCleanText(record.Description) || !IsCleanText(record.SerialNumber))
            std::abort();
        // The port name must not depend on the attribute texts: the fixture's ttyUSB0 has to come
        // out as COM33 whatever they hold.
        if (record.PortName != "COM33")
            std::abort();
    }
    return 0;
}
