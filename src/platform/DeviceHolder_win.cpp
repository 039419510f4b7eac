#include "platform/DeviceHolder.h"

namespace dln7w {

// The system does not tell which process holds a serial port open.
std::optional<DeviceHolder> FindDeviceHolder(const std::string& /*path*/) {
    return std::nullopt;
}

}  // namespace dln7w
