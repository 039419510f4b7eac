#include "platform/Desktop.h"

#include <windows.h>

#include <vector>

#include "platform/Support_win.h"

namespace dln7w {

bool HasGraphicalDisplay() {
    return true;  // every interactive session has a desktop
}

std::vector<std::string> InterfaceFontFamilies() {
    std::vector<std::string> families;
    // The face message boxes and dialogs use: Segoe UI on Windows 10 and 11.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        families.push_back(Narrow(metrics.lfMessageFont.lfFaceName));
    for (const char* face : {"Segoe UI", "Tahoma", "Liberation Sans", "DejaVu Sans", "Arial"})
        families.emplace_back(face);
    return families;
}

std::vector<FormFace> FormFontFaces() {
    // 8 pt is drawn a whole 11 px here, where Arial's widths (and Liberation Sans's, the same)
    // are two pixels too many for the forms' narrowest button; drawn a little narrower, they fit
    // and stay even (the narrow cuts of these faces come out uneven at this size).
    constexpr int Fitting = 94;
    return {{"Tahoma"}, {"Liberation Sans", Fitting}, {"Arial", Fitting}};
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
