// A fixture vendor device library: FT_ListDevices answers from the environment.
//
// DLN7W_FAKE_FTD2XX = "serial|description;serial|description;…" lists the adapters; "!" in
// place of a serial or a description makes that call fail. Unset or empty: no adapters.
// DLN7W_FAKE_FTD2XX_COUNT, when set, is the status of the counting call.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Adapter {
    std::string Serial;
    std::string Description;
};

std::vector<Adapter> Script() {
    std::vector<Adapter> adapters;
    const char* text = std::getenv("DLN7W_FAKE_FTD2XX");
    if (text == nullptr || *text == '\0')
        return adapters;
    std::string rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string item = rest.substr(0, end);
        const std::size_t bar = item.find('|');
        adapters.push_back(
            {item.substr(0, bar), bar == std::string::npos ? "" : item.substr(bar + 1)});
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    return adapters;
}

constexpr uint32_t NumberOnly = 0x80000000;
constexpr uint32_t ByIndex = 0x40000000;
constexpr uint32_t BySerial = 1;
constexpr uint32_t ByDescription = 2;
constexpr uint32_t InvalidParameter = 6;
constexpr uint32_t DeviceNotFound = 2;

}  // namespace

extern "C" uint32_t FT_ListDevices(void* arg1, void* arg2, uint32_t flags) {
    const std::vector<Adapter> adapters = Script();
    if (flags == NumberOnly) {
        const char* status = std::getenv("DLN7W_FAKE_FTD2XX_COUNT");
        *static_cast<uint32_t*>(arg1) = static_cast<uint32_t>(adapters.size());
        return status ? static_cast<uint32_t>(std::atoi(status)) : 0;
    }
    const auto index = reinterpret_cast<uintptr_t>(arg1);
    if (index >= adapters.size())
        return DeviceNotFound;
    const Adapter& a = adapters[index];
    const std::string* text = nullptr;
    std::size_t size = 0;
    if (flags == (ByIndex | BySerial)) {
        text = &a.Serial;
        size = 16;
    } else if (flags == (ByIndex | ByDescription)) {
        text = &a.Description;
        size = 64;
    } else {
        return InvalidParameter;
    }
    if (*text == "!")
        return DeviceNotFound;
    // A text that fills the buffer comes without a zero byte, as the library documents.
    std::memcpy(arg2, text->data(), std::min(text->size() + 1, size));
    return 0;
}
