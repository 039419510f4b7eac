#include "platform/SerialDevice.h"

#include <windows.h>

#include <string_view>

#include "platform/Handles_win.h"
#include "platform/Support_win.h"

namespace dln7w {

namespace {

DeviceError FromSystemError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_NOT_READY:
            return DeviceError::Absent;
        // A COM port is opened without sharing: another opener holding it is refused so.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return DeviceError::InUse;
        default:
            return DeviceError::Failed;
    }
}

SerialDevice Fail(DeviceFailure& failure, DeviceError kind, DWORD error = 0) {
    failure = {kind, static_cast<int>(error)};
    return SerialDevice();
}

// Only the device namespace's COM ports, "\\.\COMn": a file or any other device is never
// opened, whatever name reaches here.
bool IsComDevicePath(const std::string& path) {
    constexpr std::string_view Prefix = "\\\\.\\";
    if (path.rfind(Prefix, 0) != 0)
        return false;
    return ComNumberFromPortName(std::string_view(path).substr(Prefix.size())).has_value();
}

}  // namespace

SerialDevice::SerialDevice() = default;
SerialDevice::SerialDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SerialDevice::~SerialDevice() = default;
SerialDevice::SerialDevice(SerialDevice&& other) noexcept = default;
SerialDevice& SerialDevice::operator=(SerialDevice&& other) noexcept = default;

SerialDevice OpenSerialDevice(const std::string& path, NodeKind /*kind*/,
                              const PortRoots& /*roots*/, DeviceFailure& failure) {
    failure = {};
    if (!IsComDevicePath(path))
        return Fail(failure, DeviceError::Forbidden);
    // No sharing: exclusive use, the way the system itself keeps a COM port for one program.
    UniqueHandle port(CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!port.Valid()) {
        const DWORD error = GetLastError();
        return Fail(failure, FromSystemError(error), error);
    }
    if (GetFileType(port.Get()) != FILE_TYPE_CHAR)
        return Fail(failure, DeviceError::NotSerial);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port.Get(), &dcb))
        return Fail(failure, DeviceError::NotSerial, GetLastError());
    return SerialDevice(std::make_unique<SerialDevice::Impl>(SerialDevice::Impl{std::move(port)}));
}

bool LockSerialDevice(const SerialDevice& /*device*/, DeviceFailure& /*failure*/) {
    return true;  // the open itself was exclusive
}

}  // namespace dln7w
