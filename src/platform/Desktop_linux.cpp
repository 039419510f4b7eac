#include "platform/Desktop.h"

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

}  // namespace dln7w
