/*
 * Finds the user's folders and login name on Windows, and replaces a whole file in one step.
 * Reports go under the journal's default folder, settings under the roaming application data. The
 * write fills a new file made beside the target, flushes and closes it, then moves it over the
 * target; a failure on the way deletes the new file and hands back the system's reason.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/ReportFolder.h"
#include "platform/Support_win.h"

namespace dln7w {
namespace {

bool Fail(FileError& error, const std::string& path, int code) {
    error.Errno = code;
    error.Path = path;
    return false;
}

bool WriteAll(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile counts in 32 bits, so a larger size is cut into pieces of at most 1 GiB: 2.5
        // GiB goes out as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD n = 0;
        // A call that succeeds but moves nothing also ends the loop, which would otherwise never
        // finish.
        if (!WriteFile(file, data, chunk, &n, nullptr) || n == 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

std::string DefaultReportFolder() {
    // Beside the journal, in the user's local application data.
    return DefaultJournalFolder() + "\\reports";
}

std::string DefaultSettingsFolder() {
    // The environment first, so that tests can point it at a scratch folder.
    const char* value = std::getenv("APPDATA");
    std::string base;
    // Only a value with a drive, such as "C:\Data", is taken; an empty one or a network path leads
    // to the system's own lookup.
    if (value != nullptr && value[0] != '\0' && value[1] == ':') {
        base = value;
    } else {
        PWSTR known = nullptr;
        if (SUCCEEDED(
                SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known)))
            base = Narrow(known);
        // The caller must free this whether or not the lookup succeeded; null is accepted.
        CoTaskMemFree(known);
    }
    return (base.empty() ? std::string(".") : base) + "\\dln7w-console";
}

std::string LoginName() {
    wchar_t name[257] = {};
    DWORD size = static_cast<DWORD>(std::size(name));
    return GetUserNameW(name, &size) ? Narrow(name) : std::string();
}

std::string ReportFolder::FilePath(const std::string& name) const {
    return Path() + "\\" + name;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, FileError& error) {
    std::string temp;
    UniqueHandle out = CreateFileBeside(path, "report", temp);
    if (!out.Valid())
        return Fail(error, path, FileErrno(GetLastError()));
    if (!WriteAll(out.Get(), bytes.data(), bytes.size()) || !FlushFileBuffers(out.Get())) {
        // The reason is read before closing and deleting, since either may change the last error.
        const int reason = FileErrno(GetLastError());
        out.Reset();
        DeleteFileW(Widen(temp).c_str());
        return Fail(error, path, reason);
    }
    // Closed before the move, so that this program's own handle cannot stand in its way.
    out.Reset();
    if (!MoveFileExW(Widen(temp).c_str(), Widen(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int reason = FileErrno(GetLastError());
        DeleteFileW(Widen(temp).c_str());
        return Fail(error, path, reason);
    }
    return true;
}

}  // namespace dln7w
