#pragma once
// The names of journal files, shared by the journal's parts.

#include <string>

namespace dln7w {

// "2026-12-14_10-33-38": the current local time, as a file name starts.
std::string JournalStartTime();

// "<start>_<pid>.log", then "<start>_<pid>_02.log" …: '.' sorts before '_', so names sort by
// time also within one second.
std::string JournalFileName(const std::string& start, int attempt);

}  // namespace dln7w
