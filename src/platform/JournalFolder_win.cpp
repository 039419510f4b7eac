#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/JournalFolder.h"
#include "platform/Support_win.h"

namespace dln7w {

// The system's own number for it (WSAEDQUOT): no C library value exists here.
const int QuotaExceededErrno = 10069;

namespace {

constexpr const char* FolderName = "dln7w-console";

bool Fail(FileError& error, const std::string& path, int code) {
    error.Errno = code;
    error.Path = path;
    return false;
}

bool FailSystem(FileError& error, const std::string& path) {
    return Fail(error, path, FileErrno(GetLastError()));
}

bool IsAbsolute(const std::string& path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || path.rfind("\\\\", 0) == 0;
}

std::string LocalAppData() {
    // The environment first, so that tests can point it at a scratch folder.
    const std::optional<std::string> value = EnvironmentText(L"LOCALAPPDATA");
    if (value && IsAbsolute(*value))
        return *value;
    PWSTR known = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known)))
        folder = Narrow(known);
    CoTaskMemFree(known);
    return folder;
}

// The parents of `path`, made where missing; existing ones are left as they are.
void MakeParents(const std::string& path) {
    for (std::size_t sep = path.find_first_of("\\/", 3); sep != std::string::npos;
         sep = path.find_first_of("\\/", sep + 1)) {
        CreateDirectoryW(Widen(path.substr(0, sep)).c_str(), nullptr);
    }
}

bool IsPlainFile(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The bytes that went in before a write failed (GetLastError says why), or all of them.
std::size_t WriteSome(HANDLE file, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(file, data + done, chunk, &n, nullptr) || n == 0)
            break;
        done += n;
    }
    return done;
}

bool WriteAll(HANDLE file, const char* data, std::size_t size) {
    return WriteSome(file, data, size) == size;
}

