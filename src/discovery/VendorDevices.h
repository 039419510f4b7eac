#pragma once
// The USB-serial adapters the vendor's device library reports (its FT_ListDevices call), for
// as long as the object holds the library.
//
// Thread safety: one thread at a time (the owner thread in the console). The queries keep
// their last answers (DeviceCount, ResultText) for the caller to read after the call.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/VendorLibrary.h"

namespace dln7w {

// Status of a query; 0 is the library's success, VendorLibraryMissing means no library.
using VendorStatus = int64_t;
inline constexpr VendorStatus VendorLibraryMissing = -1;

class VendorDevices {
  public:
    // Loads the library (the installed one, or `libraryPath` for tests); without it, or without
    // its FT_ListDevices export, every query answers VendorLibraryMissing.
    explicit VendorDevices(const std::string& libraryPath = VendorLibraryName);
    ~VendorDevices();
    VendorDevices(const VendorDevices&) = delete;
    VendorDevices& operator=(const VendorDevices&) = delete;

    bool Loaded() const { return library_ != nullptr; }

    // How many adapters are attached; on success DeviceCount holds the number.
    VendorStatus CountDevices() const;
    // The serial number (at most 16 bytes) of adapter `index`; on success in ResultText.
    VendorStatus SerialByIndex(uint32_t index) const;
    // The description (at most 64 bytes) of adapter `index`; on success in ResultText.
    VendorStatus DescriptionByIndex(uint32_t index) const;

    // The count filled by the last CountDevices.
    uint32_t DeviceCount() const { return deviceCount_; }
    // The last serial number or description read: 8-bit text as the library gave it.
    const std::string& ResultText() const { return resultText_; }

  private:
    VendorStatus ReadText(uint32_t index, uint32_t flags, std::size_t bufferSize) const;

    std::unique_ptr<VendorLibrary> library_;
    mutable uint32_t deviceCount_ = 0;
    mutable std::string resultText_;
};

}  // namespace dln7w
