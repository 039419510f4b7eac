#include "journal/Journal.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "journal/JournalNames.h"
#include "platform/CurrentThread.h"
#include "platform/JournalFolder.h"

namespace dln7w {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ChunkBytes = std::size_t{64} * 1024;       // written at once without waiting
constexpr std::size_t MaxWriteBytes = std::size_t{1024} * 1024;  // one write at most
constexpr uint64_t MinRotateBytes = 4096;
constexpr int MaxNameTries = 99;
// Received bytes are weighed per window of this length; what is left out is told once a window.
constexpr std::chrono::seconds ReceivedWindow{1};

// The longest prefix of `text` of at most `limit` bytes that ends with a whole line.
std::size_t WholeLines(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text.size();
    const std::size_t end = text.rfind('\n', limit - 1);
    return end == std::string_view::npos ? 0 : end + 1;
}

}  // namespace

struct Journal::State {
    explicit State(JournalSettings s, Notice n) : settings(std::move(s)), notice(std::move(n)) {}

    // Queues lines there is room for; true when the writer must be woken.
    bool Queue(std::string_view lines);
    // Ends the window of received bytes that began at windowStart, and counts what it left out
    // in a line of its own when there is room (at the end, regardless); true: wake the writer.
    bool EndWindow(Clock::time_point now);

    const JournalSettings settings;

    std::mutex mutex;                  // guards everything below up to `noticeMutex`
    std::condition_variable wake;      // the writer has something to do
    std::condition_variable progress;  // bytes were written, writing failed, or it finished
    std::string queue;                 // whole lines, oldest first
    Clock::time_point firstQueued;     // when the oldest queued line came
    uint64_t appended = 0;             // bytes ever queued
    uint64_t written = 0;              // bytes ever written
    uint64_t refusedLines = 0;         // refused for lack of room and not yet told
    bool troubleTold = false;          // a notice said writing stopped; the next says it resumed
    std::optional<JournalNotice> trouble;  // that notice, for as long as it holds
    bool failing = false;
    std::vector<std::string> saves;
    bool stop = false;
    bool finished = false;
    std::string currentFile;
    Clock::time_point windowStart = Clock::now();
    uint64_t windowReceived = 0;  // received bytes queued in this window
    uint64_t unlogged = 0;        // received bytes left out and not yet counted in a line

    std::mutex noticeMutex;  // held while the notice runs, so it can be taken away safely
    Notice notice;

    std::thread thread;
};

bool Journal::State::Queue(std::string_view lines) {
    const bool wasEmpty = queue.empty();
    // The writer sleeps without a deadline while the queue is empty. (The clock is read only
    // then: on some virtual machines each reading is a system call.)
    if (wasEmpty)
        firstQueued = Clock::now();
    queue.append(lines);
    appended += lines.size();
    return wasEmpty || queue.size() >= ChunkBytes;
}

bool Journal::State::EndWindow(Clock::time_point now) {
    windowStart = now;
    windowReceived = 0;
    if (unlogged == 0 || !settings.MakeLine)
        return false;
    const std::string line =
        settings.MakeLine({JournalNotice::Kind::ReceivedNotLogged, {}, 0, unlogged}) + "\n";
    if (!stop && queue.size() + line.size() > settings.QueueBytes)
        return false;  // the count grows on and is told with a later window
    unlogged = 0;
    return Queue(line);
}

namespace {

// The writer thread's side: the folder, the file in use and the fault bookkeeping.
class Writer {
  public:
    using State = Journal::State;
    explicit Writer(std::shared_ptr<State> state)
        : s_(std::move(state)),
          store_(s_->settings.MakeStore ? s_->settings.MakeStore()
                                        : std::make_unique<JournalFolder>()),
          folder_(*store_) {}
    void Run();

