#include "discovery/PortProbe.h"

#include "platform/SerialDevice.h"

namespace dln7w {

ProbeOutcome ProbeSerialPath(const std::string& path, NodeKind kind, const PortRoots& roots) {
    DeviceFailure failure;
    // The open is exclusive: while it stands nobody else holds the port; closing lets go.
    const SerialDevice device = OpenSerialDevice(path, kind, roots, failure);
    if (device.IsOpen())
        return ProbeOutcome::Serial;
    return OutcomeOf(failure.Kind);
}

std::string OwningGroupName(const std::string& /*path*/) {
    return {};  // access to a COM port is not granted by group membership here
}

}  // namespace dln7w
