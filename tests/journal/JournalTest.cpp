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

// The notices a journal gave, collected from its writer thread.
class Notices {
  public:
    Journal::Notice Callback() {
        return [this](const std::string& m) {
            std::lock_guard lock(mutex_);
            messages_.push_back(m);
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

// The journal files in a folder, oldest first, with their contents run together.
std::string AllJournals(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (IsJournalFileName(e.path().filename().string()))
            names.push_back(e.path().string());
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& n : names) text += ReadAll(n);
    return text;
}

// The real folder, counting how often the journal tried to open it.
class CountingFolder final : public JournalStore {
  public:
    explicit CountingFolder(std::shared_ptr<std::atomic<int>> opens) : opens_(std::move(opens)) {}
    bool Open(const std::string& path, FileError& error) override {
        ++*opens_;
        return folder_.Open(path, error);
    }
    bool IsOpen() const override { return folder_.IsOpen(); }
    const std::string& Path() const override { return folder_.Path(); }
    bool CreateFile(const std::string& name, FileError& error) override {
        return folder_.CreateFile(name, error);
    }
    bool HasFile() const override { return folder_.HasFile(); }
    const std::string& FileName() const override { return folder_.FileName(); }
    uint64_t FileSize() const override { return folder_.FileSize(); }
    bool Append(std::string_view bytes, FileError& error) override {
        return folder_.Append(bytes, error);
    }
    void CloseFile() override { folder_.CloseFile(); }
    std::vector<Entry> Files() const override { return folder_.Files(); }
    bool RemoveUnused(const std::string& name) override { return folder_.RemoveUnused(name); }
    bool CopyTo(const std::vector<std::string>& names, const std::string& target,
                FileError& error) const override {
        return folder_.CopyTo(names, target, error);
    }

  private:
    std::shared_ptr<std::atomic<int>> opens_;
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

// A full disk (here: the file-size limit) fails the write whole; the file ends with a whole line.
TEST_F(JournalTest, FullDiskCutsNoLineAndResumes) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    Journal journal(Settings(), notices_.Callback());
    journal.Append("first\n");
    ASSERT_TRUE(journal.WaitWritten(5s));
    const std::string first = journal.CurrentFile();

    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    journal.Append(Lines(0, 200, "big"));  // 200 lines of 8 bytes and more: past 1000 bytes
    const bool told =
        notices_.WaitFor("Журнал не записывается: " + first + ": превышен допустимый размер файла");
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_TRUE(told);
    EXPECT_EQ(ReadAll(first), "first\n");  // not one byte of the failed block

    ASSERT_TRUE(notices_.WaitFor("Журнал снова записывается: "));
    ASSERT_TRUE(journal.WaitWritten(5s));
    EXPECT_NE(journal.CurrentFile(), first);  // a new file
    EXPECT_EQ(ReadAll(journal.CurrentFile()), Lines(0, 200, "big"));
    EXPECT_EQ(AllJournals(folder_), "first\n" + Lines(0, 200, "big"));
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
