// Paths with Cyrillic in them, as a Russian user name puts into every profile folder: the
// local application data folder read from the environment, the journal's folder and files, the
// reports, a file written whole (the exchange window's CSV, "Сохранить как…") and the
// temporary files made beside a target. Each is checked with the system's own wide calls.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/JournalFolder.h"
#include "platform/ReportFolder.h"
#include "platform/Support_win.h"

namespace dln7w {
namespace {

// A profile folder of a user named in Cyrillic, under this run's temporary folder.
std::wstring ScratchProfile() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp) + L"Пользователь Ёлкин-" + std::to_wstring(GetCurrentProcessId());
}

std::string ReadWhole(const std::string& path) {
    const UniqueHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!file.Valid())
        return "<missing: error " + std::to_string(GetLastError()) + ">";
    std::string text(4096, '\0');
    DWORD n = 0;
    ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    text.resize(n);
    return text;
}

class CyrillicPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = EnvironmentText(L"LOCALAPPDATA");
        profile_ = ScratchProfile();
        local_ = profile_ + L"\\AppData\\Local";
        // Through the C library, as a process started with it would have it: the library's own
        // narrow copy then holds it in the ANSI code page, which has no Cyrillic here.
        ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", local_.c_str()), 0);
    }
    void TearDown() override {
        _wputenv_s(L"LOCALAPPDATA", saved_ ? Widen(*saved_).c_str() : L"");
        // What the tests made, deepest first.
        const std::string base = Narrow(profile_);
        for (const char* file :
             {"\\AppData\\Local\\dln7w-console\\reports\\отчёт.html",
              "\\AppData\\Local\\dln7w-console\\журнал.log", "\\копия журнала.log", "\\обмен.csv"})
            DeleteFileW(Widen(base + file).c_str());
        for (const char* folder :
             {"\\AppData\\Local\\dln7w-console\\reports", "\\AppData\\Local\\dln7w-console",
              "\\AppData\\Local", "\\AppData", ""})
            RemoveDirectoryW(Widen(base + folder).c_str());
    }

    std::optional<std::string> saved_;
    std::wstring profile_;
    std::wstring local_;
};

TEST_F(CyrillicPaths, TheEnvironmentIsReadAsTheSystemHoldsIt) {
    EXPECT_EQ(EnvironmentText(L"LOCALAPPDATA"), Narrow(local_));
    EXPECT_EQ(DefaultJournalFolder(), Narrow(local_) + "\\dln7w-console");
    EXPECT_EQ(DefaultReportFolder(), Narrow(local_) + "\\dln7w-console\\reports");
    EXPECT_EQ(EnvironmentText(L"DLN7W_SURELY_UNSET_VARIABLE"), std::nullopt);
}

TEST_F(CyrillicPaths, JournalFilesAndTheirCopy) {
    JournalFolder folder;
    FileError error;
    ASSERT_TRUE(folder.Open(DefaultJournalFolder(), error)) << error.Path << ": " << error.Errno;
    ASSERT_TRUE(folder.CreateNewFile("журнал.log", error)) << error.Path << ": " << error.Errno;
    const std::string line = "12.01.2027 10:00:00: Подключено к COM5\n";
    EXPECT_EQ(folder.Append(line, error), line.size());
    const std::vector<JournalStore::Entry> files = folder.Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Name, "журнал.log");
    EXPECT_EQ(files[0].Size, line.size());
    const std::string copy = Narrow(profile_) + "\\копия журнала.log";
    ASSERT_TRUE(folder.CopyTo({"журнал.log"}, copy, error)) << error.Path << ": " << error.Errno;
    EXPECT_EQ(ReadWhole(copy), line);
    folder.CloseFile();
}

TEST_F(CyrillicPaths, ReportsAndFilesWrittenWhole) {
    ReportFolder reports;
    FileError error;
    ASSERT_TRUE(reports.Open(DefaultReportFolder(), error)) << error.Path << ": " << error.Errno;
    ASSERT_TRUE(reports.WriteNew("отчёт.html", "<p>Проверка табло</p>", error))
        << error.Path << ": " << error.Errno;
    EXPECT_EQ(ReadWhole(reports.FilePath("отчёт.html")), "<p>Проверка табло</p>");
    ASSERT_EQ(reports.Files().size(), 1u);
    EXPECT_EQ(reports.Files()[0].Name, "отчёт.html");

    // Written, then replaced as a whole.
    const std::string csv = Narrow(profile_) + "\\обмен.csv";
    ASSERT_TRUE(WriteWholeFile(csv, "\"время\";\"направление\"\r\n", error))
        << error.Path << ": " << error.Errno;
    ASSERT_TRUE(WriteWholeFile(csv, "\"время\"\r\n", error)) << error.Path << ": " << error.Errno;
    EXPECT_EQ(ReadWhole(csv), "\"время\"\r\n");
}

// Two temporary files beside one target at the same moment (the journal's copy and a report
// saved meanwhile, within one tick of the clock) get names of their own.
TEST_F(CyrillicPaths, TemporaryFilesBesideOneTargetNeverShareAName) {
    ASSERT_TRUE(CreateDirectoryW(profile_.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    const std::string target = Narrow(profile_) + "\\обмен.csv";
    std::string first;
    std::string second;
    UniqueHandle a = CreateFileBeside(target, "report", first);
    UniqueHandle b = CreateFileBeside(target, "report", second);
    ASSERT_TRUE(a.Valid()) << GetLastError();
    ASSERT_TRUE(b.Valid()) << GetLastError();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(Narrow(profile_) + "\\.dln7w-report-", 0), 0u) << first;
    a.Reset();
    b.Reset();
    EXPECT_TRUE(DeleteFileW(Widen(first).c_str()));
    EXPECT_TRUE(DeleteFileW(Widen(second).c_str()));
}

}  // namespace
}  // namespace dln7w
