#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/JournalFolder.h"
#include "platform/UniqueFd.h"

namespace dln7w {

// Append passes errno on unchanged, so a write refused for quota reaches the caller as this value.
const int QuotaExceededErrno = EDQUOT;

namespace {

constexpr const char* FolderName = "dln7w-console";

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    // A relative value is ignored, as the base-directory convention asks.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// HOME wins when it is absolute; otherwise the password database is asked about the effective
// user, the same id Open later demands as the folder's owner.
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
    // The search starts at 1 to skip the root slash. For "/a/b/c" it makes "/a" and "/a/b" and
    // leaves the last part to Open. Failures are not looked at here: a parent still missing makes
    // the mkdir in Open fail.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
}

// The bytes that went in before a write failed (errno says why), or all of them.
std::size_t WriteSome(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    // One write may take only part of the data. If 4 of 10 bytes go in, the next round offers the
    // other 6, and an error there returns 4 with errno still set for the caller.
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    return WriteSome(fd, data, size) == size;
}

// The user's base folders, under which every component of a path is the console's own.
std::vector<std::string> BaseFolders() {
    std::string state = AbsoluteEnv("XDG_STATE_HOME");
    if (state.empty())
        state = HomeFolder() + "/.local/state";
    std::string data = AbsoluteEnv("XDG_DATA_HOME");
    if (data.empty())
        data = HomeFolder() + "/.local/share";
    return {state, data};
}

// Where the user's own setup of `path` ends: the longest base folder it lies under, else its
// parent. Links up to there are the user's to make; below there, none is followed.
std::size_t OwnPartStart(const std::string& path) {
    std::size_t own = std::string::npos;
    for (std::string base : BaseFolders()) {
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        if (path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 &&
            path[base.size()] == '/')
            own = own == std::string::npos ? base.size() + 1 : std::max(own, base.size() + 1);
    }
    if (own != std::string::npos)
        return own;
    const std::size_t slash = path.rfind('/', path.size() > 1 ? path.size() - 2 : 0);
    return slash == std::string::npos ? 0 : slash + 1;
}

// The folder `name` in `parent`, made private when missing; a link there, or a folder of
// another user, is refused.
UniqueFd OpenOwnFolder(int parent, const std::string& name, int& reason) {
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = errno;
        return UniqueFd();
    }
    UniqueFd dir(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir.Valid())
        reason = errno == ELOOP ? ENOTDIR : errno;
    else if (fstat(dir.Get(), &st) != 0)
        reason = errno;
    else if (st.st_uid != geteuid())
        reason = EPERM;
    else
        return dir;
    return UniqueFd();
}

// Inode numbers are unique only within one file system, so the device must match too.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// A valid `file` implies a valid `dir`: Open and LetGoOfMoved close the file before they drop the
// folder. CloseFile leaves `held` alone, which is how a lock can outlast its file's use.
struct JournalFolder::Handles {
    UniqueFd dir;
    UniqueFd file;
    UniqueFd held;  // keeps a closed file's lock (HoldFile)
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
    const std::size_t own = OwnPartStart(path);
    const std::string base = own == 0 ? std::string(".") : path.substr(0, own);
    MakeParents(base + "x");
    UniqueFd dir(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid())
        return Fail(error, path, errno);
    // Component by component: a link planted at any of the console's own folders (or in place
    // of one it is about to make) is refused, not followed.
    std::size_t at = own;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        if (end > at) {
            int reason = 0;
            dir = OpenOwnFolder(dir.Get(), path.substr(at, end - at), reason);
            if (!dir.Valid())
                return Fail(error, path.substr(0, end), reason);
        }
        at = end + 1;
    }
    struct stat st {};
    if (fstat(dir.Get(), &st) != 0)
        return Fail(error, path, errno);
    if ((st.st_mode & 07777) != 0700 && fchmod(dir.Get(), 0700) != 0)
        return Fail(error, path, errno);
    handles_->dir = std::move(dir);
    return true;
}

