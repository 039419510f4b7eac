#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/Handles_linux.h"
#include "platform/PortNames_linux.h"

namespace dln7w {

namespace {

constexpr unsigned TtyMajor = 4;  // virtual consoles below minor 64, ttyS from 64
constexpr unsigned FirstSerialMinor = 64;
constexpr unsigned TtyAuxMajor = 5;  // /dev/tty, /dev/console, /dev/ptmx (minors 0..2)
constexpr unsigned LastTtyAuxMinor = 2;
// Unix98 pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned FirstPtySlaveMajor = 136;
constexpr unsigned LastPtySlaveMajor = 143;

DeviceError FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
        case ELOOP:
            return DeviceError::Absent;
        case EACCES:
        case EPERM:
            return DeviceError::NoPermission;
        case EBUSY:  // another opener set exclusive mode
            return DeviceError::InUse;
        default:
            return DeviceError::Failed;
    }
}

SerialDevice Fail(DeviceFailure& failure, DeviceError kind, int error = 0) {
    failure = {kind, error};
    return SerialDevice();
}

// The kernel console by its sysfs name, whatever link or node name led to it.
bool IsKernelConsoleDevice(dev_t device, const PortRoots& roots) {
    const std::string entry = roots.Sys + "/dev/char/" + std::to_string(major(device)) + ":" +
                              std::to_string(minor(device));
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(entry, ec);
    return !ec && IsSystemConsole(target.filename().string(), roots);
}

// Terminals that are never serial ports, and the console, are not even opened.
bool MustNotOpen(dev_t device, const PortRoots& roots) {
    const unsigned maj = major(device);
    const unsigned min = minor(device);
    if (maj == TtyMajor && min < FirstSerialMinor)
        return true;
    if (maj == TtyAuxMajor && min <= LastTtyAuxMinor)
        return true;
    return IsKernelConsoleDevice(device, roots);
}

bool IsOwnPtySlave(const struct stat& st) {
    const unsigned maj = major(st.st_rdev);
    return maj >= FirstPtySlaveMajor && maj <= LastPtySlaveMajor && st.st_uid == geteuid();
}

bool SameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// `node` is the very terminal the panel behind the virtual port `path` vouches for, and that
// panel still holds its lock. The link is not read again: it may have been swapped already.
bool Vouched(const std::string& path, const struct stat& node) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = path.substr(0, slash);
    if (!IsTrustedVirtualPortFolder(folder))
        return false;
    const auto vouched = VouchedVirtualPort(folder, std::string_view(path).substr(slash + 1));
    return vouched && vouched->Device == static_cast<uint64_t>(node.st_rdev) &&
           vouched->FileSystem == static_cast<uint64_t>(node.st_dev);
}

}  // namespace

SerialDevice::SerialDevice() = default;
SerialDevice::SerialDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SerialDevice::~SerialDevice() = default;
SerialDevice::SerialDevice(SerialDevice&& other) noexcept = default;
SerialDevice& SerialDevice::operator=(SerialDevice&& other) noexcept = default;

SerialDevice OpenSerialDevice(const std::string& path, NodeKind kind, const PortRoots& roots,
                              DeviceFailure& failure) {
    failure = {};
    // Only a full path names a device: nothing is looked up relative to where the program runs.
    if (path.empty() || path[0] != '/')
        return Fail(failure, DeviceError::Absent);
    // A reference to the node: the device's own open is not run, so nothing happens to it.
    const UniqueFd node(open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!node.Valid())
        return Fail(failure, FromErrno(errno), errno);
    struct stat seen {};
    if (fstat(node.Get(), &seen) != 0)
        return Fail(failure, DeviceError::Failed, errno);
    if (!S_ISCHR(seen.st_mode))
        return Fail(failure, DeviceError::NotSerial);
    if (MustNotOpen(seen.st_rdev, roots))
        return Fail(failure, DeviceError::Forbidden);
    // Behind a virtual link only the pty its live panel vouches for: a dead panel's number may
    // belong to a terminal by now, and a link renamed over a live one may lead to any terminal.
    if (kind == NodeKind::VirtualPort && (!IsOwnPtySlave(seen) || !Vouched(path, seen)))
        return Fail(failure, DeviceError::Forbidden);

    constexpr int Flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    // Through the reference, so a link swapped meanwhile changes nothing.
    UniqueFd fd(open(("/proc/self/fd/" + std::to_string(node.Get())).c_str(), Flags));
    if (!fd.Valid() && errno == ENOENT)
        fd.Reset(open(path.c_str(), Flags));  // no /proc: by name, checked below
    if (!fd.Valid())
        return Fail(failure, FromErrno(errno), errno);
    struct stat opened {};
    if (fstat(fd.Get(), &opened) != 0)
        return Fail(failure, DeviceError::Failed, errno);
    if (!SameNode(seen, opened))
        return Fail(failure, DeviceError::Forbidden);  // closed untouched
    // The panel may have died between the look and the open: nothing, not even a read-only
    // ioctl, is done to its pty then.
    if (kind == NodeKind::VirtualPort && !Vouched(path, opened))
        return Fail(failure, DeviceError::Forbidden);
    if (!isatty(fd.Get()))
        return Fail(failure, DeviceError::NotSerial);
    return SerialDevice(std::make_unique<SerialDevice::Impl>(SerialDevice::Impl{std::move(fd)}));
}

bool LockSerialDevice(const SerialDevice& device, DeviceFailure& failure) {
    if (!device.IsOpen()) {
        failure = {DeviceError::Failed, EBADF};
        return false;
    }
    if (flock(device.Native()->fd.Get(), LOCK_EX | LOCK_NB) == 0)
        return true;
    failure = {errno == EWOULDBLOCK ? DeviceError::InUse : DeviceError::Failed, errno};
    return false;
}

}  // namespace dln7w
