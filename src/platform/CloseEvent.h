#pragma once
// A manual-reset "close" signal that any poll/ppoll wait can include (an eventfd underneath).

namespace dln7w {

// Thread safety: Signal, IsSignalled and Fd may be called from any thread.
class CloseEvent {
  public:
    CloseEvent();  // throws std::system_error when no eventfd can be made
    ~CloseEvent();
    CloseEvent(const CloseEvent&) = delete;
    CloseEvent& operator=(const CloseEvent&) = delete;

    void Signal();
    bool IsSignalled() const;       // no-wait poll
    bool Wait(int timeoutMs) const;  // true once signalled; false when the time ran out
    int Fd() const { return fd_; }  // readable while signalled

  private:
    int fd_;
};

}  // namespace dln7w
