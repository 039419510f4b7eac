/*
 * Finds the user's data and settings folders and login name on Linux, and replaces a whole file in
 * one step. The folder lookups take an absolute path from the environment first, then build on the
 * home folder, which itself falls back to the password database. The write goes to a temporary
 * file beside the target, is flushed to disk and only then renamed over the target; when writing,
 * flushing or renaming fails, the temporary file is unlinked.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/ReportFolder.h"
#include "platform/UniqueFd.h"

namespace dln7w {
namespace {

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    // A relative value is ignored, as the base-directory convention asks.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// The user's entry in the password database, read into `buffer`.
const passwd* OwnEntry(passwd& entry, std::vector<char>& buffer) {
    passwd* result = nullptr;
    buffer.resize(16384);
    // A user without an entry is no error to this call: it returns 0 and leaves `result` null. The
    // strings of a found entry lie in `buffer`, so callers copy them while it lives.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0)
        return nullptr;
    return result;
}

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty())
        return home;
    passwd entry{};
    std::vector<char> buffer;
    const passwd* own = OwnEntry(entry, buffer);
    return own != nullptr && own->pw_dir != nullptr ? std::string(own->pw_dir) : "/";
}

bool Fail(FileError& error, const std::string& path, int code) {
    error.Errno = code;
    error.Path = path;
    return false;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than offered: 4 taken of 10 leaves 6 for the next round.
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string DefaultReportFolder() {
    std::string data = AbsoluteEnv("XDG_DATA_HOME");
    if (data.empty())
        data = HomeFolder() + "/.local/share";
    return data + "/dln7w-console/reports";
}

std::string DefaultSettingsFolder() {
    std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (config.empty())
        config = HomeFolder() + "/.config";
    return config + "/dln7w-console";
}

std::string LoginName() {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* own = OwnEntry(entry, buffer);
    return own != nullptr && own->pw_name != nullptr ? std::string(own->pw_name) : std::string();
}

std::string ReportFolder::FilePath(const std::string& name) const {
    return Path() + "/" + name;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, FileError& error) {
    const std::size_t slash = path.rfind('/');
    // A rename cannot cross file systems, so the temporary file goes in the target's own folder:
    // "/a/b.csv" gives "/a/", a bare "b.csv" gives "./".
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::string temp = folder + ".dln7w-report-XXXXXX";
    // mkstemp creates exclusively: a link planted under the temporary name is never followed.
    UniqueFd out(mkstemp(temp.data()));
    if (!out.Valid())
        return Fail(error, path, errno);
    // The mask can only be read by setting it, so it is put back at once; 022 gives mode 0644
    // below.
    const mode_t mask = umask(0);
    umask(mask);
    // The permissions of any new file of the user; refused, the copy stays private (0600).
    fchmod(out.Get(), 0666 & ~mask);
    if (!WriteAll(out.Get(), bytes.data(), bytes.size()) || fsync(out.Get()) != 0 ||
        rename(temp.c_str(), path.c_str()) != 0) {
        // Kept first, because unlink may overwrite errno.
        const int reason = errno;
        unlink(temp.c_str());
        return Fail(error, path, reason);
    }
    return true;
}

}  // namespace dln7w
