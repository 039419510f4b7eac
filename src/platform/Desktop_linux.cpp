#include "platform/Desktop.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace dln7w {

bool HasGraphicalDisplay() {
    constexpr std::array<const char*, 3> Names = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    return std::any_of(Names.begin(), Names.end(), [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    });
}

std::string ProgramFileVersion(const char* builtIn) {
    return builtIn;  // ELF programs carry no version record of their own
}

std::vector<std::string> InterfaceFontFamilies() {
    return {};  // fontconfig gives the desktop's own sans-serif face
}

std::vector<FormFace> FormFontFaces() {
    // Liberation Sans is metric-compatible with Arial and close to Tahoma's widths; fontconfig's
    // usual substitute is too wide for the fixed sizes.
    return {{"Tahoma"}, {"Liberation Sans"}};
}

void KeepLargeBlocksOutOfTheHeap() {
    // glibc raises its mapping threshold to the size of each mapped block freed, up to 32 MiB,
    // so after the view's first compaction its text is carved from the heap. Setting the
    // threshold keeps it at glibc's initial value for good.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace dln7w
