#pragma once
// The serial devices present on the machine, in the shape the port list expects of a device
// installation database: one record per port with its setup class, description, port name and
// the object name its registry key would have.
//
// The Linux build reads sysfs (<Sys>/class/tty) and the virtual-port folder of the roots it is
// given, so tests run on fixture trees.
//
// Thread safety: the reads keep no state and touch only the file system; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PortNames.h"

namespace dln7w {

inline constexpr std::string_view PortsClass = "Ports";
inline constexpr std::string_view ModemClass = "Modem";
inline constexpr std::string_view MultiportSerialClass = "Multiport Serial";

inline constexpr std::string_view GenericPortDescription = "Последовательный порт";
inline constexpr std::string_view VirtualPortDescription = "Виртуальное табло ДЛН-7W";

struct DeviceRecord {
    std::string SetupClass;     // "Ports" or "Modem"
    std::string Description;    // "FT232R USB UART, /dev/ttyUSB0"
    std::string PortName;       // "COM33"
    std::string KeyObjectName;  // "\REGISTRY\MACHINE\SYSTEM\ControlSet001\Enum\..."
    std::string Node;           // "ttyUSB0"

    bool operator==(const DeviceRecord&) const = default;
};

// Every present serial device, in COM-number order, virtual ports last.
std::vector<DeviceRecord> ReadDeviceDatabase(const PortRoots& roots);
// The records of one setup class; empty for a class this platform does not have.
std::vector<DeviceRecord> ReadClassDevices(std::string_view setupClass, const PortRoots& roots);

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
