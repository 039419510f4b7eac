#pragma once
// The folder that keeps the console's journal files, and the file being written in it. The
// folder is private to the user and nothing in it is ever reached through a symbolic link.
//
// Thread safety: none; one thread (the journal's writer) owns an object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dln7w {

// What failed and the system's reason (an errno value; 0 for none).
struct FileError {
    int Errno = 0;
    std::string Path;
};

// The reason a write gives when the user's disk quota is used up.
extern const int QuotaExceededErrno;

// "$XDG_STATE_HOME/dln7w-console", or "$HOME/.local/state/dln7w-console" when that variable is
// unset, empty or not an absolute path.
std::string DefaultJournalFolder();

// What the journal's writer needs of a file system; tests put a stalling or failing one in.
class JournalStore {
  public:
    struct Entry {
        std::string Name;
        uint64_t Size = 0;
    };
    virtual ~JournalStore() = default;
    virtual bool Open(const std::string& path, FileError& error) = 0;
    virtual bool IsOpen() const = 0;
    virtual const std::string& Path() const = 0;
    virtual bool CreateNewFile(const std::string& name, FileError& error) = 0;
    virtual bool HasFile() const = 0;
    virtual const std::string& FileName() const = 0;
    virtual uint64_t FileSize() const = 0;
    virtual std::size_t Append(std::string_view bytes, FileError& error) = 0;
    virtual void CloseFile() = 0;
    virtual void RemoveEmptyFile() = 0;
    virtual void HoldFile() = 0;
    virtual void LetGoOfMoved() = 0;
    virtual std::vector<Entry> Files() const = 0;
    virtual bool RemoveUnused(const std::string& name) = 0;
    virtual bool CopyTo(const std::vector<std::string>& names, const std::string& target,
                        FileError& error) const = 0;
};

class JournalFolder final : public JournalStore {
  public:
    JournalFolder();
    ~JournalFolder() override;
    JournalFolder(const JournalFolder&) = delete;
    JournalFolder& operator=(const JournalFolder&) = delete;

    // Makes the folder (and missing parents, mode 0700) and keeps it open. A folder that is a
    // symbolic link or belongs to another user is refused; one of ours is made 0700.
    bool Open(const std::string& path, FileError& error) override;
    bool IsOpen() const override;
    const std::string& Path() const override { return path_; }

    // Creates `name` (mode 0600) and makes it the file in use, holding a lock on it so other
    // consoles' clean-ups leave it alone. Fails with EEXIST when anything of that name exists,
    // a planted link included: nothing is ever followed.
    bool CreateNewFile(const std::string& name, FileError& error) override;
    bool HasFile() const override;
    const std::string& FileName() const override { return fileName_; }
    uint64_t FileSize() const override { return fileSize_; }
    // Appends the whole lines of `bytes` that fit and returns their size; when that is not all
    // of them, `error` says why. What part of a line went in is cut back, so no line is ever
    // half written (a file whose cut fails is let go, and the next line starts a new one).
    std::size_t Append(std::string_view bytes, FileError& error) override;
    void CloseFile() override;
    // Closes the file in use and removes it when nothing was written into it.
    void RemoveEmptyFile() override;
    // Keeps the file in use locked after it is closed, for as long as this object lives: no
    // clean-up, this console's or another's, removes it meanwhile.
    void HoldFile() override;
    // Lets go of the folder, or of the file in use, when it is no longer where it was (removed,
    // renamed or replaced): the next write opens the folder afresh or starts a new file.
    void LetGoOfMoved() override;

    // The regular files in the folder (links and other kinds are left out).
    std::vector<Entry> Files() const override;
    // Removes a regular file unless another process holds its lock (a journal in use).
    bool RemoveUnused(const std::string& name) override;

    // Writes the files `names` of this folder, one after the other, to `target`, which is
    // replaced as a whole (a new file renamed over it) or left as it was.
    bool CopyTo(const std::vector<std::string>& names, const std::string& target,
                FileError& error) const override;

    // Reads the whole regular file `name` of this folder into `bytes`; a link in its place is
    // not followed, and a file larger than `limit` is refused (EFBIG).
    bool ReadWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                       FileError& error) const;
    // Renames the file `from` of this folder to `to`, replacing whatever has that name (a link
    // too, never what it points to).
    bool RenameFile(const std::string& from, const std::string& to, FileError& error);

  private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::string path_;
    std::string fileName_;
    uint64_t fileSize_ = 0;
};

}  // namespace dln7w
