#include "panel/VirtualPort.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/PortNames_linux.h"

namespace dln7w::panel {

namespace {

// A console checking a slot holds a shared lock on its lock file for a few microseconds;
// an exclusive lock is tried this often, a millisecond apart, before the slot counts as taken.
constexpr int LockAttempts = 50;

std::string SystemError(const std::string& what, int code = errno) {
    return what + ": " + std::strerror(code);
}

std::string NotPrivate(const std::string& folder) {
    return folder + ": not a private folder of this user";
}

std::string ReadLinkAt(int folder, const std::string& name) {
    std::array<char, 4096> target{};
    const ssize_t n = readlinkat(folder, name.c_str(), target.data(), target.size() - 1);
    return n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : std::string();
}

bool LockExclusive(int fd) {
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

bool IsOwnRegularFile(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

bool IsPrivateFolder(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool SameFile(int fd, int folder, const std::string& name) {
    struct stat mine {};
    struct stat there {};
    return fstat(fd, &mine) == 0 &&
           fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// Writes which terminal the lock vouches for: the console opens nothing else behind the link.
bool RecordPty(int lock, int slave) {
    struct stat pty {};
    if (fstat(slave, &pty) != 0)
        return false;
    const std::string record = FormatVirtualPortLock(
        {static_cast<uint64_t>(pty.st_rdev), static_cast<uint64_t>(pty.st_dev)});
    return pwrite(lock, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size());
}

// Removes a dead panel's lock file. One that a process still holds belongs to a panel that
// is starting or ending: false, the slot is not free.
bool RemoveStaleLock(int folder, const std::string& lockName) {
    const UniqueFd old(
        openat(folder, lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (old.Valid() && IsOwnRegularFile(old.Get()) && !LockExclusive(old.Get()))
        return false;
    // Locked by us now, or no lock file at all (a planted link, say): either way it goes.
    return unlinkat(folder, lockName.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace

bool VirtualPort::Open(std::string& error) {
    Close();
    if (!OpenPty(error) || !OpenFolder(error) || !Register(error)) {
        Close();
        return false;
    }
    return true;
}

bool VirtualPort::OpenPty(std::string& error) {
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B19200);
    cfsetospeed(&raw, B19200);
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        error = SystemError("openpty");
        return false;
    }
    master_.Reset(master);
    slave_.Reset(slave);
    // The loop must never block on the master, and neither end may leak into a child.
    const int flags = fcntl(master, F_GETFL);
    if (fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || fcntl(slave, F_SETFD, FD_CLOEXEC) != 0 ||
        flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = SystemError("fcntl");
        return false;
    }
    std::array<char, 256> name{};
    if (ptsname_r(master, name.data(), name.size()) != 0) {
        error = SystemError("ptsname");
        return false;
    }
    slavePath_ = name.data();
    return true;
}

bool VirtualPort::OpenFolder(std::string& error) {
    folderPath_ = VirtualPortFolder();
    int reason = 0;
    if (EnsureVirtualPortFolder(&reason) != FolderTrust::Trusted) {
        error = reason != 0 ? SystemError(folderPath_, reason) : NotPrivate(folderPath_);
        return false;
    }
    folder_.Reset(open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_.Valid()) {
        error = SystemError(folderPath_);
        return false;
    }
    // Decided on what was opened, not on the path checked before.
    if (!IsPrivateFolder(folder_.Get())) {
        error = NotPrivate(folderPath_);
        return false;
    }
    return true;
}

bool VirtualPort::Register(std::string& error) {
    // Panels starting together must not take the same slot.
    if (flock(folder_.Get(), LOCK_EX) != 0) {
        error = SystemError(folderPath_);
        return false;
    }
    for (int com = FirstVirtualCom; com < FirstVirtualCom + VirtualPortCount; ++com) {
        const std::string node = *NodeNameForCom(com);
        if (TakeSlot(node)) {
            linkPath_ = folderPath_ + "/" + node;
            nodeName_ = node;
            comNumber_ = com;
            flock(folder_.Get(), LOCK_UN);
            return true;
        }
    }
    flock(folder_.Get(), LOCK_UN);
    error = "no free virtual port in " + folderPath_ + ": ttyV0..ttyV15 are all in use";
    return false;
}

bool VirtualPort::TakeSlot(const std::string& node) {
    if (IsLiveVirtualPort(folderPath_, node))
        return false;
    // An entry that is no link was not put there by a panel: not ours to replace.
    struct stat entry {};
    if (fstatat(folder_.Get(), node.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(entry.st_mode)) {
        return false;
    }
    const std::string lockName = node + ".lock";
    if (!RemoveStaleLock(folder_.Get(), lockName))
        return false;
    if (unlinkat(folder_.Get(), node.c_str(), 0) != 0 && errno != ENOENT)
        return false;
    // The lock first, then the link: a link never appears without its lock held.
    UniqueFd lock = CreateLock(lockName);
    if (!lock.Valid())
        return false;
    if (symlinkat(slavePath_.c_str(), folder_.Get(), node.c_str()) != 0) {
        unlinkat(folder_.Get(), lockName.c_str(), 0);
        return false;
    }
    lock_ = std::move(lock);
    return true;
}

UniqueFd VirtualPort::CreateLock(const std::string& lockName) const {
    UniqueFd lock(openat(folder_.Get(), lockName.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.Valid())
        return lock;
    if (!IsOwnRegularFile(lock.Get()) || !LockExclusive(lock.Get()) ||
        !RecordPty(lock.Get(), slave_.Get())) {
        unlinkat(folder_.Get(), lockName.c_str(), 0);
        return UniqueFd();
    }
    return lock;
}

void VirtualPort::Close() {
    if (folder_.Valid() && !nodeName_.empty()) {
        // No panel examines the slot while its link and lock file go.
        flock(folder_.Get(), LOCK_EX);
        if (ReadLinkAt(folder_.Get(), nodeName_) == slavePath_)
            unlinkat(folder_.Get(), nodeName_.c_str(), 0);
        const std::string lockName = nodeName_ + ".lock";
        if (lock_.Valid() && SameFile(lock_.Get(), folder_.Get(), lockName))
            unlinkat(folder_.Get(), lockName.c_str(), 0);
        lock_.Reset();
        flock(folder_.Get(), LOCK_UN);
    }
    lock_.Reset();
    folder_.Reset();
    folderPath_.clear();
    linkPath_.clear();
    nodeName_.clear();
    comNumber_ = 0;
    slave_.Reset();
    master_.Reset();
    slavePath_.clear();
}

void VirtualPort::ReleaseExclusive() const {
    if (slave_.Valid())
        ioctl(slave_.Get(), TIOCNXCL);  // fails only when the flag was not set: nothing to clear
}

void VirtualPort::DropInput() const {
    if (slave_.Valid())
        tcflush(slave_.Get(), TCIFLUSH);  // refused, the old echoes stay queued: harmless
}

}  // namespace dln7w::panel
