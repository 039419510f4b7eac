#include "discovery/PortProbe.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/PortNames.h"

namespace dln7w {

namespace {

constexpr unsigned TtyMajor = 4;  // virtual consoles below minor 64, ttyS from 64
constexpr unsigned FirstSerialMinor = 64;
constexpr unsigned TtyAuxMajor = 5;  // /dev/tty, /dev/console, /dev/ptmx

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

ProbeOutcome FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
        case ELOOP:
            return ProbeOutcome::Absent;
        case EACCES:
        case EPERM:
            return ProbeOutcome::NoPermission;
        case EBUSY:  // another opener set exclusive mode
            return ProbeOutcome::InUse;
        default:
            return ProbeOutcome::Failed;
    }
}

// The kernel console by its sysfs name, whatever link or node name led to it.
bool IsKernelConsoleDevice(dev_t device) {
    const std::string entry = GetPortRoots().Sys + "/dev/char/" + std::to_string(major(device)) +
                              ":" + std::to_string(minor(device));
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(entry, ec);
    return !ec && IsSystemConsole(target.filename().string());
}

// Terminals that are never serial ports, and the console, are not even opened.
bool MustNotOpen(dev_t device) {
    const unsigned maj = major(device);
    const unsigned min = minor(device);
    if (maj == TtyMajor && min < FirstSerialMinor)
        return true;
    if (maj == TtyAuxMajor && min <= 2)
        return true;
    return IsKernelConsoleDevice(device);
}

}  // namespace

ProbeOutcome ProbeSerialPath(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return FromErrno(errno);
    if (!S_ISCHR(st.st_mode) || MustNotOpen(st.st_rdev))
        return ProbeOutcome::NotSerial;

    const Fd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        return FromErrno(errno);
    struct stat opened {};
    if (fstat(fd.Get(), &opened) != 0 || !S_ISCHR(opened.st_mode) || !isatty(fd.Get())) {
        return ProbeOutcome::NotSerial;
    }
    // The driver holds this lock while connected; the close below lets go of ours.
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? ProbeOutcome::InUse : ProbeOutcome::Failed;
    }
    return ProbeOutcome::Serial;
}

std::string OwningGroupName(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    std::vector<char> buffer(16384);
    group entry{};
    group* result = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->gr_name != nullptr) {
        return result->gr_name;
    }
    return std::to_string(st.st_gid);
}

}  // namespace dln7w
