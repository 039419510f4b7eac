// Port-name rules on arbitrary text: never crash, and the two rules agree where they overlap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "discovery/PortScan.h"
#include "discovery/SerialHelpers.h"
#include "platform/PortNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int32_t number = dln7w::ParsePortNumber(text);
    if (text.size() < 4 || text.size() > 7) {
        if (number != -1)
            std::abort();
    }
    if (dln7w::IsComPortName(text)) {
        // Four to six characters, "COM" and digits worth 1..256: the parser reads the same number.
        if (number < 1 || number > 256)
            std::abort();
    }
    if (const auto com = dln7w::ComNumberFromPortName(text)) {
        if (*com < 1 || !dln7w::NodeNameForCom(*com).has_value()) {
            // Outside the table is fine; it must simply resolve to no device.
            static const dln7w::PortRoots roots = dln7w::SystemPortRoots();
            if (dln7w::DevicePathForCom(*com, roots).has_value())
                std::abort();
        }
    }
    return 0;
}
