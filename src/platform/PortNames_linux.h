#pragma once
// What the Linux port names rest on beyond the portable ones: the virtual ports, each a link
// to a panel's pseudo-terminal vouched for by the lock file the panel holds, and the kernel
// console and the placeholders with no UART behind them. Linux only: the platform's Linux
// files, the virtual panel and their tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PortNames.h"

namespace dln7w {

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

// The kernel console ("console" attribute Y under roots.Sys, or listed in roots.ProcConsoles).
bool IsSystemConsole(std::string_view node, const PortRoots& roots);
// A ttyS node whose sysfs "type" is 0: a placeholder without a UART.
bool IsSerialPlaceholder(std::string_view node, const PortRoots& roots);

}  // namespace dln7w
