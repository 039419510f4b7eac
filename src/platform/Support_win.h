#pragma once
// Small helpers the Windows side of the platform layer shares: the owner of a kernel handle
// and text conversion between the program's UTF-8 and the system's UTF-16. Windows only.

#include <windows.h>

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

}  // namespace dln7w
