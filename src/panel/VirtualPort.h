#pragma once
// The pseudo-terminal of a virtual panel and its ttyVn link in the virtual-port folder.

#include <string>

#include "platform/UniqueFd.h"

namespace dln7w::panel {

// Owns both ends of the pty, the ttyVn link and the exclusive lock on the link's lock file.
// The lock is what makes the link live: the kernel drops it however the panel ends, so a
// killed panel's link is known to be stale and its slot is taken again. The lock file names
// the pty (FormatVirtualPortLock), so a link renamed over ours leads the console nowhere.
//
// The panel keeps the slave open itself, so the master never sees a hang-up when the
// console closes the port, and the console can connect and disconnect any number of times.
//
// Thread safety: none; one thread opens, uses and destroys it.
class VirtualPort {
  public:
    VirtualPort() = default;
    ~VirtualPort() { Close(); }
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    // Opens a raw pty pair (master non-blocking) and takes the first ttyV0..ttyV15 that is
    // free or stale, creating the folder when missing. Nothing is left behind on failure.
    bool Open(std::string& error);
    // Removes the link and the lock file (only while they are still ours), releases the
    // lock and closes both ends.
    void Close();

    int Master() const { return master_.Get(); }
    int Slave() const { return slave_.Get(); }
    const std::string& SlavePath() const { return slavePath_; }
    const std::string& LinkPath() const { return linkPath_; }
    const std::string& NodeName() const { return nodeName_; }  // "ttyV0"
    int ComNumber() const { return comNumber_; }               // 241

    // A program that took exclusive use (TIOCEXCL) and closed the port leaves the flag on
    // the slave we hold open; clear it so that the next open by a non-root user works.
    void ReleaseExclusive() const;
    // Drops bytes queued for the slave side (echoes nobody read).
    void DropInput() const;

  private:
    bool OpenPty(std::string& error);
    bool OpenFolder(std::string& error);
    bool Register(std::string& error);
    // Takes one slot when it is free or stale; false when it is someone else's.
    bool TakeSlot(const std::string& node);
    // Creates, locks and fills the slot's lock file.
    UniqueFd CreateLock(const std::string& lockName) const;

    UniqueFd master_;
    UniqueFd slave_;
    UniqueFd folder_;  // the virtual-port folder, for the *at calls
    UniqueFd lock_;    // the slot's lock file, locked exclusively
    std::string folderPath_;
    std::string slavePath_;
    std::string linkPath_;
    std::string nodeName_;
    int comNumber_ = 0;
};

}  // namespace dln7w::panel
