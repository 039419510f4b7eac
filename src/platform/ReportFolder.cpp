#include "platform/ReportFolder.h"

namespace dln7w {

bool ReportFolder::Open(const std::string& path, FileError& error) {
    return folder_.Open(path, error);
}

bool ReportFolder::WriteNew(const std::string& name, std::string_view bytes, FileError& error) {
    if (!folder_.CreateNewFile(name, error))
        return false;
    // Whole lines may go in while the rest does not fit: only all of it counts.
    if (folder_.Append(bytes, error) == bytes.size()) {
        folder_.CloseFile();
        return true;
    }
    // A report cut short would read as a whole one.
    folder_.CloseFile();
    folder_.RemoveUnused(name);
    return false;
}

bool ReportFolder::Remove(const std::string& name) {
    return folder_.RemoveUnused(name);
}

}  // namespace dln7w