  private:
    struct Work {
        std::string chunk;
        std::vector<std::string> saves;
        bool stopping = false;
    };
    Work WaitForWork();
    std::size_t Write(std::string_view chunk);  // the bytes written before any failure
    bool CreateFile(FileError& error);
    void EnforceCap();
    void Failed(const FileError& error);
    void Settle(std::size_t bytes, bool ok);
    void TellProgress();
    void Save(const std::string& target);
    void Tell(const JournalNotice& notice);

    std::shared_ptr<State> s_;
    std::unique_ptr<JournalStore> store_;
    JournalStore& folder_;
    std::vector<std::string> ownFiles_;
    std::string firstFile_;  // this run's first file with a line in it: the cap leaves it
    std::string lastStart_;  // the start time and number in the newest file's name
    int lastAttempt_ = 0;
    bool failing_ = false;
    uint64_t lostLines_ = 0;
    Clock::time_point retryAt_;
    uint64_t sinceCapCheck_ = 0;
};

Writer::Work Writer::WaitForWork() {
    const auto& settings = s_->settings;
    std::unique_lock lock(s_->mutex);
    for (;;) {
        const auto now = Clock::now();
        // Received bytes left out are counted in the journal once their window is over.
        if (s_->unlogged > 0 && (s_->stop || now >= s_->windowStart + ReceivedWindow))
            s_->EndWindow(now);
        const bool mayWrite = !failing_ || now >= retryAt_;
        const bool due = !s_->queue.empty() && (s_->queue.size() >= ChunkBytes ||
                                                now >= s_->firstQueued + settings.WriteEvery);
        if (s_->stop || (mayWrite && (due || !s_->saves.empty())))
            break;
        auto at = Clock::time_point::max();
        if (!s_->queue.empty() || !s_->saves.empty())
            at = failing_ ? retryAt_ : s_->firstQueued + settings.WriteEvery;
        if (s_->unlogged > 0)
            at = std::min(at, s_->windowStart + ReceivedWindow);
        if (at == Clock::time_point::max())
            s_->wake.wait(lock);
        else
            s_->wake.wait_until(lock, at);
    }
    Work work;
    work.stopping = s_->stop;
    work.chunk = s_->queue.substr(0, WholeLines(s_->queue, MaxWriteBytes));
    work.saves.swap(s_->saves);
    return work;
}

void Writer::Run() {
    for (;;) {
        Work work = WaitForWork();
        bool ok = true;
        if (!work.chunk.empty()) {
            const std::size_t written = Write(work.chunk);
            ok = written == work.chunk.size();
            Settle(written, ok);
        }
        TellProgress();
        bool drained = false;
        {
            std::lock_guard lock(s_->mutex);
            drained = s_->queue.empty();
            if (!drained && ok) {
                // Saves wait for the rest of the queue to be written first.
                s_->saves.insert(s_->saves.begin(), work.saves.begin(), work.saves.end());
                work.saves.clear();
            }
        }
        for (const std::string& target : work.saves) Save(target);
        if (work.stopping && (drained || !ok))
            break;
    }
    std::lock_guard lock(s_->mutex);
    s_->finished = true;
    s_->progress.notify_all();
}

void Writer::Settle(std::size_t bytes, bool ok) {
    std::lock_guard lock(s_->mutex);
    s_->failing = !ok;
    s_->queue.erase(0, bytes);
    s_->written += bytes;
    s_->firstQueued = Clock::now();
    s_->progress.notify_all();
}

std::size_t Writer::Write(std::string_view chunk) {
    const uint64_t cap = s_->settings.CapBytes;
    const uint64_t rotateAt = std::max(cap / 4, MinRotateBytes);
    // A retry goes on in the same file, unless it (or the folder) went meanwhile.
    if (failing_)
        folder_.LetGoOfMoved();
    std::size_t done = 0;
    while (done < chunk.size()) {
        FileError error;
        if (!folder_.IsOpen() && !folder_.Open(s_->settings.Folder, error)) {
            Failed(error);
            return done;
        }
        if (!folder_.HasFile() && !CreateFile(error)) {
            Failed(error);
            return done;
        }
        // Files end on a whole line near the rotation size; one longer line goes alone.
        const std::string_view rest = chunk.substr(done);
        const uint64_t room = rotateAt > folder_.FileSize() ? rotateAt - folder_.FileSize() : 0;
        std::size_t piece =
            WholeLines(rest, static_cast<std::size_t>(std::min<uint64_t>(room, rest.size())));
        if (piece == 0 && folder_.FileSize() > 0) {
            folder_.CloseFile();
            continue;
        }
        if (piece == 0)
            piece = WholeLines(rest, rest.find('\n') + 1);
        const std::string name = folder_.FileName();
        const std::size_t kept = folder_.Append(rest.substr(0, piece), error);
        done += kept;
        sinceCapCheck_ += kept;
        if (kept > 0 && firstFile_.empty()) {
            firstFile_ = name;
            folder_.HoldFile();
        }
        if (kept < piece) {
            Failed(error);
            return done;
        }
        failing_ = false;
        if (folder_.FileSize() >= rotateAt)
            folder_.CloseFile();  // the next write starts a new file and checks the cap
        else if (sinceCapCheck_ >= std::max(cap / 64, MinRotateBytes))
            EnforceCap();
    }
    return done;
}

bool Writer::CreateFile(FileError& error) {
    const std::string start = JournalStartTime();
    // Within one second names go on from the last one: a name the cap freed again would sort
    // a newer file before older ones.
    const int from = start == lastStart_ ? lastAttempt_ + 1 : 1;
    error = {EEXIST, folder_.Path()};  // for a second whose names are all used
    for (int attempt = from; attempt <= MaxNameTries; ++attempt) {
        const std::string name = JournalFileName(start, attempt);
        if (folder_.CreateNewFile(name, error)) {
            lastStart_ = start;
            lastAttempt_ = attempt;
            ownFiles_.push_back(name);
            {
                std::lock_guard lock(s_->mutex);
                s_->currentFile = folder_.Path() + "/" + name;
            }
            EnforceCap();
            return true;
        }
        if (error.Errno != EEXIST)
            return false;
    }
    return false;
}

void Writer::EnforceCap() {
    sinceCapCheck_ = 0;
    std::vector<JournalStore::Entry> files = folder_.Files();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const auto& e) { return !IsJournalFileName(e.Name); }),
                files.end());
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.Name < b.Name; });
    uint64_t total = 0;
    for (const auto& e : files) total += e.Size;
    for (const auto& e : files) {
        if (total <= s_->settings.CapBytes)
            break;
        // The file in use and a run's first file are locked by their writer, this one or
        // another console's.
        if (e.Name != folder_.FileName() && e.Name != firstFile_ && folder_.RemoveUnused(e.Name)) {
            total -= e.Size;
            ownFiles_.erase(std::remove(ownFiles_.begin(), ownFiles_.end(), e.Name),
                            ownFiles_.end());
        }
    }
}

