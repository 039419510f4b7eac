#include "platform/PortNames.h"

#include "common/ComName.h"

namespace dln7w {

namespace {

// Port numbers have at most three digits, and no leading zero: "ttyS01" is not a kernel name,
// so "COM01" names no port either.
constexpr ComNameRule PortNameRule{ComPrefix.size() + 1, ComPrefix.size() + 3, true,
                                   ComDigits::KernelStyle};

}  // namespace

std::optional<int> ComNumberFromPortName(std::string_view name) {
    const auto number = ParseComName(name, PortNameRule);
    if (!number || *number < 1)
        return std::nullopt;
    return number;
}

}  // namespace dln7w
