/*
 * Probes a node by opening and then locking it, and looks up the group that owns a node.
 */
#include "discovery/PortProbe.h"

#include <grp.h>
#include <sys/stat.h>

#include <vector>

#include "platform/SerialDevice.h"

namespace dln7w {

ProbeOutcome ProbeSerialPath(const std::string& path, NodeKind kind, const PortRoots& roots) {
    DeviceFailure failure;
    const SerialDevice device = OpenSerialDevice(path, kind, roots, failure);
    // The driver holds this lock while connected; closing lets go of ours.
    if (device.IsOpen() && LockSerialDevice(device, failure))
        return ProbeOutcome::Serial;
    // Serves a failed open and a failed lock alike, since both calls receive the same failure
    // object.
    return OutcomeOf(failure.Kind);
}

std::string OwningGroupName(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    std::vector<char> buffer(16384);
    group entry{};
    group* result = nullptr;
    // A missing group gives 0 with a null result, so both are tested before falling back to the
    // number.
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->gr_name != nullptr) {
        return result->gr_name;
    }
    return std::to_string(st.st_gid);
}

}  // namespace dln7w
