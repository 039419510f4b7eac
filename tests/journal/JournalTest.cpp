// The journal on a real file system in a scratch folder: what reaches the file and when, a
// folder that cannot be made, a full disk, planted links, the cap, a saved copy and a crash.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "journal/Journal.h"
#include "platform/JournalFolder.h"
#include "support/Polling.h"
#include "support/Pty.h"
#include "texts/OperatorTexts.h"

namespace dln7w {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::WaitUntil;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Lines(int from, int to, const std::string& tag = "line") {
    std::string text;
    for (int i = from; i < to; ++i) text += tag + " " + std::to_string(i) + "\n";
    return text;
}

// The notices a journal gave, in the console's words, collected from its writer thread.
class Notices {
  public:
    Journal::Notice Callback() {
        return [this](const JournalNotice& notice) {
            std::lock_guard lock(mutex_);
            messages_.push_back(JournalNoticeText(notice));
        };
    }
    std::vector<std::string> Get() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Waits up to five seconds for a notice that starts with `prefix`.
    bool WaitFor(const std::string& prefix) const {
        for (int i = 0; i < 500; ++i) {
            for (const std::string& m : Get()) {
                if (m.rfind(prefix, 0) == 0)
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    int Count(const std::string& prefix) const {
        const auto all = Get();
        return static_cast<int>(std::count_if(
            all.begin(), all.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// The journal files in a folder, oldest first.
std::vector<std::string> JournalFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (IsJournalFileName(e.path().filename().string()))
            names.push_back(e.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The journal files in a folder, oldest first, with their contents run together.
std::string AllJournals(const std::string& folder) {
    std::string text;
    for (const auto& n : JournalFiles(folder)) text += ReadAll(n);
    return text;
}

// The real folder, counting how often the journal tried to open it and to append.
class CountingFolder final : public JournalStore {
  public:
    explicit CountingFolder(
        std::shared_ptr<std::atomic<int>> opens,
        std::shared_ptr<std::atomic<int>> appends = std::make_shared<std::atomic<int>>(0))
        : opens_(std::move(opens)), appends_(std::move(appends)) {}
    bool Open(const std::string& path, FileError& error) override {
        ++*opens_;
        return folder_.Open(path, error);
    }
    bool IsOpen() const override { return folder_.IsOpen(); }
    const std::string& Path() const override { return folder_.Path(); }
    bool CreateNewFile(const std::string& name, FileError& error) override {
        return folder_.CreateNewFile(name, error);
    }
    bool HasFile() const override { return folder_.HasFile(); }
    const std::string& FileName() const override { return folder_.FileName(); }
    uint64_t FileSize() const override { return folder_.FileSize(); }
    std::size_t Append(std::string_view bytes, FileError& error) override {
        ++*appends_;
        return folder_.Append(bytes, error);
    }
    void CloseFile() override { folder_.CloseFile(); }
    void RemoveEmptyFile() override { folder_.RemoveEmptyFile(); }
    void HoldFile() override { folder_.HoldFile(); }
    void LetGoOfMoved() override { folder_.LetGoOfMoved(); }
    std::vector<Entry> Files() const override { return folder_.Files(); }
    bool RemoveUnused(const std::string& name) override { return folder_.RemoveUnused(name); }
    bool CopyTo(const std::vector<std::string>& names, const std::string& target,
                FileError& error) const override {
        return folder_.CopyTo(names, target, error);
    }

  private:
    std::shared_ptr<std::atomic<int>> opens_;
    std::shared_ptr<std::atomic<int>> appends_;
    JournalFolder folder_;
};

// The CLOCK_MONOTONIC times of the numbered lines the crash test's writer left, in order.
std::vector<long long> LineTimes(const std::string& text) {
    std::vector<long long> times;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long n = -1;
        long long ns = 0;
        if (fields >> n >> ns)
            times.push_back(ns);
    }
    return times;
}

class JournalTest : public ::testing::Test {
  protected:
    JournalSettings Settings() const {
        JournalSettings s;
        s.Folder = folder_;
        s.WriteEvery = 20ms;
        s.RetryEvery = 50ms;
        return s;
    }

    test::TempDir dir_;
    std::string folder_ = dir_.Path() + "/state/dln7w-console";
    Notices notices_;
};

TEST_F(JournalTest, LinesReachAPrivateFileInOrder) {
    Journal journal(Settings(), notices_.Callback());
    const std::string lines = Lines(0, 5000);
    for (int i = 0; i < 5000; ++i) journal.Append(Lines(i, i + 1));
    ASSERT_TRUE(journal.WaitWritten(5s));
    const std::string file = journal.CurrentFile();
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(folder_));
    EXPECT_TRUE(IsJournalFileName(fs::path(file).filename().string()));
    EXPECT_EQ(ReadAll(file), lines);
    EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(notices_.Get().empty());
}

TEST_F(JournalTest, FileNames) {
    struct Case {
        const char* name;
        bool journal;
    };
    const Case cases[] = {
        {"2026-12-14_10-33-38_4711.log", true},    {"2026-12-14_10-33-38_4711_02.log", true},
        {"2026-12-14_10-33-38_4711_2.log", false}, {"2026-12-14_10-33-38_.log", false},
        {"2026-12-14_10-33-38_4711_.log", false},  {"2026-12-14 10-33-38_4711.log", false},
        {"2026-12-14_10-33-38_4711.txt", false},   {"notes.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsJournalFileName(c.name), c.journal);
    }
}

TEST_F(JournalTest, PlantedLinksAreNeverFollowed) {
    fs::create_directories(folder_);
    const std::string victim = dir_.Path() + "/victim";
    std::ofstream(victim) << "precious\n";
    // Links under every name the journal could pick in the next seconds.
    const std::time_t now = std::time(nullptr);
    for (int s = 0; s < 5; ++s) {
        const std::time_t t = now + s;
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
        fs::create_symlink(victim, folder_ + "/" + stamp + "_" + std::to_string(getpid()) + ".log");
    }
    {
        Journal journal(Settings(), notices_.Callback());
        journal.Append("through a link?\n");
        ASSERT_TRUE(journal.WaitWritten(5s));
        EXPECT_FALSE(fs::is_symlink(journal.CurrentFile()));
        EXPECT_EQ(ReadAll(journal.CurrentFile()), "through a link?\n");
    }
    EXPECT_EQ(ReadAll(victim), "precious\n");

    // The folder itself replaced by a link: refused, told once.
    const std::string elsewhere = dir_.Path() + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::remove_all(folder_);
    fs::create_directory_symlink(elsewhere, folder_);
    Journal journal(Settings(), notices_.Callback());
    journal.Append("x\n");
    ASSERT_TRUE(notices_.WaitFor("Журнал не записывается: " + folder_ + ": "));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The folder cannot be made: one line says so, lines wait in memory up to the queue's bound,
// and writing resumes by itself once the way is clear, telling what was lost.
TEST_F(JournalTest, FolderThatCannotBeMadeThenCan) {
    const std::string blocker = dir_.Path() + "/state";
    std::ofstream(blocker) << "a file where the folder's parent should be";
    JournalSettings settings = Settings();
    settings.QueueBytes = 4096;
    const auto opens = std::make_shared<std::atomic<int>>(0);
    settings.MakeStore = [opens] { return std::make_unique<CountingFolder>(opens); };
    Journal journal(settings, notices_.Callback());
    journal.Append(Lines(0, 10, "early"));
    ASSERT_TRUE(notices_.WaitFor("Журнал не записывается: " + folder_ + ": "));
    constexpr int AFewRetries = 4;
    ASSERT_TRUE(WaitUntil([&] { return opens->load() > AFewRetries; }));
    EXPECT_EQ(notices_.Count("Журнал не записывается"), 1) << "still one notice";
    EXPECT_TRUE(journal.CurrentFile().empty());
    int refused = 0;
    for (int i = 0; i < 500; ++i)
        refused += journal.Append(Lines(i, i + 1, "waiting")) == Journal::Queued::Yes ? 0 : 1;
    EXPECT_GT(refused, 0);

    fs::remove(blocker);
    ASSERT_TRUE(notices_.WaitFor("Журнал снова записывается: "));
    const std::string resumed = notices_.Get().back();
    EXPECT_NE(resumed.find(" (не записано строк: " + std::to_string(refused) + ")"),
              std::string::npos)
        << resumed;
    journal.Append("after\n");
    ASSERT_TRUE(journal.WaitWritten(5s));
    const std::string text = ReadAll(journal.CurrentFile());
    EXPECT_EQ(text.rfind(Lines(0, 10, "early"), 0), 0u);  // the early lines were kept
    EXPECT_EQ(text.substr(text.size() - 6), "after\n");
}

// The file-size limit plays a full disk: no room at all, then some, then enough. A file that
// got no line is not left behind; each retry writes whole lines as far as the room goes, into
// the same file, and the rest follows once there is room.
TEST_F(JournalTest, FullDiskResumesWithWhateverRoomThereIs) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto limit = [saved](rlim_t bytes) {
        rlimit small = saved;
        small.rlim_cur = bytes;
        return setrlimit(RLIMIT_FSIZE, &small) == 0;
    };
    struct Restore {
        rlimit saved;
        ~Restore() { setrlimit(RLIMIT_FSIZE, &saved); }
    } restore{saved};
    JournalSettings settings = Settings();
    const auto appends = std::make_shared<std::atomic<int>>(0);
    settings.MakeStore = [appends] {
        return std::make_unique<CountingFolder>(std::make_shared<std::atomic<int>>(0), appends);
    };
    const std::string lines = Lines(0, 200, "big");  // 6 to 8 bytes a line, 1490 in all
    constexpr int AFewRetries = 5;

    ASSERT_TRUE(limit(0));
    Journal journal(settings, notices_.Callback());
    journal.Append(lines);
    ASSERT_TRUE(notices_.WaitFor("Журнал не записывается: " + folder_ + "/"));
    EXPECT_NE(notices_.Get().front().find(": превышен допустимый размер файла"), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return appends->load() > AFewRetries; }));
    EXPECT_TRUE(WaitUntil([&] { return JournalFiles(folder_).empty(); }, 2s))
        << JournalFiles(folder_).size() << " empty files";

    ASSERT_TRUE(limit(300));
    ASSERT_TRUE(WaitUntil([&] {
        const auto files = JournalFiles(folder_);
        return files.size() == 1 && fs::file_size(files[0]) > 300 - 8;
    })) << "no progress with 300 bytes of room";
    const int before = appends->load();
    ASSERT_TRUE(WaitUntil([&] { return appends->load() > before + AFewRetries; }));
    const std::vector<std::string> files = JournalFiles(folder_);
    ASSERT_EQ(files.size(), 1u);
    const std::string part = ReadAll(files[0]);
    EXPECT_LE(part.size(), 300u);
    EXPECT_EQ(part.back(), '\n');
    EXPECT_EQ(lines.rfind(part, 0), 0u) << "whole lines, in order";
    EXPECT_EQ(notices_.Count("Журнал снова записывается"), 0);

    ASSERT_TRUE(limit(saved.rlim_cur));
    ASSERT_TRUE(notices_.WaitFor("Журнал снова записывается: " + files[0]));
    ASSERT_TRUE(journal.WaitWritten(5s));
    EXPECT_EQ(JournalFiles(folder_), files);
    EXPECT_EQ(ReadAll(files[0]), lines);
}

TEST_F(JournalTest, CapRemovesTheOldestWholeFilesOnly) {
    fs::create_directories(folder_);
    const auto make = [&](const std::string& name, std::size_t size) {
        std::ofstream(folder_ + "/" + name) << std::string(size, 'x');
    };
    make("2020-01-01_00-00-00_1.log", 4000);  // oldest: goes
    make("2020-01-01_00-00-01_1.log", 4000);  // held by a running console: stays
    make("2020-01-02_00-00-00_1.log", 4000);  // goes
    make("2020-01-03_00-00-00_1.log", 4000);  // fits under the cap: stays
    make("notes.txt", 50000);                 // not a journal: never touched
    const int held = open((folder_ + "/2020-01-01_00-00-01_1.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    JournalSettings settings = Settings();
    settings.CapBytes = 10000;
    Journal journal(settings, notices_.Callback());
    journal.Append(std::string(999, 'y') + "\n");
    ASSERT_TRUE(journal.WaitWritten(5s));
    // 4 × 4000 + 1000 = 17000 > 10000: the oldest unheld files go until it fits.
    EXPECT_FALSE(fs::exists(folder_ + "/2020-01-01_00-00-00_1.log"));
    EXPECT_TRUE(fs::exists(folder_ + "/2020-01-01_00-00-01_1.log"));
    EXPECT_FALSE(fs::exists(folder_ + "/2020-01-02_00-00-00_1.log"));
    EXPECT_TRUE(fs::exists(folder_ + "/2020-01-03_00-00-00_1.log"));
    EXPECT_TRUE(fs::exists(folder_ + "/notes.txt"));
    EXPECT_TRUE(fs::exists(journal.CurrentFile()));
    close(held);

    // A run that writes far more than the cap: files roll over, the total stays under it.
    for (int i = 0; i < 400; ++i) journal.Append(std::string(99, 'z') + "\n");
    ASSERT_TRUE(journal.WaitWritten(5s));
    uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(folder_)) {
        if (IsJournalFileName(e.path().filename().string()))
            total += fs::file_size(e.path());
    }
    EXPECT_LE(total, settings.CapBytes);
    EXPECT_TRUE(fs::exists(journal.CurrentFile()));
}

// A run that writes more than the cap: older files go, but never a run's first file (its
// beginning) while that run lasts, this one's or another console's.
TEST_F(JournalTest, CapKeepsEachRunsFirstFile) {
    JournalSettings settings = Settings();
    settings.CapBytes = 16 * 1024;  // files of 4096 bytes (a quarter, but at least 4096)
    const std::string line = std::string(99, 'z') + "\n";
    Journal other(settings, notices_.Callback());
    other.Append("other run\n");
    ASSERT_TRUE(other.WaitWritten(5s));
    const std::string otherFirst = other.CurrentFile();
    for (int i = 0; i < 100; ++i) other.Append(line);  // on into its third file
    ASSERT_TRUE(other.WaitWritten(5s));
    const std::vector<std::string> otherFiles = JournalFiles(folder_);
    ASSERT_EQ(otherFiles.size(), 3u);
    ASSERT_EQ(otherFiles[0], otherFirst);

    Journal journal(settings, notices_.Callback());
    journal.Append("Подключено\n");
    ASSERT_TRUE(journal.WaitWritten(5s));
    const std::string first = journal.CurrentFile();
    for (int i = 0; i < 400; ++i) journal.Append(line);  // 40 000 bytes: the cap's twice over
    ASSERT_TRUE(journal.WaitWritten(5s));
    EXPECT_EQ(ReadAll(first).rfind("Подключено\n", 0), 0u);
    EXPECT_EQ(ReadAll(otherFirst).rfind("other run\n", 0), 0u);
    EXPECT_FALSE(fs::exists(otherFiles[1])) << "the oldest file nobody holds goes first";
    EXPECT_TRUE(fs::exists(otherFiles[2])) << "the other console's file in use stays";
}

// Received bytes far beyond the rate: what passes is written, the rest is counted in lines of
// its own, and together they account for every byte offered. The flood offers more than the
// cap, yet older runs' files stay.
TEST_F(JournalTest, ReceivedFloodIsCountedNotWritten) {
    fs::create_directories(folder_);
    const std::string older = folder_ + "/2020-01-01_00-00-00_1.log";
    std::ofstream(older) << "an older run\n";
    JournalSettings settings = Settings();
    settings.CapBytes = 64 * 1024;
    settings.ReceivedBytesPerSecond = 4000;
    settings.MakeLine = [](const JournalNotice& n) { return "stamp: " + JournalNoticeText(n); };
    uint64_t offered = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        Journal journal(settings, notices_.Callback());
        journal.Append("Подключено\n");
        // 1 to 200 bytes a line, 3 characters a byte: some 300 kB offered.
        for (int i = 0; i < 3000; ++i) {
            const int count = 1 + i % 200;
            offered += static_cast<uint64_t>(count);
            const std::string shown = "rx " + std::to_string(count) + " " +
                                      std::string(static_cast<std::size_t>(3 * count), 'x') + "\n";
            journal.Append(shown, LineKind::Received, static_cast<uint64_t>(count));
        }
        journal.Append("Отключено\n");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::istringstream text(AllJournals(folder_));
    std::string line;
    uint64_t written = 0;
    uint64_t counted = 0;
    int summaries = 0;
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        uint64_t n = 0;
        if (word == "rx" && fields >> n) {
            written += n;
        } else if (line.rfind("stamp: Не записано в журнал принятых байт: ", 0) == 0) {
            counted += std::stoull(line.substr(line.rfind(' ') + 1));
            ++summaries;
        }
    }
    EXPECT_EQ(written + counted, offered);
    EXPECT_GT(summaries, 0);
    // Each window of a second lets through 4000 bytes at most.
    EXPECT_LE(written, static_cast<uint64_t>(4000 * (seconds + 1)));
    EXPECT_EQ(AllJournals(folder_).rfind("an older run\nПодключено\n", 0), 0u);
}

TEST_F(JournalTest, SavedCopyHoldsTheRun) {
    Journal journal(Settings(), notices_.Callback());
    journal.Append(Lines(0, 100));
    const std::string target = dir_.Path() + "/copy.log";
    std::ofstream(target) << "old contents";
    journal.SaveCopy(target);
    ASSERT_TRUE(notices_.WaitFor("Журнал сохранён в " + target));
    EXPECT_EQ(ReadAll(target), Lines(0, 100));
    journal.SaveCopy(dir_.Path() + "/no/such/folder/copy.log");
    EXPECT_TRUE(notices_.WaitFor("Не удалось сохранить журнал в " + dir_.Path() +
                                 "/no/such/folder/copy.log: "));
}

// Killed without warning, the program loses at most the last second of lines.
TEST_F(JournalTest, CrashLosesAtMostTheLastSecond) {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(DLN7W_JOURNAL_WRITER, DLN7W_JOURNAL_WRITER, folder_.c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    char ready[8] = {};
    ASSERT_GT(read(out[0], ready, sizeof ready), 0);
    close(out[0]);
    // Let it write for a while: until what reached the disk spans more than a second of lines.
    const bool wroteForASecond = WaitUntil(
        [this] {
            std::error_code ec;
            if (!fs::is_directory(folder_, ec))
                return false;
            const std::vector<long long> times = LineTimes(AllJournals(folder_));
            return times.size() > 1 && times.back() - times.front() > 1'000'000'000LL;
        },
        20s, 10ms);  // each look reads the files
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(wroteForASecond);
    const long long killedNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;

    std::istringstream lines(AllJournals(folder_));
    long expected = 0;
    long long lastNs = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long n = -1;
        fields >> n >> lastNs;
        ASSERT_EQ(n, expected) << "lines are whole and in order";
        ++expected;
    }
    ASSERT_GT(expected, 0);
    EXPECT_GE(lastNs, killedNs - 1000000000LL) << "more than the last second was lost";
}

}  // namespace
}  // namespace dln7w
