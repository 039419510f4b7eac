#include "discovery/VendorDevices.h"

#include <cstring>
#include <vector>

namespace dln7w {

namespace {

// The call's flags, as the library documents them.
constexpr uint32_t ListNumberOnly = 0x80000000;
constexpr uint32_t ListByIndex = 0x40000000;
constexpr uint32_t OpenBySerialNumber = 1;
constexpr uint32_t OpenByDescription = 2;
constexpr std::size_t SerialBufferSize = 16;
constexpr std::size_t DescriptionBufferSize = 64;

}  // namespace

VendorDevices::VendorDevices(const std::string& libraryPath)
    : library_(VendorLibrary::Open(libraryPath)) {}

VendorDevices::~VendorDevices() = default;

VendorStatus VendorDevices::CountDevices() const {
    if (!library_)
        return VendorLibraryMissing;
    return library_->ListDevices()(&deviceCount_, nullptr, ListNumberOnly);
}

VendorStatus VendorDevices::SerialByIndex(uint32_t index) const {
    return ReadText(index, OpenBySerialNumber, SerialBufferSize);
}

VendorStatus VendorDevices::DescriptionByIndex(uint32_t index) const {
    return ReadText(index, OpenByDescription, DescriptionBufferSize);
}

// Text up to the first zero byte, never past the buffer even when the library filled it.
VendorStatus VendorDevices::ReadText(uint32_t index, uint32_t flags, std::size_t bufferSize) const {
    if (!library_)
        return VendorLibraryMissing;
    std::vector<char> buffer(bufferSize, '\0');
    // The index travels in the pointer argument, as the library's by-index shape expects.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    void* indexArgument = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
    const uint32_t status =
        library_->ListDevices()(indexArgument, buffer.data(), ListByIndex | flags);
    if (status == 0)
        resultText_.assign(buffer.data(), strnlen(buffer.data(), bufferSize));
    return status;
}

}  // namespace dln7w
