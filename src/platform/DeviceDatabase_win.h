#pragma once
// The pure parts of the Windows device database, for the database and its table tests.
// Windows only.

#include <string>
#include <string_view>

#include "platform/DeviceDatabase.h"

namespace dln7w {

// A record with only the identity a device instance id carries filled in: the bus from the
// enumerator, and for USB the vendor and product id, the interface ("MI_01") and the serial
// number. A USB instance part is the serial number unless the system made it up (it then
// holds '&'); the vendor's own bus driver writes the serial number and the port letter
// (A, B, …) after the product id.
DeviceRecord IdentityFromInstanceId(std::string_view instanceId);

// `text` in code page `codePage` as UTF-8 without control characters.
std::string CodePageTextToUtf8(std::string_view text, unsigned codePage);

}  // namespace dln7w
