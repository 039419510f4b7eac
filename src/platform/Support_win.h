#pragma once
// Small helpers the Windows side of the platform layer shares: the owner of a kernel handle,
// text conversion between the program's UTF-8 and the system's UTF-16 (the one place where
// either crosses into the other), the environment read as the system keeps it, and new files
// made beside another one. Windows only.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dln7w {

// A file call's error as the errno value the journal and the reports speak of: the few reasons
// they tell apart, the rest as EIO.
int FileErrno(DWORD error);

// The owner of one kernel handle; both null and INVALID_HANDLE_VALUE count as none, since
// different calls report failure with different ones.
// Thread safety: none; like any value, one thread at a time.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : h_(h) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.h_, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() { return std::exchange(h_, nullptr); }
    void Reset(HANDLE h = nullptr) {
        if (Valid())
            CloseHandle(h_);  // nothing useful can be done about a failed close
        h_ = h;
    }

  private:
    HANDLE h_ = nullptr;
};

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
inline std::wstring Widen(std::string_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
inline std::string Narrow(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

// The environment variable `name` in UTF-8, read with the wide API: the C library's narrow copy
// holds it in the ANSI code page, which cannot spell every user's folder. Unset: nullopt.
inline std::optional<std::string> EnvironmentText(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        if (n < value.size()) {
            value.resize(n);
            return Narrow(value);
        }
        value.resize(n);  // the size it needs, its terminating null included
    }
}

// How long a wait that failed (WAIT_FAILED: a handle no longer valid) rests before it returns.
constexpr DWORD FailedWaitRestMs = 10;

// WaitForMultipleObjects for any of `handles`; a wait the system refuses returns WAIT_FAILED
// only after resting up to FailedWaitRestMs (never past `timeoutMs`), so that a loop around it
// cannot spin on a broken handle.
inline DWORD WaitForAnyOrRest(const HANDLE* handles, DWORD count, DWORD timeoutMs) {
    const DWORD w = WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
    if (w == WAIT_FAILED) {
        const DWORD error = GetLastError();
        Sleep(timeoutMs < FailedWaitRestMs ? timeoutMs : FailedWaitRestMs);
        SetLastError(error);
    }
    return w;
}

// Makes a new file beside `target`, named ".dln7w-<tag>-<process>-<n>.tmp" with a number no
// other call of this process used, for writing without sharing; `temp` receives its path.
// Nothing of that name is ever opened or followed: a name taken (a file left by a process that
// had the same number, something planted) is passed over for the next one. GetLastError tells
// why it failed.
UniqueHandle CreateFileBeside(const std::string& target, const char* tag, std::string& temp);

}  // namespace dln7w
