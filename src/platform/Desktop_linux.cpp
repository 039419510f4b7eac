#include "platform/Desktop.h"

#include <malloc.h>

#include <cstdlib>

namespace dln7w {

bool HasGraphicalDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

std::string ProgramFileVersion(const char* builtIn) {
    return builtIn;  // ELF programs carry no version record of their own
}

void KeepLargeBlocksOutOfTheHeap() {
    // glibc raises its mapping threshold to the size of each mapped block freed, up to 32 MiB,
    // so after the view's first compaction its text is carved from the heap. Setting the
    // threshold keeps it at glibc's initial value for good.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace dln7w
