#pragma once
// The journal: every log line of a run, appended to a file on disk by a thread of its own, so
// that a slow or stalled disk never holds up the window and a crash loses at most the last
// moment. Files live in one private folder, one per run (a new one after a fault or when a file
// grows past a quarter of the cap), named by their start time so they sort by time; the oldest
// whole files go when all of them together pass the cap.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace dln7w {

class JournalStore;

inline constexpr uint64_t DefaultJournalCapBytes = uint64_t{1} << 30;  // 1 GiB

struct JournalSettings {
    std::string Folder;                          // DefaultJournalFolder() in the program
    uint64_t CapBytes = DefaultJournalCapBytes;  // all journal files in the folder together
    std::size_t QueueBytes = 8u << 20;           // waiting for the disk; more is counted, not kept
    std::chrono::milliseconds WriteEvery{250};   // a line reaches the file within this, or so
    std::chrono::milliseconds RetryEvery{2000};  // after a fault, the next attempt
    std::chrono::milliseconds StopWait{3000};    // at exit, how long the last writes may take
    // The file system; the real folder when empty (tests put in one that stalls).
    std::function<std::unique_ptr<JournalStore>()> MakeStore;
};

// The cap in bytes from DLN7W_JOURNAL_LIMIT_MIB (whole mebibytes, at least 1), else the default.
uint64_t JournalCapFromEnvironment();

// "2026-12-14_10-33-38_4711.log" and its "_02", "_03" … forms: the files the cap may remove.
bool IsJournalFileName(std::string_view name);

// The operator-facing reason for a system error number, in Russian.
std::string SystemReasonText(int error);

// Thread safety: Append, CurrentFile, SaveCopy and WaitWritten may be called from any thread;
// none waits for the disk. The notice callback runs on the writer thread and may call Append.
class Journal {
  public:
    // Receives the lines the operator must see: the journal stopped or resumed, a copy saved.
    using Notice = std::function<void(const std::string& message)>;

    Journal(JournalSettings settings, Notice notice);
    // Writes what is queued, waiting StopWait at most; a disk that hangs longer is left behind.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    enum class Queued {
        Yes,
        No,       // no room: counted, and the count is told once writing catches up
        NoFirst,  // no room, the first refusal since writing last went well: tell the operator
    };
    // Queues whole lines, each ending in '\n'. The writer may be stuck in the disk, so a caller
    // that hears NoFirst says so itself (OverflowMessage).
    Queued Append(std::string_view lines);
    static const char* OverflowMessage();

    // The path of the file being written now; empty while there is none.
    std::string CurrentFile() const;

    // After writing what is queued, copies this run's files to `target` (replacing it as a
    // whole) and tells the outcome through the notice.
    void SaveCopy(std::string target);

    // Waits until everything queued before the call is on disk or writing has failed; true
    // when it was written.
    bool WaitWritten(std::chrono::milliseconds timeout) const;

    struct State;  // shared with the writer thread, which may outlive the object

  private:
    std::shared_ptr<State> state_;
};

}  // namespace dln7w
