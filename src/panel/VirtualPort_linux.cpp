#include "panel/VirtualPort.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/PortNames.h"

namespace dln7w::panel {

namespace {

// Unix98 pty slaves (/dev/pts/N) have majors 136..143.
constexpr unsigned FirstPtySlaveMajor = 136;
constexpr unsigned LastPtySlaveMajor = 143;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string ReadLink(const std::string& path) {
    std::array<char, 4096> target{};
    const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
    return n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

bool IsStaleLink(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    struct stat target {};
    if (stat(path.c_str(), &target) != 0)
        return true;
    if (!S_ISCHR(target.st_mode))
        return true;
    const unsigned m = major(target.st_rdev);
    return m < FirstPtySlaveMajor || m > LastPtySlaveMajor;
}

bool VirtualPort::Open(std::string& error) {
    Close();
    if (!OpenPty(error) || !Register(error)) {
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
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::array<char, 256> name{};
    if (ptsname_r(master, name.data(), name.size()) != 0) {
        error = SystemError("ptsname");
        return false;
    }
    slavePath_ = name.data();
    return true;
}

bool VirtualPort::Register(std::string& error) {
    if (!EnsureVirtualPortFolder(&error))
        return false;
    const std::string folder = VirtualPortFolder();
    // Two panels starting together must not take over the same stale link.
    const UniqueFd lock(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lock.Valid() || flock(lock.Get(), LOCK_EX) != 0) {
        error = SystemError(folder);
        return false;
    }
    for (int com = FirstVirtualCom; com < FirstVirtualCom + VirtualPortCount; ++com) {
        const std::string node = *NodeNameForCom(com);
        const std::string path = folder + "/" + node;
        if (IsStaleLink(path))
            unlink(path.c_str());
        if (symlink(slavePath_.c_str(), path.c_str()) == 0) {
            linkPath_ = path;
            nodeName_ = node;
            comNumber_ = com;
            return true;
        }
        if (errno != EEXIST) {
            error = SystemError(path);
            return false;
        }
    }
    error = "no free virtual port in " + folder + ": ttyV0..ttyV15 are all in use";
    return false;
}

void VirtualPort::Close() {
    if (!linkPath_.empty() && ReadLink(linkPath_) == slavePath_)
        unlink(linkPath_.c_str());
    linkPath_.clear();
    nodeName_.clear();
    comNumber_ = 0;
    slave_.Reset();
    master_.Reset();
    slavePath_.clear();
}

void VirtualPort::ReleaseExclusive() const {
    if (slave_.Valid())
        ioctl(slave_.Get(), TIOCNXCL);
}

void VirtualPort::DropInput() const {
    if (slave_.Valid())
        tcflush(slave_.Get(), TCIFLUSH);
}

}  // namespace dln7w::panel
