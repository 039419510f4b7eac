#pragma once
// The dln7w-panel program running beside the console window: its stdout is read all the time
// on a thread of its own (the program stalls when nobody reads it), and its machine lines are
// kept for the test.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dln7w::test {

class PanelProcess;

// Thread safety: the methods belong to one thread; the reader thread only appends lines
// under the lock.
class PanelRun {
  public:
    // Starts the program with --machine and `args` and waits for its PORT line; PortLine()
    // stays empty when none came. With `commands`, its standard input is a pipe (Command).
    explicit PanelRun(const std::vector<std::string>& args, bool commands = false);
    ~PanelRun();  // Stop()
    PanelRun(const PanelRun&) = delete;
    PanelRun& operator=(const PanelRun&) = delete;

    const std::string& PortLine() const { return portLine_; }
    // Lines that start with `prefix`, so far.
    std::vector<std::string> Lines(const std::string& prefix) const;
    // A line for --commands ("add 0"); false when it could not be written.
    bool Command(const std::string& line) const;
    // SIGTERM, then reads to the end and reaps; the exit code (-1: did not end in time).
    // Only the first call stops; later ones return the same code.
    int Stop();

  private:
    void Read();

    std::unique_ptr<PanelProcess> process_;
    std::string portLine_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;  // guarded by lock_
    std::atomic<bool> stop_{false};
    std::thread reader_;
    int exitCode_ = -1;
};

}  // namespace dln7w::test
