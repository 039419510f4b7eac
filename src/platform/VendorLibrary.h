#pragma once
// The USB-serial adapter vendor's device library (libftd2xx.so, ftd2xx.dll), loaded at run time
// when it is installed.
//
// Only its FT_ListDevices export is used. The type is declared here from its documented
// calling shape (plain C, status 0 on success); no vendor header is copied.
//
// Thread safety: an open library may be used from any thread; opening and releasing it are
// done by its single owner.

#include <cstdint>
#include <memory>
#include <string>

namespace dln7w {

using FtListDevicesFunction = uint32_t (*)(void* arg1, void* arg2, uint32_t flags);

// The installed library's name as the system's loader looks it up.
extern const char* const VendorLibraryName;

// Holds the library open; releasing the object unloads it.
class VendorLibrary {
  public:
    // Loads the library and resolves FT_ListDevices, all or nothing: nullptr (with a reason in
    // `error`) when the library is missing or lacks the export.
    static std::unique_ptr<VendorLibrary> Open(const std::string& path,
                                               std::string* error = nullptr);

    class Key {  // only Open constructs
        friend class VendorLibrary;
        Key() = default;
    };
    VendorLibrary(Key, void* handle, FtListDevicesFunction listDevices)
        : handle_(handle), listDevices_(listDevices) {}
    ~VendorLibrary();
    VendorLibrary(const VendorLibrary&) = delete;
    VendorLibrary& operator=(const VendorLibrary&) = delete;

    FtListDevicesFunction ListDevices() const { return listDevices_; }

  private:
    void* handle_;
    FtListDevicesFunction listDevices_;
};

}  // namespace dln7w
