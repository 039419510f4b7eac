#include "panel/DeviceLine.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "platform/Handles_linux.h"
#include "platform/LineSettingsTermios_linux.h"
#include "platform/SerialDevice.h"

namespace dln7w::panel {

namespace {

constexpr uint32_t PanelBaudRate = 19200;

std::string Refusal(const std::string& path, const DeviceFailure& failure) {
    const std::string reason = failure.SystemCode != 0
                                   ? std::string(": ") + std::strerror(failure.SystemCode)
                                   : std::string();
    switch (failure.Kind) {
        case DeviceError::Absent:
            return path + ": no such terminal" + reason;
        case DeviceError::NoPermission:
            return path + ": no permission to open it" + reason;
        case DeviceError::InUse:
            return path + ": another program holds it";
        case DeviceError::NotSerial:
            return path + ": not a terminal";
        case DeviceError::Forbidden:
            return path + ": a console, or a terminal that is never a serial line";
        case DeviceError::Rejected:
            return path + ": refuses the line settings 19200 8N1" + reason;
        case DeviceError::None:
        case DeviceError::Failed:
            break;
    }
    return path + ": cannot be used" + reason;
}

}  // namespace

bool DeviceLine::Open(const std::string& path, std::string& error) {
    Close();
    DeviceFailure failure;
    SerialDevice device = OpenSerialDevice(path, NodeKind::TableNode, SystemPortRoots(), failure);
    if (!device.IsOpen() || !LockSerialDevice(device, failure)) {
        error = Refusal(path, failure);
        return false;
    }
    UniqueFd fd = std::move(device.Native()->fd);
    termios saved{};
    if (tcgetattr(fd.Get(), &saved) != 0) {
        error = Refusal(path, {DeviceError::Failed, errno});
        return false;
    }
    if (ioctl(fd.Get(), TIOCEXCL) != 0) {
        error = Refusal(path, {DeviceError::Failed, errno});
        return false;
    }
    LineSettings line;
    line.BaudRate = PanelBaudRate;
    const TermiosSettings wanted = ToTermios(line, saved);
    // Nothing was changed yet but exclusive mode, which goes again with the descriptor's owner.
    if (!wanted.Valid || tcsetattr(fd.Get(), TCSANOW, &wanted.Tio) != 0) {
        const int reason = wanted.Valid ? errno : 0;
        ioctl(fd.Get(), TIOCNXCL);
        error = Refusal(path, {DeviceError::Rejected, reason});
        return false;
    }
    fd_ = std::move(fd);
    saved_ = saved;
    path_ = path;
    return true;
}

void DeviceLine::Close() {
    if (!fd_.Valid())
        return;
    // Echoes the peer has not taken would hold up the close of a real port until they drain.
    tcflush(fd_.Get(), TCIOFLUSH);
    // A terminal that is gone (its far end closed) refuses both; nothing is left to restore.
    tcsetattr(fd_.Get(), TCSANOW, &saved_);
    ioctl(fd_.Get(), TIOCNXCL);
    fd_.Reset();  // the lock goes with the descriptor
    path_.clear();
}

}  // namespace dln7w::panel