// Opens `path` for deletion; fails while anyone holds it without sharing deletion.
UniqueHandle OpenForDeletion(const std::string& path) {
    return UniqueHandle(CreateFileW(Widen(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool Delete(HANDLE file) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

}  // namespace

int FileErrno(DWORD error) {
    constexpr DWORD DiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, not in these headers
    if (error == DiskQuotaExceeded)
        return QuotaExceededErrno;
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        default:
            return EIO;
    }
}

UniqueHandle CreateFileBeside(const std::string& target, const char* tag, std::string& temp) {
    // Names are counted, never timed: two made within one clock tick differ all the same.
    static std::atomic<uint64_t> made{0};
    constexpr int Attempts = 100;
    const std::size_t sep = target.find_last_of("\\/");
    const std::string folder = sep == std::string::npos ? std::string() : target.substr(0, sep + 1);
    const std::string stem =
        folder + ".dln7w-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-";
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        temp = stem + std::to_string(made.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        // CREATE_NEW fails on anything of that name, a planted link included.
        UniqueHandle file(CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Valid() ||
            (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return file;
    }
    return UniqueHandle();  // GetLastError still says the names were taken
}

// The folder stays open without delete sharing, so it cannot be renamed or replaced while the
// journal uses it; the file in use is shared for reading only, so no other console's clean-up
// can delete it.
struct JournalFolder::Handles {
    UniqueHandle dir;
    UniqueHandle file;
    UniqueHandle held;  // keeps a closed file from deletion (HoldFile)
};

std::string DefaultJournalFolder() {
    const std::string base = LocalAppData();
    return (base.empty() ? std::string(".") : base) + "\\" + FolderName;
}

JournalFolder::JournalFolder() : handles_(std::make_unique<Handles>()) {}
JournalFolder::~JournalFolder() = default;

bool JournalFolder::IsOpen() const {
    return handles_->dir.Valid();
}

bool JournalFolder::HasFile() const {
    return handles_->file.Valid();
}

bool JournalFolder::Open(const std::string& path, FileError& error) {
    CloseFile();
    handles_->dir.Reset();
    path_ = path;
    MakeParents(path);
    // The folder inherits the access rules of the user's own profile folder it is made in.
    if (!CreateDirectoryW(Widen(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return FailSystem(error, path);
    // The reparse point itself is opened, never followed: a junction or link in place of the
    // folder is refused below.
    UniqueHandle dir(CreateFileW(Widen(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
    if (!dir.Valid())
        return FailSystem(error, path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(dir.Get(), &info))
        return FailSystem(error, path);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return Fail(error, path, ENOTDIR);
    handles_->dir = std::move(dir);
    return true;
}

bool JournalFolder::CreateNewFile(const std::string& name, FileError& error) {
    CloseFile();
    const std::string path = path_ + "\\" + name;
    if (!IsOpen())
        return Fail(error, path, EBADF);
    // CREATE_NEW fails on anything of that name, a planted link included.
    UniqueHandle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    if (!file.Valid())
        return FailSystem(error, path);
    handles_->file = std::move(file);
    fileName_ = name;
    fileSize_ = 0;
    return true;
}

std::size_t JournalFolder::Append(std::string_view bytes, FileError& error) {
    const std::string path = path_ + "\\" + fileName_;
    if (!HasFile()) {
        Fail(error, path, EBADF);
        return 0;
    }
    const HANDLE file = handles_->file.Get();
    const std::size_t wrote = WriteSome(file, bytes.data(), bytes.size());
    if (wrote == bytes.size()) {
        fileSize_ += wrote;
        return wrote;
    }
    FailSystem(error, path);
    // A full disk takes what fits: the whole lines stay, the start of the next one goes.
    const std::size_t end = wrote == 0 ? std::string_view::npos : bytes.rfind('\n', wrote - 1);
    const std::size_t kept = end == std::string_view::npos ? 0 : end + 1;
    if (kept < wrote) {
        LARGE_INTEGER cut{};
        cut.QuadPart = static_cast<LONGLONG>(fileSize_ + kept);
        if (!SetFilePointerEx(file, cut, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
            CloseFile();  // the next line must not be glued to the torn one
            return kept;
        }
    }
    fileSize_ += kept;
    return kept;
}

void JournalFolder::CloseFile() {
    handles_->file.Reset();
    fileName_.clear();
    fileSize_ = 0;
}

void JournalFolder::RemoveEmptyFile() {
    const bool empty = HasFile() && fileSize_ == 0;
    const std::string path = path_ + "\\" + fileName_;
    // Closed first: the file in use shares no deletion, its own handle included.
    CloseFile();
    if (!empty)
        return;
    const UniqueHandle file = OpenForDeletion(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.Valid() && GetFileInformationByHandle(file.Get(), &info) && IsPlainFile(info) &&
        info.nFileSizeHigh == 0 && info.nFileSizeLow == 0) {
        Delete(file.Get());
    }
}

void JournalFolder::HoldFile() {
    HANDLE copy = nullptr;
    if (HasFile() && DuplicateHandle(GetCurrentProcess(), handles_->file.Get(), GetCurrentProcess(),
                                     &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        handles_->held.Reset(copy);
    }
}

void JournalFolder::LetGoOfMoved() {
    // Nothing to do: the folder and the file in use are open without delete sharing, so
    // neither can be removed, renamed or replaced while held.
}

std::vector<JournalFolder::Entry> JournalFolder::Files() const {
    std::vector<Entry> entries;
    if (!IsOpen())
        return entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(Widen(path_ + "\\*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0)
            continue;
        const uint64_t size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        entries.push_back({Narrow(found.cFileName), size});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

bool JournalFolder::RemoveUnused(const std::string& name) {
    if (!IsOpen())
        return false;
    // Opening for deletion fails while a console writes the file (it shares reading only).
    const UniqueHandle file = OpenForDeletion(path_ + "\\" + name);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &info) || !IsPlainFile(info))
        return false;
    return Delete(file.Get());
}

bool JournalFolder::CopyTo(const std::vector<std::string>& names, const std::string& target,
                           FileError& error) const {
    std::string temp;
    UniqueHandle out = CreateFileBeside(target, "journal", temp);
    if (!out.Valid())
        return FailSystem(error, target);
    auto failed = [&](int reason) {
        out.Reset();
        DeleteFileW(Widen(temp).c_str());
        return Fail(error, target, reason);
    };
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (const std::string& name : names) {
        // Shared for writing: the file in use is still open in this console.
        const UniqueHandle in(CreateFileW(Widen(path_ + "\\" + name).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!in.Valid() || !GetFileInformationByHandle(in.Get(), &info))
            return failed(FileErrno(GetLastError()));
        if (!IsPlainFile(info))
            return failed(ENOENT);
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(in.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
                return failed(FileErrno(GetLastError()));
            if (n == 0)
                break;
            if (!WriteAll(out.Get(), buffer.data(), n))
                return failed(FileErrno(GetLastError()));
        }
    }
    if (!FlushFileBuffers(out.Get()))
        return failed(FileErrno(GetLastError()));
    out.Reset();
    if (!MoveFileExW(Widen(temp).c_str(), Widen(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failed(FileErrno(GetLastError()));
    return true;
}

bool JournalFolder::ReadWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                                  FileError& error) const {
    const std::string path = path_ + "\\" + name;
    if (!IsOpen())
        return Fail(error, path, EBADF);
    // The reparse point itself is opened, never followed; it is no plain file, so refused.
    const UniqueHandle in(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!in.Valid() || !GetFileInformationByHandle(in.Get(), &info))
        return FailSystem(error, path);
    if (!IsPlainFile(info))
        return Fail(error, path, ENOENT);
    if (info.nFileSizeHigh != 0 || info.nFileSizeLow > limit)
        return Fail(error, path, EFBIG);
    bytes.clear();
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(in.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
            return FailSystem(error, path);
        if (n == 0)
            return true;
        if (bytes.size() + n > limit)
            return Fail(error, path, EFBIG);  // it grew while being read
        bytes.append(buffer.data(), n);
    }
}

bool JournalFolder::RenameFile(const std::string& from, const std::string& to, FileError& error) {
    const std::string target = path_ + "\\" + to;
    if (!IsOpen())
        return Fail(error, target, EBADF);
    // A link in the target's place is replaced as an entry of the folder, never followed.
    if (!MoveFileExW(Widen(path_ + "\\" + from).c_str(), Widen(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return FailSystem(error, target);
    return true;
}

}  // namespace dln7w
