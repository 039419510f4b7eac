#pragma once
// The journal: every log line of a run, appended to a file on disk by a thread of its own, so
// that a slow or stalled disk never holds up the window and a crash loses at most the last
// moment. Files live in one private folder, one per run (a new one after a fault or when a file
// grows past a quarter of the cap), named by their start time so they sort by time; the oldest
// whole files go when all of them together pass the cap, except a run's first file, kept while
// the run lasts. Received bytes beyond a sane rate are counted instead of written, so that a
// flooding peer cannot push everything else out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dln7w {

class JournalStore;

inline constexpr uint64_t DefaultJournalCapBytes = uint64_t{1} << 30;  // 1 GiB

// What the journal tells its owner, as a value; the front end words it.
struct JournalNotice {
    enum class Kind : uint8_t {
        NotWritten,         // writing stopped: at Path, for the reason SystemCode
        Resumed,            // writing goes on, in Path; Count lines could not be kept meanwhile
        Lagging,            // lines come faster than the disk takes them: some are left out
        Saved,              // a copy of this run's journal went to Path
        NotSaved,           // the copy to Path failed, for the reason SystemCode
        ReceivedNotLogged,  // Count received bytes beyond the rate were counted, not written
    };
    Kind What = Kind::NotWritten;
    std::string Path;
    int SystemCode = 0;  // an error number, as the journal's folder reports it
    uint64_t Count = 0;
    bool operator==(const JournalNotice&) const = default;
};

// What a line records, as far as the journal's limits go.
enum class LineKind {
    Message,
    Received,  // bytes from the peer, shown as text
};

struct JournalSettings {
    std::string Folder;                          // DefaultJournalFolder() in the program
    uint64_t CapBytes = DefaultJournalCapBytes;  // all journal files in the folder together
    std::size_t QueueBytes = 8u << 20;           // waiting for the disk; more is counted, not kept
    std::chrono::milliseconds WriteEvery{250};   // a line reaches the file within this, or so
    std::chrono::milliseconds RetryEvery{2000};  // after a fault, the next attempt
    std::chrono::milliseconds StopWait{3000};    // at exit, how long the last writes may take
    // Received bytes written per second at most (far above what the line carries); the rest
    // is counted, one line a second.
    uint64_t ReceivedBytesPerSecond = 64 * 1024;
    // The line the journal writes itself for a notice (received bytes counted), stamped as the
    // log stamps its lines (no '\n'); without it no such line is written, the count only kept.
    // Called on any thread, with the journal's lock held.
    std::function<std::string(const JournalNotice& notice)> MakeLine;
    // The file system; the real folder when empty (tests put in one that stalls).
    std::function<std::unique_ptr<JournalStore>()> MakeStore;
};

// "2026-12-14_10-33-38_4711.log" and its "_02", "_03" … forms: the files the cap may remove.
bool IsJournalFileName(std::string_view name);

// Thread safety: Append, Trouble, CurrentFile, SaveCopy and WaitWritten may be called from any
// thread; none waits for the disk. The notice callback runs on the writer thread and may call
// Append.
class Journal {
  public:
    // Receives what the operator must learn: the journal stopped or resumed, a copy saved.
    using Notice = std::function<void(const JournalNotice& notice)>;

    Journal(JournalSettings settings, Notice notice);
    // Writes what is queued, waiting StopWait at most; a disk that hangs longer is left behind.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    enum class Queued {
        Yes,
        No,       // no room: counted, and the count is told once writing catches up
        NoFirst,  // no room, the first refusal since writing last went well: tell the operator
        Counted,  // received bytes beyond the rate: a line in the journal counts them
    };
    // Queues whole lines, each ending in '\n'; received bytes say how many bytes they show. The
    // writer may be stuck in the disk, so a caller that hears NoFirst says so itself (a
    // JournalNotice::Kind::Lagging).
    Queued Append(std::string_view lines, LineKind kind = LineKind::Message,
                  uint64_t receivedBytes = 0);

    // The notice that told the operator the journal is not being written (or not all of it),
    // as long as that lasts.
    std::optional<JournalNotice> Trouble() const;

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
