#pragma once
// The console's COM numbers and the devices behind them. Each system's file decides which
// device a number leads to, and to none for a number it does not know; a console, or a
// placeholder with no port behind it, leads to none either, so it is never probed or opened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dln7w {

inline constexpr int FirstVirtualCom = 241;
inline constexpr int VirtualPortCount = 16;

// "$XDG_RUNTIME_DIR/dln7w", or "/tmp/dln7w-<uid>" when the variable is unset, empty or not
// an absolute path.
std::string VirtualPortFolder();

// Where nodes, their sysfs records and the virtual ports are looked for. Every function that
// reads them takes them as a value; tests point them at fixture trees.
struct PortRoots {
    std::string Dev = "/dev";
    std::string Sys = "/sys";
    std::string ProcConsoles = "/proc/consoles";
    std::string VirtualFolder = VirtualPortFolder();  // read from the environment when made
};
// The machine's own roots.
PortRoots SystemPortRoots();
// Fixture trees under one folder: "<root>/dev", "<root>/sys", "<root>/consoles", and the
// virtual-port folder of the environment.
PortRoots PortRootsUnder(const std::string& root);

// What a look at the virtual-port folder found, without following a link in its place.
enum class FolderTrust {
    Trusted,           // a real directory owned by this user and not writable by others
    Missing,           // nothing there (yet), or nothing this user can see
    NotAFolder,        // a file, a link or anything else but a directory
    OtherOwner,        // a directory of another user
    WritableByOthers,  // this user's directory, but group or others may write to it
};
FolderTrust CheckVirtualPortFolder(const std::string& folder);
// Creates VirtualPortFolder() with mode 0700 when missing; what it is then (Trusted: usable).
// When it could not be made, Missing with the system's code for the reason in `systemCode`.
// A system without virtual ports has no folder: Missing, code 0.
FolderTrust EnsureVirtualPortFolder(int* systemCode = nullptr);

// The device's own name for a COM number, without any folder; nullopt for a number the
// system knows no port for.
std::optional<std::string> NodeNameForCom(int com);
// The COM number of a device's own name; nullopt for a name that is no port.
std::optional<int> ComNumberForNode(std::string_view node);

// Full path of the device behind a COM number, or nullopt when it resolves to no device.
// A virtual port (COM241..COM256) resolves only while a panel serves it from a trusted
// virtual-port folder.
std::optional<std::string> DevicePathForCom(int com, const PortRoots& roots);
// The number of a port name such as "COM5" (case-insensitive, 1 to 3 digits, no leading zero);
// nullopt for anything else.
std::optional<int> ComNumberFromPortName(std::string_view name);

}  // namespace dln7w
