#pragma once
// A journal store over a real folder whose appends first block on a pipe that nobody reads:
// a disk that hangs. Closing the pipe's reading end makes the hung write fail and lets the
// journal's writer end (ignore SIGPIPE first).

#include <unistd.h>

#include "platform/JournalFolder.h"

namespace dln7w::test {

class StallingJournalStore final : public JournalStore {
  public:
    explicit StallingJournalStore(int pipeWrite) : pipe_(pipeWrite) {}
    bool Open(const std::string& path, FileError& e) override { return real_.Open(path, e); }
    bool IsOpen() const override { return real_.IsOpen(); }
    const std::string& Path() const override { return real_.Path(); }
    bool CreateNewFile(const std::string& n, FileError& e) override {
        return real_.CreateNewFile(n, e);
    }
    bool HasFile() const override { return real_.HasFile(); }
    const std::string& FileName() const override { return real_.FileName(); }
    uint64_t FileSize() const override { return real_.FileSize(); }
    std::size_t Append(std::string_view bytes, FileError& e) override {
        while (write(pipe_, bytes.data(), bytes.size()) > 0) {
        }
        return real_.Append(bytes, e);
    }
    void CloseFile() override { real_.CloseFile(); }
    void RemoveEmptyFile() override { real_.RemoveEmptyFile(); }
    void HoldFile() override { real_.HoldFile(); }
    void LetGoOfMoved() override { real_.LetGoOfMoved(); }
    std::vector<Entry> Files() const override { return real_.Files(); }
    bool RemoveUnused(const std::string& n) override { return real_.RemoveUnused(n); }
    bool CopyTo(const std::vector<std::string>& n, const std::string& t,
                FileError& e) const override {
        return real_.CopyTo(n, t, e);
    }

  private:
    JournalFolder real_;
    int pipe_;
};

}  // namespace dln7w::test
