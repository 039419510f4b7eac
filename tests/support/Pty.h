#pragma once
// Test helpers: a pseudo-terminal pair to test serial code on, and process counters.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dln7w::test {

// A pty pair. The "device" end is the slave, opened by name like a serial node; the test
// plays the far side on the master. Closing the master looks like an unplugged adapter.
class PtyPair {
  public:
    PtyPair();  // throws on failure; the master is non-blocking, the slave raw
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int Master() const { return master_; }
    // Keeps the slave open from the test so the master does not see a hang-up while the
    // device end is closed; CloseSlave lets go of it.
    void CloseSlave();
    void CloseMaster();  // "unplug"

    void Write(const std::vector<uint8_t>& bytes);
    // Bytes written by the test that the device end has not read yet (its input queue).
    std::size_t DeviceInputQueued() const;
    // Reads from the master until `count` bytes came or the time-out passed.
    std::vector<uint8_t> Read(std::size_t count, std::chrono::milliseconds timeout);
    // Reads whatever arrives within the time-out.
    std::vector<uint8_t> ReadFor(std::chrono::milliseconds timeout);

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// Makes `link` a symbolic link to the pty's slave, replacing what was there.
void LinkTo(const std::string& link, const std::string& target);

// A private virtual-port folder for the test process: sets XDG_RUNTIME_DIR to a fresh
// temporary folder and creates "<it>/dln7w" (mode 0700). Removed by the destructor.
class TempVirtualFolder {
  public:
    TempVirtualFolder();
    ~TempVirtualFolder();
    TempVirtualFolder(const TempVirtualFolder&) = delete;
    TempVirtualFolder& operator=(const TempVirtualFolder&) = delete;
    const std::string& Runtime() const { return runtime_; }
    std::string Folder() const { return runtime_ + "/dln7w"; }
    // Registers the pty as ttyV<index> (COM241 + index) the way a panel does: the link and
    // its lock file naming the pty, locked for as long as this object lives or until
    // Unregister. Returns the COM number.
    int Register(const PtyPair& pty, int index = 0);
    // Removes the link and the lock file and releases the lock.
    void Unregister(int index);
    // Releases the lock as a killed panel does: the link and the lock file stay.
    void Abandon(int index);

  private:
    std::string runtime_;
    std::string previous_;
    bool hadPrevious_ = false;
    std::map<int, int> locks_;  // index -> descriptor of its locked lock file
};

// Counts of this process's open descriptors and threads (from /proc/self).
int OpenFdCount();
int ThreadCount();

// A fresh temporary folder, removed (recursively) by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace dln7w::test
