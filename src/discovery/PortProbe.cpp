/*
 * Reduces the reasons a device open can fail to the outcomes the scan tells apart.
 */
#include "discovery/PortProbe.h"

namespace dln7w {

ProbeOutcome OutcomeOf(DeviceError failure) {
    switch (failure) {
        case DeviceError::Absent:
            return ProbeOutcome::Absent;
        case DeviceError::NoPermission:
            return ProbeOutcome::NoPermission;
        case DeviceError::InUse:
            return ProbeOutcome::InUse;
        case DeviceError::NotSerial:
        case DeviceError::Forbidden:
            return ProbeOutcome::NotSerial;
        // Also catches error kinds added later, which then count as Failed without a compiler
        // warning.
        default:
            return ProbeOutcome::Failed;
    }
}

}  // namespace dln7w
