#pragma once
// Access to the USB-serial vendor library's device list (FT_ListDevices), held for the
// program's lifetime.
//
// Thread safety: owner thread only. The library is loaded before the window exists and
// released after it is gone; the reads below keep module-wide state (FtDeviceCount,
// FtResultText) between calls.

#include <cstdint>
#include <string>

#include "platform/VendorLibrary.h"

namespace dln7w {

// Status of a call; 0 is the library's success, D2xxMissing means no library or export.
using D2xxStatus = int64_t;
inline constexpr D2xxStatus D2xxMissing = -1;

inline constexpr uint32_t FtListNumberOnly = 0x80000000;
inline constexpr uint32_t FtListByIndex = 0x40000000;
inline constexpr uint32_t FtOpenBySerialNumber = 1;
inline constexpr uint32_t FtOpenByDescription = 2;
inline constexpr std::size_t FtSerialBufferSize = 16;
inline constexpr std::size_t FtDescriptionBufferSize = 64;

// Program start: loads the library (the installed one, or `path` for tests); true when
// FT_ListDevices was found. A library loaded before is released first.
bool LoadD2xxLibrary(const std::string& path = D2xxLibraryName);
// Program end: releases the library if loaded.
void UnloadD2xxLibrary();
bool D2xxLibraryLoaded();

// Loads the library on construction and releases it on destruction: one in main().
class D2xxLibraryScope {
  public:
    explicit D2xxLibraryScope(const std::string& path = D2xxLibraryName) { LoadD2xxLibrary(path); }
    ~D2xxLibraryScope() { UnloadD2xxLibrary(); }
    D2xxLibraryScope(const D2xxLibraryScope&) = delete;
    D2xxLibraryScope& operator=(const D2xxLibraryScope&) = delete;
};

// FT_ListDevices(&FtDeviceCount, none, FT_LIST_NUMBER_ONLY).
D2xxStatus D2xxCountDevices();
// FT_ListDevices(index, 16-byte buffer, by index | serial number); on 0, FtResultText is set.
D2xxStatus D2xxSerialByIndex(uint32_t index);
// FT_ListDevices(index, 64-byte buffer, by index | description); on 0, FtResultText is set.
D2xxStatus D2xxDescriptionByIndex(uint32_t index);

// The count filled by the last D2xxCountDevices.
uint32_t FtDeviceCount();
// The last serial number or description read: 8-bit text as the library gave it.
const std::string& FtResultText();

}  // namespace dln7w
