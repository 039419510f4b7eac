#pragma once
// Fixture sysfs and /dev trees in a temporary folder, laid out like the kernel's, and a private
// virtual-port folder for the test's lifetime; Roots() leads the code under test to them.

#include <cstdint>
#include <string>

#include "platform/PortNames.h"
#include "support/Pty.h"

namespace dln7w::test {

struct UsbPort {
    std::string Node;  // "ttyUSB0" (a usb-serial port) or "ttyACM0" (a CDC-ACM interface)
    uint16_t Vendor = 0;
    uint16_t Product = 0;
    std::string Serial;         // attribute left out when empty
    std::string ProductText;    // attribute left out when empty
    std::string InterfaceText;  // attribute left out when empty
    int Interface = 0;
    std::string UsbName = "1-1";
};

class SysfsFixture {
  public:
    // `serialBase`: put the serial-base layer of newer kernels between each tty and its device.
    explicit SysfsFixture(bool serialBase = false);
    SysfsFixture(const SysfsFixture&) = delete;
    SysfsFixture& operator=(const SysfsFixture&) = delete;

    const std::string& Sys() const { return sys_; }
    const std::string& Dev() const { return dev_; }
    TempVirtualFolder& Virtual() { return virtual_; }
    // The fixture's /dev, sysfs, consoles list and virtual-port folder.
    PortRoots Roots() const { return PortRoots{dev_, sys_, consoles_, virtual_.Folder()}; }

    void AddUsb(const UsbPort& port);
    // A UART ttyS node on a platform device; `type` 0 is a placeholder without a UART.
    void AddUart(const std::string& node, const std::string& type = "4", bool console = false);
    // A tty without a device link (like tty0).
    void AddVirtualTty(const std::string& node);
    // Lists `node` in the fixture /proc/consoles.
    void ListAsConsole(const std::string& node);
    // <dev>/<node> becomes a link to the pty's slave.
    void LinkNode(const std::string& node, const PtyPair& pty);
    // Writes an attribute file under the tty's sysfs folder.
    void WriteTtyAttribute(const std::string& node, const std::string& name,
                           const std::string& content);

  private:
    std::string TtyParent(const std::string& deviceDir, const std::string& node);
    void AddTty(const std::string& deviceDir, const std::string& node);

    TempDir root_;
    TempVirtualFolder virtual_;
    std::string sys_;
    std::string dev_;
    std::string consoles_;
    bool serialBase_;
    int nextPnp_ = 0;
};

// Writes `content` to `path`, creating the file.
void WriteFile(const std::string& path, const std::string& content);

}  // namespace dln7w::test
