#pragma once
// The list of serial devices with their descriptions: devices the USB-serial vendor library
// reports, then those the device database knows, multiport boards' ports first, then modems,
// then plain ports. The vendor's adapters are recognised by their USB identity and keep the
// description the vendor library gives them.
//
// Thread safety: the thread that owns the vendor devices (the owner thread in the console).
// The `processEvents` callback runs once per device the database comes to, so the window
// stays responsive during a slow enumeration.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/PortInfo.h"
#include "discovery/PortList.h"
#include "platform/DeviceDatabase.h"
#include "platform/PortNames.h"

namespace dln7w {

class VendorDevices;

// Lets the owner thread handle its pending window events; may be empty.
using ProcessEventsFn = std::function<void()>;

// The vendor library's adapter on USB.
inline constexpr uint16_t VendorAdapterVendorId = 0x0403;
inline constexpr uint16_t VendorAdapterProductId = 0x6001;
inline constexpr DeviceKind KindsSearched[] = {DeviceKind::MultiportSerial, DeviceKind::Modem,
                                               DeviceKind::Port};

// "COM" in any case followed by 1 to 3 digits whose number lies in 1..256 ("COM001" passes).
bool IsComPortName(std::string_view text);
// For the vendor's adapter, the text its serial number is looked for in: the USB serial
// number and the port letter (A for interface 0, B for 1, …; A when unknown or past Z);
// nullopt for any other device.
std::optional<std::string> VendorAdapterSerial(const DeviceRecord& device);
// Index of the first entry whose non-empty Name occurs in `serial` (case-sensitive), or -1.
int FindPortBySerial(std::string_view serial, const PortInfoList& list);
// Appends the ports of one kind.
void EnumerateKindPorts(DeviceKind kind, const PortRoots& roots, bool includeAll,
                        PortInfoList& list, const ProcessEventsFn& processEvents = {});
// Empties `list`, then the vendor library's devices (none when `vendor` is null), then the
// three kinds in order.
void EnumerateSerialDevices(const VendorDevices* vendor, const PortRoots& roots, bool includeAll,
                            PortInfoList& list, const ProcessEventsFn& processEvents = {});
// Appends one entry per device: the text is its Name, a copy of the PortInfo attached.
void BuildPortList(PortList& strings, const VendorDevices* vendor, const PortRoots& roots,
                   bool includeAll, const ProcessEventsFn& processEvents = {});

}  // namespace dln7w
