#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/JournalFolder.h"
#include "platform/UniqueFd.h"

namespace dln7w {

const int QuotaExceededErrno = EDQUOT;

namespace {

constexpr const char* FolderName = "dln7w-console";

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    // A relative value is ignored, as the base-directory convention asks.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return "/";
}

bool Fail(FileError& error, const std::string& path, int code) {
    error.Errno = code;
    error.Path = path;
    return false;
}

// mkdir -p for the parents of `path`, each new one private; existing ones are left as they are.
void MakeParents(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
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

struct JournalFolder::Handles {
    UniqueFd dir;
    UniqueFd file;
};

std::string DefaultJournalFolder() {
    std::string state = AbsoluteEnv("XDG_STATE_HOME");
    if (state.empty())
        state = HomeFolder() + "/.local/state";
    return state + "/" + FolderName;
}

JournalFolder::JournalFolder() : handles_(std::make_unique<Handles>()) {
    // A file-size limit must make the write fail (EFBIG), not end the program.
    static const bool ignored = [] { return signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
    (void)ignored;
}
JournalFolder::~JournalFolder() = default;

bool JournalFolder::IsOpen() const {
    return handles_->dir.Valid();
}

bool JournalFolder::HasFile() const {
    return handles_->file.Valid();
}

bool JournalFolder::Open(const std::string& path, FileError& error) {
    CloseFile();
    handles_->dir.Reset();
    path_ = path;
    MakeParents(path);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Fail(error, path, errno);
    // O_NOFOLLOW: a link planted in place of the folder is refused, not followed.
    UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid())
        return Fail(error, path, errno == ELOOP ? ENOTDIR : errno);
    struct stat st {};
    if (fstat(dir.Get(), &st) != 0)
        return Fail(error, path, errno);
    if (st.st_uid != geteuid())
        return Fail(error, path, EPERM);
    if ((st.st_mode & 07777) != 0700 && fchmod(dir.Get(), 0700) != 0)
        return Fail(error, path, errno);
    handles_->dir = std::move(dir);
    return true;
}

bool JournalFolder::CreateFile(const std::string& name, FileError& error) {
    CloseFile();
    const std::string path = path_ + "/" + name;
    if (!IsOpen())
        return Fail(error, path, EBADF);
    UniqueFd file(openat(handles_->dir.Get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600));
    if (!file.Valid())
        return Fail(error, path, errno);
    // Other consoles' clean-ups skip a file whose lock is held.
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return Fail(error, path, errno);
    handles_->file = std::move(file);
    fileName_ = name;
    fileSize_ = 0;
    return true;
}

bool JournalFolder::Append(std::string_view bytes, FileError& error) {
    const std::string path = path_ + "/" + fileName_;
    if (!HasFile())
        return Fail(error, path, EBADF);
    if (WriteAll(handles_->file.Get(), bytes.data(), bytes.size())) {
        fileSize_ += bytes.size();
        return true;
    }
    const int reason = errno;
    // Cut back what part of the block went in; a failing cut is not made worse by telling it.
    [[maybe_unused]] const int cut = ftruncate(handles_->file.Get(), static_cast<off_t>(fileSize_));
    return Fail(error, path, reason);
}

void JournalFolder::CloseFile() {
    handles_->file.Reset();
    fileName_.clear();
    fileSize_ = 0;
}

std::vector<JournalFolder::Entry> JournalFolder::Files() const {
    std::vector<Entry> entries;
    if (!IsOpen())
        return entries;
    // A descriptor of our own for the listing: once fdopendir takes it, closedir closes it.
    UniqueFd listing(openat(handles_->dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.Valid())
        return entries;
    DIR* dir = fdopendir(listing.Get());
    if (dir == nullptr)
        return entries;
    listing.Release();
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        if (fstatat(handles_->dir.Get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            entries.push_back({e->d_name, static_cast<uint64_t>(st.st_size)});
        }
    }
    closedir(dir);
    return entries;
}

bool JournalFolder::RemoveUnused(const std::string& name) {
    if (!IsOpen())
        return false;
    const UniqueFd file(
        openat(handles_->dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.Valid() || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;  // another console (or this one) is writing it
    return unlinkat(handles_->dir.Get(), name.c_str(), 0) == 0;
}

bool JournalFolder::CopyTo(const std::vector<std::string>& names, const std::string& target,
                           FileError& error) const {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string temp = folder + ".dln7w-journal-XXXXXX";
    UniqueFd out(mkstemp(temp.data()));
    if (!out.Valid())
        return Fail(error, target, errno);
    const mode_t mask = umask(0);
    umask(mask);
    // The permissions of any new file of the user; refused, the copy stays private (0600).
    fchmod(out.Get(), 0666 & ~mask);
    auto failed = [&](int reason) {
        unlink(temp.c_str());
        return Fail(error, target, reason);
    };
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (const std::string& name : names) {
        const UniqueFd in(
            openat(handles_->dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.Valid())
            return failed(errno);
        for (;;) {
            const ssize_t n = read(in.Get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failed(errno);
            if (n == 0)
                break;
            if (!WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n)))
                return failed(errno);
        }
    }
    if (fsync(out.Get()) != 0 || rename(temp.c_str(), target.c_str()) != 0)
        return failed(errno);
    return true;
}

}  // namespace dln7w
