#pragma once
// The serial devices present on the machine, in the shape the port list expects of a device
// installation database: one record per port with its kind, the system's own name for it, port
// name, node and the identity of the device behind it. Names the system does not give are left
// empty: what the operator reads instead is the front end's to say.
//
// The Linux build reads sysfs (<Sys>/class/tty) and the virtual-port folder of the roots it is
// given, so tests run on fixture trees; the Windows build reads SetupAPI.
//
// Thread safety: the reads keep no state and touch only the file system or the system's
// database; any thread. The per-device callback runs on the calling thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PortNames.h"

namespace dln7w {

// The groups a device database lists serial devices in.
enum class DeviceKind : uint8_t {
    Port,             // a serial port: a UART, a USB-serial adapter, a virtual panel's port
    Modem,            // a modem-class device (CDC-ACM)
    MultiportSerial,  // a port of a multiport serial board
};

// The bus a port's device sits on, as far as telling adapters apart needs it.
enum class DeviceBus : uint8_t {
    None,  // nothing the system describes behind the port (a virtual port, a bare tty)
    Usb,
    Pci,
    Pnp,       // a port the firmware describes (ACPI, PnP)
    Platform,  // a port built into the board
    Other,     // any other bus
};

struct DeviceRecord {
    DeviceKind Kind = DeviceKind::Port;
    std::string Description;  // the system's own name for the device ("FT232R USB UART"), or none
    // Where the device is, where its port name does not say it: its node ("/dev/ttyUSB0",
    // "ttyV0"); empty where the port name is the device.
    std::string Location;
    std::string PortName;       // "COM33"
    std::string Node;           // "ttyUSB0"
    bool VirtualPanel = false;  // a virtual panel's port
    DeviceBus Bus = DeviceBus::None;
    // USB only, as are the fields below.
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
    std::string SerialNumber;          // the USB device's; empty when it has none
    std::optional<uint8_t> Interface;  // the USB interface the port belongs to, when known

    bool operator==(const DeviceRecord&) const = default;
};

// Runs once for each device an enumeration comes to, before its record is read; may be empty.
using DeviceVisit = std::function<void()>;

// Every present serial device, in COM-number order, virtual ports last.
std::vector<DeviceRecord> ReadDeviceDatabase(const PortRoots& roots);
// The records of one kind; empty for a kind this platform does not list apart.
std::vector<DeviceRecord> ReadKindDevices(DeviceKind kind, const PortRoots& roots,
                                          const DeviceVisit& visit = {});

// The number of a port name as a device database gives it: "COM" in any letter case and one to
// three digits, leading zeros allowed ("COM05" is 5), within COM1..COM256; nullopt otherwise.
std::optional<int> DatabaseComNumber(std::string_view portName);

// A text a system library hands over in 8 bits (the vendor library's serial numbers and
// descriptions) as UTF-8 without control characters. Windows: the system's ANSI code page.
// Linux has no such code page: its texts are UTF-8 already and are taken as they are.
std::string SystemTextToUtf8(std::string_view text);

// The text of a sysfs attribute file as read: the first line, cut at a zero byte, without
// trailing blanks, at most 255 bytes, control characters and invalid UTF-8 replaced by '?'.
std::string ParseSysfsAttribute(std::string_view raw);
// A four-digit hexadecimal attribute such as idVendor ("0403\n"); nullopt when it is not one.
std::optional<uint16_t> ParseSysfsHex16(std::string_view raw);
// `text` as valid UTF-8 without control characters: offending bytes become '?', and so does
// each C1 control (U+0080–U+009F) and bidirectional override or isolate (U+202A–U+202E,
// U+2066–U+2069).
std::string SanitizeDeviceText(std::string_view text);

}  // namespace dln7w
