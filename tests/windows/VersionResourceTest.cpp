// The resources of the shipped program file (DLN7W_CONSOLE_EXE). The version record: its fixed
// part carries the project version, and it is written in Russian for the ANSI code page 1251,
// the one language block its readers look up, and filed under Russian in the resource
// directory. The application manifest: an activation context is made from it, as the loader
// makes one before the program starts, with per-monitor DPI awareness and Windows 10 and 11
// among the supported systems.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring Wide(const std::string& text) {
    return {text.begin(), text.end()};  // the path is plain ASCII
}

class VersionResourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* exe = std::getenv("DLN7W_CONSOLE_EXE");
        ASSERT_NE(exe, nullptr) << "DLN7W_CONSOLE_EXE names the program file";
        const std::wstring path = Wide(exe);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version record in " << exe << ", error " << GetLastError();
        info_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info_.data()));
    }

    // The value at `key`, or an empty span when the record has none.
    std::pair<const void*, UINT> Query(const wchar_t* key) {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(info_.data(), key, &value, &length))
            return {nullptr, 0};
        return {value, length};
    }

    std::vector<char> info_;
};

TEST_F(VersionResourceTest, FixedPartCarriesTheProjectVersion) {
    const auto [value, length] = Query(L"\\");
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    // 1.0.0.0: high and low words of FileVersionMS, then of FileVersionLS.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 0));
}

TEST_F(VersionResourceTest, TranslationIsRussianInCodePage1251) {
    const auto [value, length] = Query(L"\\VarFileInfo\\Translation");
    ASSERT_EQ(length, 2 * sizeof(WORD)) << "exactly one translation";
    const auto* words = static_cast<const WORD*>(value);
    EXPECT_EQ(words[0], 0x0419);  // LANG_RUSSIAN, SUBLANG_DEFAULT
    EXPECT_EQ(words[1], 1251);    // 0x04E3
}

TEST_F(VersionResourceTest, StringsAreFoundUnderThatTranslation) {
    struct Case {
        const char* label;
        const wchar_t* key;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"FileVersion", L"\\StringFileInfo\\041904E3\\FileVersion", L"1.0.0.0"},
        {"ProductVersion", L"\\StringFileInfo\\041904E3\\ProductVersion", L"1.0.0.0"},
        {"OriginalFilename", L"\\StringFileInfo\\041904E3\\OriginalFilename", L"dln7w-console.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto [value, length] = Query(c.key);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), c.expected);
    }
    // The English block the program once carried is gone.
    EXPECT_EQ(Query(L"\\StringFileInfo\\040904B0\\FileVersion").first, nullptr);
}

// The program file loaded as data, for its resource directory.
class ProgramResources : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* exe = std::getenv("DLN7W_CONSOLE_EXE");
        ASSERT_NE(exe, nullptr) << "DLN7W_CONSOLE_EXE names the program file";
        path_ = Wide(exe);
        module_ = LoadLibraryExW(path_.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    std::wstring path_;
    HMODULE module_ = nullptr;
};

// The resource types by number: this program is built without UNICODE.
const wchar_t* const VersionType = MAKEINTRESOURCEW(16);   // RT_VERSION
const wchar_t* const ManifestType = MAKEINTRESOURCEW(24);  // RT_MANIFEST

TEST_F(ProgramResources, VersionRecordIsFiledUnderRussian) {
    const wchar_t* const version = MAKEINTRESOURCEW(1);
    EXPECT_NE(
        FindResourceExW(module_, VersionType, version, MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)),
        nullptr);
    EXPECT_EQ(FindResourceExW(module_, VersionType, version,
                              MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
              nullptr);
}

TEST_F(ProgramResources, ManifestMakesAnActivationContext) {
    ASSERT_NE(FindResourceW(module_, MAKEINTRESOURCEW(1), ManifestType), nullptr);
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path_.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    const HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the manifest does not parse: " << GetLastError();
    wchar_t value[64] = {};
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxSettingsW(0, context,
                                     L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                     L"dpiAwareness", value, std::size(value), &written));
    EXPECT_EQ(std::wstring(value).rfind(L"PerMonitorV2", 0), 0u);
    EXPECT_TRUE(QueryActCtxSettingsW(0, context,
                                     L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                     L"dpiAware", value, std::size(value), &written));
    EXPECT_EQ(std::wstring(value), L"true/pm");
    // No UTF-8 code page: the program calls the system's wide functions.
    EXPECT_FALSE(QueryActCtxSettingsW(0, context,
                                      L"http://schemas.microsoft.com/SMI/2019/WindowsSettings",
                                      L"activeCodePage", value, std::size(value), &written));
    ReleaseActCtx(context);
}

}  // namespace