void Writer::Failed(const FileError& error) {
    failing_ = true;
    retryAt_ = Clock::now() + s_->settings.RetryEvery;
    // A file with lines is retried while it is there; one without any is not left behind.
    if (folder_.HasFile() && folder_.FileSize() == 0) {
        ownFiles_.erase(std::remove(ownFiles_.begin(), ownFiles_.end(), folder_.FileName()),
                        ownFiles_.end());
        folder_.RemoveEmptyFile();
    }
    const JournalNotice notice{JournalNotice::Kind::NotWritten, error.Path, error.Errno, 0};
    bool tell = false;
    {
        std::lock_guard lock(s_->mutex);
        s_->currentFile = folder_.HasFile() ? folder_.Path() + "/" + folder_.FileName() : "";
        tell = !std::exchange(s_->troubleTold, true);
        if (tell)
            s_->trouble = notice;
    }
    if (tell)
        Tell(notice);
}

void Writer::TellProgress() {
    std::string file;
    {
        std::lock_guard lock(s_->mutex);
        lostLines_ += std::exchange(s_->refusedLines, 0);
        const bool caughtUp = s_->queue.size() < s_->settings.QueueBytes / 2;
        if (!s_->troubleTold || failing_ || !caughtUp || s_->currentFile.empty())
            return;
        s_->troubleTold = false;
        s_->trouble.reset();
        file = s_->currentFile;
    }
    Tell({JournalNotice::Kind::Resumed, file, 0, std::exchange(lostLines_, 0)});
}

