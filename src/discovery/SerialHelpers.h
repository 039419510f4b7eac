#pragma once
// The list of serial devices with their descriptions: devices the USB-serial vendor library
// reports, then those the device database knows in the classes "Multiport Serial", "Modem"
// and "Ports". FTDI adapters are recognised by the kernel name of their key and keep the
// description the vendor library gives them.
//
// Thread safety: owner thread only (the vendor library state is module-wide). The
// `processEvents` callback runs once per device so the window stays responsive.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/ItemInfo.h"
#include "discovery/PortList.h"
#include "platform/DeviceDatabase.h"

namespace dln7w {

using ItemList = std::vector<TItemInfo>;
// Lets the owner thread handle its pending window events; may be empty.
using ProcessEventsFn = std::function<void()>;

// Kernel-name marker of an FTDI 0403:6001 adapter's key.
inline constexpr std::string_view FtdiKeyMarker = "VID_0403+PID_6001+";
inline constexpr std::string_view SetupClassesSearched[] = {MultiportSerialClass, ModemClass,
                                                            PortsClass};

// "COM" in any case followed by 1 to 3 digits whose number lies in 1..256 ("COM001" passes).
bool IsComPortName(std::string_view text);
// The object name of a device's registry key, here carried by its database record.
std::string GetKeyObjectName(const DeviceRecord& key);
// Index of the first entry whose non-empty Name occurs in `serial` (case-sensitive), or -1.
int FindItemBySerial(std::string_view serial, const ItemList& list);
// Appends the ports of one setup class.
void EnumerateClassPorts(std::string_view className, bool includeAll, ItemList& list,
                         const ProcessEventsFn& processEvents = {});
// Empties `list`, then the vendor library's devices, then the three classes in order.
void EnumerateSerialDevices(bool includeAll, ItemList& list,
                            const ProcessEventsFn& processEvents = {});
// Appends one entry per device: the text is its Name, a copy of the TItemInfo attached.
void BuildPortList(PortList& strings, bool includeAll, const ProcessEventsFn& processEvents = {});

}  // namespace dln7w
