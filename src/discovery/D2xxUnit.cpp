/*
 * Keeps one library handle, its list function and the last results in a single state object that
 * all calls share. Loading sets the function pointer, and the queries test it first, returning
 * D2xxMissing when it is null. A successful text read leaves its result in that state for the
 * getter to fetch.
 */
#include "discovery/D2xxUnit.h"

#include <array>
#include <cstring>
#include <memory>

namespace dln7w {

namespace {

struct D2xxState {
    std::unique_ptr<VendorLibrary> FtdiLibrary;
    FtListDevicesFunction FtListDevices = nullptr;
    uint32_t FtDeviceCount = 0;
    std::string FtResultText;
};

D2xxState& State() {
    static D2xxState state;
    return state;
}

// Text up to the first zero byte, never past the buffer even when the library filled it.
template <std::size_t N>
D2xxStatus ReadText(uint32_t index, uint32_t flags) {
    D2xxState& s = State();
    if (s.FtListDevices == nullptr)
        return D2xxMissing;
    std::array<char, N> buffer{};
    // The index travels in the pointer argument, as the library's by-index shape expects.
    void* indexArgument = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
    const uint32_t status = s.FtListDevices(indexArgument, buffer.data(), FtListByIndex | flags);
    // A failed read keeps the previous text, so check the status before using FtResultText.
    if (status == 0)
        s.FtResultText.assign(buffer.data(), strnlen(buffer.data(), N));
    // Widening the unsigned status keeps it apart from D2xxMissing: 0xFFFFFFFF becomes 4294967295,
    // not -1.
    return status;
}

}  // namespace

bool LoadD2xxLibrary(const std::string& path) {
    UnloadD2xxLibrary();
    D2xxState& s = State();
    s.FtdiLibrary = VendorLibrary::Open(path);
    s.FtListDevices = s.FtdiLibrary ? s.FtdiLibrary->ListDevices() : nullptr;
    return s.FtListDevices != nullptr;
}

void UnloadD2xxLibrary() {
    D2xxState& s = State();
    // Cleared before the library goes, so the pointer never refers to unloaded code. The count and
    // last text survive.
    s.FtListDevices = nullptr;
    s.FtdiLibrary.reset();
}

bool D2xxLibraryLoaded() {
    return State().FtListDevices != nullptr;
}

D2xxStatus D2xxCountDevices() {
    D2xxState& s = State();
    if (s.FtListDevices == nullptr)
        return D2xxMissing;
    return s.FtListDevices(&s.FtDeviceCount, nullptr, FtListNumberOnly);
}

D2xxStatus D2xxSerialByIndex(uint32_t index) {
    return ReadText<FtSerialBufferSize>(index, FtOpenBySerialNumber);
}

D2xxStatus D2xxDescriptionByIndex(uint32_t index) {
    return ReadText<FtDescriptionBufferSize>(index, FtOpenByDescription);
}

uint32_t FtDeviceCount() {
    return State().FtDeviceCount;
}
const std::string& FtResultText() {
    return State().FtResultText;
}

}  // namespace dln7w