void Writer::Save(const std::string& target) {
    FileError error;
    if (ownFiles_.empty()) {
        error = {ENOENT, folder_.Path()};
    } else if (folder_.CopyTo(ownFiles_, target, error)) {
        Tell({JournalNotice::Kind::Saved, target, 0, 0});
        return;
    }
    Tell({JournalNotice::Kind::NotSaved, target, error.Errno, 0});
}

void Writer::Tell(const JournalNotice& notice) {
    std::lock_guard lock(s_->noticeMutex);
    if (s_->notice)
        s_->notice(notice);
}

}  // namespace

Journal::Journal(JournalSettings settings, Notice notice)
    : state_(std::make_shared<State>(std::move(settings), std::move(notice))) {
    state_->thread = std::thread([state = state_] {
        NameCurrentThread("dln7w-journal");
        Writer(state).Run();
    });
}

Journal::~Journal() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.stop = true;
    s.wake.notify_all();
    if (s.progress.wait_for(lock, s.settings.StopWait, [&] { return s.finished; })) {
        lock.unlock();
        s.thread.join();
        return;
    }
    lock.unlock();
    // The disk hangs: the writer keeps its own reference to the state and ends when it can.
    {
        std::lock_guard noticeLock(s.noticeMutex);
        s.notice = nullptr;
    }
    s.thread.detach();
}

Journal::Queued Journal::Append(std::string_view lines, LineKind kind, uint64_t receivedBytes) {
    State& s = *state_;
    bool wake = false;
    bool counted = false;
    Queued result = Queued::Yes;
    {
        std::lock_guard lock(s.mutex);
        if (kind == LineKind::Received) {
            // Other lines leave the window to the writer: they are many and need no clock.
            const auto now = Clock::now();
            if (now >= s.windowStart + ReceivedWindow)
                wake = s.EndWindow(now);
            counted = s.windowReceived + receivedBytes > s.settings.ReceivedBytesPerSecond;
            if (counted) {
                wake = wake || s.unlogged == 0;  // the writer learns when to count them
                s.unlogged += receivedBytes;
            }
        }
        if (counted) {
            result = Queued::Counted;
        } else if (s.queue.size() + lines.size() > s.settings.QueueBytes) {
            s.refusedLines += static_cast<uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
            result = std::exchange(s.troubleTold, true) ? Queued::No : Queued::NoFirst;
            if (result == Queued::NoFirst)
                s.trouble = JournalNotice{JournalNotice::Kind::Lagging, {}, 0, 0};
        } else {
            if (kind == LineKind::Received)
                s.windowReceived += receivedBytes;
            wake = s.Queue(lines) || wake;
        }
    }
    if (wake)
        s.wake.notify_one();
    return result;
}

std::optional<JournalNotice> Journal::Trouble() const {
    std::lock_guard lock(state_->mutex);
    return state_->trouble;
}

std::string Journal::CurrentFile() const {
    std::lock_guard lock(state_->mutex);
    return state_->currentFile;
}

void Journal::SaveCopy(std::string target) {
    {
        std::lock_guard lock(state_->mutex);
        state_->saves.push_back(std::move(target));
    }
    state_->wake.notify_one();
}

bool Journal::WaitWritten(std::chrono::milliseconds timeout) const {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    const uint64_t mark = s.appended;
    s.progress.wait_for(lock, timeout,
                        [&] { return s.written >= mark || s.failing || s.finished; });
    return s.written >= mark;
}

}  // namespace dln7w
