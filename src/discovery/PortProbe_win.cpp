#include "discovery/PortProbe.h"

#include "platform/SerialDevice.h"

namespace dln7w {

ProbeOutcome ProbeSerialPath(const std::string& path, NodeKind kind, const PortRoots& roots) {
    DeviceFailure failure;
    // The open is exclusive: while it stands nobody else holds the port; closing lets go.
    const UniqueFd fd = OpenSerialDevice(path, kind, roots, failure);
    if (fd.Valid())
        return ProbeOutcome::Serial;
    switch (failure.Kind) {
        case DeviceError::Absent:
            return ProbeOutcome::Absent;
        case DeviceError::NoPermission:
            return ProbeOutcome::NoPermission;
        case DeviceError::InUse:
            return ProbeOutcome::InUse;
        case DeviceError::NotSerial:
        case DeviceError::Forbidden:
            return ProbeOutcome::NotSerial;
        default:
            return ProbeOutcome::Failed;
    }
}

std::string OwningGroupName(const std::string& /*path*/) {
    return {};  // access to a COM port is not granted by group membership here
}

}  // namespace dln7w
