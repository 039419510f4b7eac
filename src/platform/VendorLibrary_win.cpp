#include "platform/VendorLibrary.h"

#include <windows.h>

#include <cstring>

#include "platform/Support_win.h"

namespace dln7w {

const char* const VendorLibraryName = "ftd2xx.dll";

std::unique_ptr<VendorLibrary> VendorLibrary::Open(const std::string& path, std::string* error) {
    // The bare name is looked for beside the program and in the system folder only, never in
    // the current folder, where anyone could plant a DLL of that name. A path is loaded as is.
    const bool bare = path.find_first_of("/\\") == std::string::npos;
    const DWORD flags = bare ? LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                             : LOAD_WITH_ALTERED_SEARCH_PATH;
    HMODULE module = LoadLibraryExW(Widen(path).c_str(), nullptr, flags);
    if (module == nullptr) {
        if (error)
            *error = path + ": not loaded (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    const FARPROC symbol = GetProcAddress(module, "FT_ListDevices");
    if (symbol == nullptr) {
        if (error)
            *error = path + ": FT_ListDevices not found";
        FreeLibrary(module);
        return nullptr;
    }
    // On x64 there is one calling convention, so the declared type is the export's own.
    FtListDevicesFunction function = nullptr;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return std::make_unique<VendorLibrary>(Key{}, static_cast<void*>(module), function);
}

VendorLibrary::~VendorLibrary() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

}  // namespace dln7w
