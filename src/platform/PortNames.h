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
// Creates the folder with mode 0700 when missing; false (with a reason) when it is unusable.
bool EnsureVirtualPortFolder(std::string* error = nullptr);
// What a look at the virtual-port folder found, without following a link in its place.
enum class FolderTrust {
    Trusted,           // a real directory owned by this user and not writable by others
    Missing,           // nothing there (yet), or nothing this user can see
    NotAFolder,        // a file, a link or anything else but a directory
    OtherOwner,        // a directory of another user
    WritableByOthers,  // this user's directory, but group or others may write to it
};
FolderTrust CheckVirtualPortFolder(const std::string& folder);
// CheckVirtualPortFolder(folder) == FolderTrust::Trusted.
bool IsTrustedVirtualPortFolder(const std::string& folder);

// The lock file beside a ttyVn link: "<folder>/ttyV0.lock". A panel holds an exclusive flock
// on it for as long as it serves the link; the kernel drops the lock however the panel ends.
std::string VirtualPortLockPath(const std::string& folder, std::string_view node);

// The pseudo-terminal a panel serves, as it records it in its lock file.
struct PtyIdentity {
    uint64_t Device = 0;      // the terminal's device number (st_rdev)
    uint64_t FileSystem = 0;  // the device of the file system its node lives on (st_dev)
    bool operator==(const PtyIdentity&) const = default;
};
// The lock file's whole content: "pty=136:5 fs=0:25\n" (major:minor of each number).
std::string FormatVirtualPortLock(const PtyIdentity& pty);
// The identity in a lock file's content; nullopt for anything but what Format makes.
std::optional<PtyIdentity> ParseVirtualPortLock(std::string_view text);
// The pseudo-terminal the lock file of `node` vouches for: the file is a small regular file
// of this user, opened without following a link, that a running process holds locked, and
// its content names the terminal. nullopt otherwise. `node` must be one of ttyV0..ttyV15.
std::optional<PtyIdentity> VouchedVirtualPort(const std::string& folder, std::string_view node);

// What the check of one ttyVn entry found.
struct VirtualPortCheck {
    bool Live = false;
    uint64_t Device = 0;  // st_rdev of the pty slave behind the link, when live
};
// A ttyVn entry is live when (a) it is a symbolic link whose target is a pseudo-terminal
// slave owned by this user, decided by stat and never by opening the target, and (b) its
// lock file vouches for exactly that terminal (VouchedVirtualPort). Anything else is stale
// or redirected: a dead panel's link may point to a pty the kernel has since given to a
// terminal, and a link renamed over a live panel's may point to any terminal of this user.
// `node` must be one of ttyV0..ttyV15.
VirtualPortCheck CheckVirtualPort(const std::string& folder, std::string_view node);
bool IsLiveVirtualPort(const std::string& folder, std::string_view node);

// The device's own name for a COM number, without any folder; nullopt for a number the
// system knows no port for.
std::optional<std::string> NodeNameForCom(int com);
// The COM number of a device's own name; nullopt for a name that is no port.
std::optional<int> ComNumberForNode(std::string_view node);

// The kernel console ("console" attribute Y under roots.Sys, or listed in roots.ProcConsoles).
bool IsSystemConsole(std::string_view node, const PortRoots& roots);
// A ttyS node whose sysfs "type" is 0: a placeholder without a UART.
bool IsSerialPlaceholder(std::string_view node, const PortRoots& roots);

// Full path of the device behind a COM number, or nullopt when it resolves to no device.
// COM241..COM256 resolve only while their virtual port in roots.VirtualFolder is live
// (CheckVirtualPort) and the folder is trusted.
std::optional<std::string> DevicePathForCom(int com, const PortRoots& roots);
// The number of a port name such as "COM5" (case-insensitive, 1 to 3 digits, no leading zero);
// nullopt for anything else.
std::optional<int> ComNumberFromPortName(std::string_view name);

}  // namespace dln7w