bool JournalFolder::CreateNewFile(const std::string& name, FileError& error) {
    CloseFile();
    const std::string path = path_ + "/" + name;
    if (!IsOpen())
        return Fail(error, path, EBADF);
    // O_EXCL refuses an existing name, which is why fileSize_ can start at 0. O_APPEND puts each
    // write at the current end, so Append needs no seek after it cuts the file back.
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

// Returns how many bytes stay in the file, which on failure is a run of whole lines. The caller
// can tell from a count below bytes.size() that `error` was set.
std::size_t JournalFolder::Append(std::string_view bytes, FileError& error) {
    const std::string path = path_ + "/" + fileName_;
    if (!HasFile()) {
        Fail(error, path, EBADF);
        return 0;
    }
    const int fd = handles_->file.Get();
    const std::size_t wrote = WriteSome(fd, bytes.data(), bytes.size());
    if (wrote == bytes.size()) {
        fileSize_ += wrote;
        return wrote;
    }
    // Saved at once, because ftruncate below may overwrite errno.
    const int reason = errno;
    Fail(error, path, reason);
    // A full disk takes what fits: the whole lines stay, the start of the next one goes.
    const std::size_t end = wrote == 0 ? std::string_view::npos : bytes.rfind('\n', wrote - 1);
    // With fileSize_ 100 and "ab\ncd\n" of which 4 bytes went in, the last newline is at 2, so
    // kept is 3, the file is cut to 103 and 3 is returned. With no newline among the written
    // bytes, kept is 0 and all of them are cut off.
    const std::size_t kept = end == std::string_view::npos ? 0 : end + 1;
    if (kept < wrote && ftruncate(fd, static_cast<off_t>(fileSize_ + kept)) != 0) {
        CloseFile();  // the next line must not be glued to the torn one
        return kept;
    }
    fileSize_ += kept;
    return kept;
}

void JournalFolder::CloseFile() {
    handles_->file.Reset();
    fileName_.clear();
    fileSize_ = 0;
}

void JournalFolder::RemoveEmptyFile() {
    struct stat held {};
    struct stat named {};
    // Only the very file this object made, and only while it is empty.
    if (HasFile() && fileSize_ == 0 && fstat(handles_->file.Get(), &held) == 0 &&
        held.st_size == 0 &&
        fstatat(handles_->dir.Get(), fileName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(held, named)) {
        // Must come before CloseFile, which clears the name and closes the descriptor compared
        // above.
        unlinkat(handles_->dir.Get(), fileName_.c_str(), 0);
    }
    CloseFile();
}

// The duplicate shares the open file description, and an flock belongs to that description, so the
// lock lasts until both descriptors are closed. There is one slot: holding another file replaces
// the earlier one.
void JournalFolder::HoldFile() {
    if (HasFile())
        handles_->held.Reset(fcntl(handles_->file.Get(), F_DUPFD_CLOEXEC, 0));
}

// Linux lets an open file or folder be renamed or deleted, and writes would then go on into
// something no longer found by its name. Each name is compared with its descriptor, and whatever
// no longer matches is closed; losing the folder closes the file too.
void JournalFolder::LetGoOfMoved() {
    if (!IsOpen())
        return;
    struct stat held {};
    struct stat named {};
    if (fstat(handles_->dir.Get(), &held) != 0 || lstat(path_.c_str(), &named) != 0 ||
        !SameFile(held, named)) {
        CloseFile();
        handles_->dir.Reset();
        return;
    }
    if (HasFile() &&
        (fstat(handles_->file.Get(), &held) != 0 ||
         fstatat(handles_->dir.Get(), fileName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
         !SameFile(held, named))) {
        CloseFile();
    }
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
    // Only after fdopendir succeeded: before that, `listing` must still close the descriptor
    // itself.
    listing.Release();
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        // Links are judged as links, so they are left out along with folders, "." and "..". An
        // entry deleted since readdir fails here and is skipped.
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
    // O_NONBLOCK keeps the open from waiting on a FIFO of that name. This open has its own file
    // description, so its flock conflicts even with a lock this process holds.
    const UniqueFd file(
        openat(handles_->dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.Valid() || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;  // another console (or this one) is writing it
    return unlinkat(handles_->dir.Get(), name.c_str(), 0) == 0;
}

// Joins the files in the order of `names` into a temporary file, then renames it over `target`, so
// a failure before the rename leaves an existing target as it was. Errors carry the target's path
// even when a source could not be read.
bool JournalFolder::CopyTo(const std::vector<std::string>& names, const std::string& target,
                           FileError& error) const {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    // Made beside the target because rename cannot cross file systems. mkstemp writes the final
    // name over the X's, and unlink and rename use it below.
    std::string temp = folder + ".dln7w-journal-XXXXXX";
    UniqueFd out(mkstemp(temp.data()));
    if (!out.Valid())
        return Fail(error, target, errno);
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives the
    // copy 0644.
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
    // The data is flushed before the rename, so the target's name is not given to contents still
    // waiting to be written.
    if (fsync(out.Get()) != 0 || rename(temp.c_str(), target.c_str()) != 0)
        return failed(errno);
    return true;
}

bool JournalFolder::ReadWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                                  FileError& error) const {
    const std::string path = path_ + "/" + name;
    if (!IsOpen())
        return Fail(error, path, EBADF);
    const UniqueFd in(
        openat(handles_->dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!in.Valid() || fstat(in.Get(), &st) != 0)
        return Fail(error, path, errno == ELOOP ? ENOENT : errno);
    if (!S_ISREG(st.st_mode))
        return Fail(error, path, ENOENT);
    if (static_cast<uint64_t>(st.st_size) > limit)
        return Fail(error, path, EFBIG);
    bytes.clear();
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (;;) {
        const ssize_t n = read(in.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(error, path, errno);
        if (n == 0)
            return true;
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            return Fail(error, path, EFBIG);  // it grew while being read
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

bool JournalFolder::RenameFile(const std::string& from, const std::string& to, FileError& error) {
    if (!IsOpen())
        return Fail(error, path_ + "/" + to, EBADF);
    if (renameat(handles_->dir.Get(), from.c_str(), handles_->dir.Get(), to.c_str()) != 0)
        return Fail(error, path_ + "/" + to, errno);
    return true;
}

}  // namespace dln7w
