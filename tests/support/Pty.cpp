/*
 * Gives tests pseudo-terminals in place of serial lines, scratch folders that vanish with their
 * objects, and counts of the process's open descriptors and threads. The test talks through the
 * master side of a PtyPair while the code under test opens the slave by its path.
 * TempVirtualFolder points XDG_RUNTIME_DIR at a private folder for as long as it lives. Register
 * makes a pair appear there as a numbered port, through a symlink and a lock file whose flock is
 * held by a descriptor in locks_. Unregister takes all of that back, whereas Abandon only lets go
 * of the lock.
 */
#include "support/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/PortNames_linux.h"

namespace dln7w::test {

namespace fs = std::filesystem;

PtyPair::PtyPair() {
    char name[256] = {};
    termios raw{};
    // Raw settings from the start: without them the terminal would echo bytes and translate line
    // ends, and binary frames would arrive changed.
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "openpty");
    }
    // With a non-blocking master a full or empty line gives EAGAIN, so Write and Read do their
    // waiting in poll.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    slavePath_ = name;
}

PtyPair::~PtyPair() {
    CloseSlave();
    CloseMaster();
}

void PtyPair::CloseSlave() {
    if (slave_ >= 0)
        close(slave_);
    // Marks the side as closed, so a test may close it early and the destructor will not close a
    // number that has since been reused.
    slave_ = -1;
}

void PtyPair::CloseMaster() {
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

void PtyPair::Write(const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The line is full until the other side reads; wait for room in steps of at most 100
            // ms, then try again. An interrupted write just goes round the loop.
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "write to pty master");
        }
    }
}

// Counts the bytes written to the master that no reader of the device has fetched yet. It asks
// through the pair's own slave descriptor, so it must come before CloseSlave.
std::size_t PtyPair::DeviceInputQueued() const {
    int queued = 0;
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &queued) != 0)
        throw std::system_error(errno, std::generic_category(), "FIONREAD on pty slave");
    return static_cast<std::size_t>(queued);
}

// Returns fewer than count bytes when the time runs out or the line ends, and does not throw for
// either.
std::vector<uint8_t> PtyPair::Read(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    uint8_t buf[65536];
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        // Never asks for more than is still missing, so later bytes stay queued for the next Read.
        // For a count of 70000 the first request is for 65536 bytes, and later ones shrink with
        // what has come.
        const ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return out;
}

std::vector<uint8_t> PtyPair::ReadFor(std::chrono::milliseconds timeout) {
    // -1 becomes the largest size_t, a count that is not reached, so only the time-out or the end
    // of the line stops the reading.
    return Read(static_cast<std::size_t>(-1), timeout);
}

void LinkTo(const std::string& link, const std::string& target) {
    std::error_code ec;
    // create_symlink fails on an existing name, so an old link goes first. remove deletes the link
    // and not its target, and a missing one is no error.
    fs::remove(link, ec);
    fs::create_symlink(target, link);
}

TempDir::TempDir() {
    std::string templ = (fs::temp_directory_path() / "dln7w-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so templ holds the real name afterwards.
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw for a file-system error, which a destructor
    // must not let out.
    fs::remove_all(path_, ec);
}

TempVirtualFolder::TempVirtualFolder() {
    std::string templ = (fs::temp_directory_path() / "dln7w-run-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    runtime_ = templ;
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
        previous_ = old;
        // Remembered apart from the value, because a variable set to "" must be restored and an
        // unset one removed.
        hadPrevious_ = true;
    }
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    fs::create_directory(Folder());
    // create_directory leaves the mode to the umask; this sets it to exactly 0700.
    fs::permissions(Folder(), fs::perms::owner_all, fs::perm_options::replace);
}

TempVirtualFolder::~TempVirtualFolder() {
    for (const auto& [index, fd] : locks_) close(fd);
    if (hadPrevious_) {
        setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ec;
    fs::remove_all(runtime_, ec);
}

int TempVirtualFolder::Register(const PtyPair& pty, int index) {
    // Frees the slot for a repeated registration: both O_EXCL and symlink fail when the name
    // already exists.
    Unregister(index);
    const std::string link = Folder() + "/ttyV" + std::to_string(index);
    const std::string lockPath = VirtualPortLockPath(Folder(), "ttyV" + std::to_string(index));
    struct stat slave {};
    if (stat(pty.SlavePath().c_str(), &slave) != 0)
        throw std::system_error(errno, std::generic_category(), pty.SlavePath());
    // The record names the slave by its device number and by the file system its node lies on.
    const std::string record = FormatVirtualPortLock(
        {static_cast<uint64_t>(slave.st_rdev), static_cast<uint64_t>(slave.st_dev)});
    // Under the folder lock, as a panel registers, so no panel examines the slot meanwhile;
    // closing the folder releases it. Nothing between open and close throws.
    const int folder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        throw std::system_error(errno, std::generic_category(), Folder());
    flock(folder, LOCK_EX);
    const int lock =
        open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The first failure is kept in error and skips the steps after it, so the folder is closed on
    // every path before anything is thrown. The link comes last, when the lock is already held and
    // its record written.
    int error = lock < 0 ? errno : 0;
    if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) != 0)
        error = errno;
    if (error == 0 && write(lock, record.data(), record.size()) != ssize_t(record.size()))
        error = errno != 0 ? errno : EIO;
    if (error == 0 && symlink(pty.SlavePath().c_str(), link.c_str()) != 0)
        error = errno;
    close(folder);
    if (error != 0) {
        if (lock >= 0)
            close(lock);
        throw std::system_error(error, std::generic_category(), "register " + link);
    }
    // The lock lasts as long as this descriptor stays open.
    locks_[index] = lock;
    // Port numbers start at 241: index 0 is ttyV0 and COM241, index 2 is ttyV2 and COM243.
    return 241 + index;
}

// Also fine for an index that was not registered: missing files are ignored and the map is
// searched first. The files go before the lock is released.
void TempVirtualFolder::Unregister(int index) {
    const std::string link = Folder() + "/ttyV" + std::to_string(index);
    std::error_code ec;
    fs::remove(link, ec);
    fs::remove(link + ".lock", ec);
    if (const auto it = locks_.find(index); it != locks_.end()) {
        close(it->second);
        locks_.erase(it);
    }
}

// Leaves the link and the lock file in place but unlocked, the state a process leaves behind when
// it ends without tidying up.
void TempVirtualFolder::Abandon(int index) {
    if (const auto it = locks_.find(index); it != locks_.end()) {
        close(it->second);
        locks_.erase(it);
    }
}

// A folder that cannot be opened counts as 0; "." and ".." are not counted.
static int CountEntries(const char* dir) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        ++n;
    }
    return n;
}

int OpenFdCount() {
    // The listing holds a descriptor of its own while it runs and counts it too, so compare two
    // results rather than rely on one.
    return CountEntries("/proc/self/fd");
}
int ThreadCount() {
    // Linux keeps one entry per thread here, the calling one included.
    return CountEntries("/proc/self/task");
}

}  // namespace dln7w::test
