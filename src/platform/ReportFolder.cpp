#include "platform/ReportFolder.h"

#include <cerrno>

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

bool ReportFolder::Replace(const std::string& name, std::string_view bytes, FileError& error) {
    // A name of its own for the new file, so that two writers never share one.
    static unsigned counter = 0;
    for (int tries = 0; tries < 100; ++tries) {
        const std::string temp = "." + name + "." + std::to_string(++counter) + ".new";
        if (!WriteNew(temp, bytes, error)) {
            if (error.Errno == EEXIST)
                continue;
            return false;
        }
        if (folder_.RenameFile(temp, name, error))
            return true;
        folder_.RemoveUnused(temp);
        return false;
    }
    return false;
}

bool ReportFolder::Read(const std::string& name, std::size_t limit, std::string& bytes,
                        FileError& error) const {
    return folder_.ReadWholeFile(name, limit, bytes, error);
}

bool ReportFolder::Remove(const std::string& name) {
    return folder_.RemoveUnused(name);
}

}  // namespace dln7w
