// The whole-number rule on arbitrary pasted text: never crashes, and what it accepts
// survives a round trip through its decimal form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/WholeNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = dln7w::ParseWholeNumber(text);
    if (value) {
        const auto again = dln7w::ParseWholeNumber(std::to_string(*value));
        if (!again || *again != *value)
            std::abort();
    }
    return 0;
}
