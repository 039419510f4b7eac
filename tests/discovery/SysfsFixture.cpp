/*
 * Imitates the kernel's sysfs tree, a /dev folder and a consoles list with ordinary folders, files
 * and symbolic links. Adding a USB or UART port builds its device folder first, then puts the tty
 * under it and links the tty into class/tty. Attribute writes go through that class link, so the
 * node must have been added before. Adding the same node twice throws, because its links already
 * exist.
 */
#include "discovery/SysfsFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace dln7w::test {

namespace fs = std::filesystem;

namespace {

// Pads with zeros to at least `digits` places, in lower case: 0x0403 with 4 gives "0403".
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// Links like the kernel's: relative to the link's folder.
void RelativeLink(const fs::path& target, const fs::path& link) {
    // For the device folder usb1/1-1, five levels below sys, the subsystem link reads
    // ../../../../../bus/usb.
    fs::create_symlink(fs::relative(target, link.parent_path()), link);
}

void Subsystem(const fs::path& sys, const fs::path& dir, const std::string& bus) {
    fs::create_directories(sys / "bus" / bus);
    RelativeLink(sys / "bus" / bus, dir / "subsystem");
}

}  // namespace

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// root_ is declared before the path members, so its folder exists when they are built from it.
SysfsFixture::SysfsFixture(bool serialBase)
    : sys_(root_.Path() + "/sys"),
      dev_(root_.Path() + "/dev"),
      consoles_(root_.Path() + "/consoles"),
      serialBase_(serialBase) {
    fs::create_directories(sys_ + "/class/tty");
    fs::create_directories(sys_ + "/devices");
    fs::create_directories(dev_);
    WriteFile(consoles_, "");
}

std::string SysfsFixture::TtyParent(const std::string& deviceDir, const std::string& node) {
    if (!serialBase_)
        return deviceDir;
    // With the extra layer, ttyS2 sits under ttyS2-ctrl:0/ttyS2-ctrl:0.0, and that inner folder is
    // what the tty's device link then names.
    const fs::path ctrl = fs::path(deviceDir) / (node + "-ctrl:0");
    const fs::path port = ctrl / (node + "-ctrl:0.0");
    fs::create_directories(port);
    Subsystem(sys_, ctrl, "serial-base");
    Subsystem(sys_, port, "serial-base");
    return port.string();
}

void SysfsFixture::AddTty(const std::string& deviceDir, const std::string& node) {
    const fs::path parent = TtyParent(deviceDir, node);
    const fs::path tty = parent / "tty" / node;
    fs::create_directories(tty);
    RelativeLink(parent, tty / "device");
    // Every tty added here gets the same device number, so nodes can't be told apart by it.
    WriteFile((tty / "dev").string(), "188:0\n");
    RelativeLink(tty, fs::path(sys_) / "class" / "tty" / node);
}

void SysfsFixture::AddUsb(const UsbPort& p) {
    const fs::path usb = fs::path(sys_) / "devices/pci0000:00/0000:00:14.0/usb1" / p.UsbName;
    fs::create_directories(usb);
    WriteFile((usb / "idVendor").string(), Hex(p.Vendor, 4) + "\n");
    WriteFile((usb / "idProduct").string(), Hex(p.Product, 4) + "\n");
    if (!p.Serial.empty())
        WriteFile((usb / "serial").string(), p.Serial + "\n");
    if (!p.ProductText.empty())
        WriteFile((usb / "product").string(), p.ProductText + "\n");
    Subsystem(sys_, usb, "usb");

    const fs::path iface = usb / (p.UsbName + ":1." + std::to_string(p.Interface));
    fs::create_directories(iface);
    WriteFile((iface / "bInterfaceNumber").string(),
              Hex(static_cast<unsigned>(p.Interface), 2) + "\n");
    if (!p.InterfaceText.empty())
        WriteFile((iface / "interface").string(), p.InterfaceText + "\n");
    Subsystem(sys_, iface, "usb");

    // A CDC-ACM tty hangs directly on the USB interface, while a usb-serial one has a port folder
    // of its own in between.
    if (p.Node.rfind("ttyACM", 0) == 0) {
        AddTty(iface.string(), p.Node);
        return;
    }
    const fs::path port = iface / p.Node;
    fs::create_directories(port);
    Subsystem(sys_, port, "usb-serial");
    AddTty(port.string(), p.Node);
}

void SysfsFixture::AddUart(const std::string& node, const std::string& type, bool console) {
    // The counter gives each UART its own folder: 00:00, then 00:01.
    const fs::path device = fs::path(sys_) / "devices/pnp0" / ("00:0" + std::to_string(nextPnp_++));
    fs::create_directories(device);
    Subsystem(sys_, device, "pnp");
    AddTty(device.string(), node);
    WriteTtyAttribute(node, "type", type + "\n");
    WriteTtyAttribute(node, "console", console ? "Y\n" : "N\n");
}

void SysfsFixture::AddVirtualTty(const std::string& node) {
    const fs::path tty = fs::path(sys_) / "devices/virtual/tty" / node;
    fs::create_directories(tty);
    RelativeLink(tty, fs::path(sys_) / "class" / "tty" / node);
}

void SysfsFixture::ListAsConsole(const std::string& node) {
    // The temporary stream closes at the end of this statement, so the line is written out before
    // the method returns.
    std::ofstream(consoles_, std::ios::app) << node << "                -W- (EC  p a)    4:64\n";
}

void SysfsFixture::LinkNode(const std::string& node, const PtyPair& pty) {
    LinkTo(dev_ + "/" + node, pty.SlavePath());
}

void SysfsFixture::WriteTtyAttribute(const std::string& node, const std::string& name,
                                     const std::string& content) {
    // Earlier content is replaced and no newline is added, so callers include it in `content`.
    WriteFile(sys_ + "/class/tty/" + node + "/" + name, content);
}

}  // namespace dln7w::test
