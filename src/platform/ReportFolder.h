#pragma once
// The folder that keeps the commissioning reports (and the one that keeps the console's
// settings), and writing a report to a place the operator chooses. The folder follows the
// journal folder's rules: private to the user, made with its parents when missing, and nothing
// in it ever reached through a symbolic link.
//
// Thread safety: none; one thread (the owner's) uses an object.

#include <string>
#include <string_view>
#include <vector>

#include "platform/JournalFolder.h"

namespace dln7w {

// "$XDG_DATA_HOME/dln7w-console/reports", or "$HOME/.local/share/dln7w-console/reports" when
// that variable is unset, empty or not an absolute path; on Windows in the local application
// data folder.
std::string DefaultReportFolder();

// "$XDG_CONFIG_HOME/dln7w-console", or "$HOME/.config/dln7w-console" when that variable is
// unset, empty or not an absolute path; on Windows in the user's application data folder.
std::string DefaultSettingsFolder();

// The login name of the user the program runs as ("" when the system cannot tell).
std::string LoginName();

// Writes all of `bytes` to `path`: a new file beside it is renamed over it, so `path` ends up
// holding either what it held before or all of `bytes`, never part of them.
bool WriteWholeFile(const std::string& path, std::string_view bytes, FileError& error);

class ReportFolder {
  public:
    // Makes the folder (and its missing parents) private to the user and keeps it open; a link
    // in its place or a folder of another user is refused.
    bool Open(const std::string& path, FileError& error);
    bool IsOpen() const { return folder_.IsOpen(); }
    const std::string& Path() const { return folder_.Path(); }
    // `name` in the folder as a path for the system's tools.
    std::string FilePath(const std::string& name) const;

    // Creates `name` (mode 0600, EEXIST when anything of that name exists, a planted link
    // included) holding all of `bytes`. When any of it cannot be written (a full disk), no
    // file of that name is left.
    bool WriteNew(const std::string& name, std::string_view bytes, FileError& error);
    // Replaces `name` with a file (mode 0600) holding all of `bytes`, written under a new name
    // first and renamed over it: `name` holds either what it held or all of `bytes`. A link in
    // its place is replaced, never followed.
    bool Replace(const std::string& name, std::string_view bytes, FileError& error);
    // Reads the whole file `name` (a regular file, no larger than `limit`) into `bytes`.
    bool Read(const std::string& name, std::size_t limit, std::string& bytes,
              FileError& error) const;
    // Removes a file of the folder that is not in use.
    bool Remove(const std::string& name);
    // The regular files in the folder; links and other kinds are left out.
    std::vector<JournalStore::Entry> Files() const { return folder_.Files(); }

  private:
    JournalFolder folder_;  // the same private-folder rules as the journal's
};

}  // namespace dln7w
