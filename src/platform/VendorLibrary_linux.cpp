/*
 * Loads a shared library at run time, looks up the one function needed from it and ties the
 * library's lifetime to the returned object, whose destructor unloads it.
 */
#include "platform/VendorLibrary.h"

#include <dlfcn.h>

namespace dln7w {

const char* const VendorLibraryName = "libftd2xx.so";

std::unique_ptr<VendorLibrary> VendorLibrary::Open(const std::string& path, std::string* error) {
    // RTLD_NOW resolves the library's undefined symbols here, so one that cannot be satisfied
    // fails this call and not a later use of the function.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error)
            *error = dlerror();
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(handle, "FT_ListDevices");
    if (symbol == nullptr) {
        if (error)
            *error = path + ": FT_ListDevices not found";
        dlclose(handle);
        return nullptr;
    }
    // POSIX guarantees that a data pointer from dlsym converts to the function's type.
    const auto function = reinterpret_cast<FtListDevicesFunction>(symbol);
    return std::make_unique<VendorLibrary>(Key{}, handle, function);
}

VendorLibrary::~VendorLibrary() {
    dlclose(handle_);
}

}  // namespace dln7w
