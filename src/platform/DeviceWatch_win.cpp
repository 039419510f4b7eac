#include "platform/DeviceWatch.h"

namespace dln7w {

// No descriptor tells of COM ports coming and going here (device notifications need a window
// of their own): the watch never fires, and the operator's rescan finds new ports.
DeviceWatch::DeviceWatch(const std::vector<std::string>& /*folders*/,
                         const std::string& /*virtualFolder*/) {}

bool DeviceWatch::Take() {
    return false;
}

}  // namespace dln7w
