#include "platform/Desktop.h"

#include <windows.h>

#include <vector>

namespace dln7w {

bool HasGraphicalDisplay() {
    return true;  // every interactive session has a desktop
}

std::vector<std::string> DesktopOpenCommand(const std::string& /*path*/) {
    return {};  // the shell opens a file and says at once whether it could
}

void KeepLargeBlocksOutOfTheHeap() {
    // The Windows heap already serves very large blocks from the system directly and gives
    // them back when they are freed.
}

std::string ProgramFileVersion(const char* builtIn) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return builtIn;
        if (n < path.size())
            break;
        path.resize(path.size() * 2);
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
    if (size == 0)
        return builtIn;
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(path.data(), 0, size, info.data()))
        return builtIn;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return builtIn;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (fixed->dwSignature != VS_FFI_SIGNATURE)
        return builtIn;
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace dln7w
