#include "platform/PortNames.h"

#include "common/ComName.h"

namespace dln7w {

namespace {

// Port numbers have at most three digits, and no leading zero: "ttyS01" is not a kernel name,
// so "COM01" names no port either.
constexpr ComNameRule PortNameRule{ComPrefix.size() + 1, ComPrefix.size() + 3, true,
                                   ComDigits::KernelStyle};
constexpr std::string_view DeviceNamespacePrefixes[] = {"//./", "\\\\.\\"};

}  // namespace

std::optional<int> ComNumberFromPortName(std::string_view name) {
    for (std::string_view prefix : DeviceNamespacePrefixes) {
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    const auto number = ParseComName(name, PortNameRule);
    if (!number || *number < 1)
        return std::nullopt;
    return number;
}

std::optional<std::string> ResolvePortName(std::string_view name, const PortRoots& roots) {
    const auto com = ComNumberFromPortName(name);
    if (!com)
        return std::nullopt;
    return DevicePathForCom(*com, roots);
}

}  // namespace dln7w
