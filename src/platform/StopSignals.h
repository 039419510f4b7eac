#pragma once
// The requests to stop that come as signals (interrupt, terminate, hang-up), turned into a
// descriptor the event loop watches, so that they end the program the orderly way.

#include "platform/UniqueFd.h"

namespace dln7w {

// Thread safety: make it first thing in main, before any other thread starts (threads inherit
// the blocked signals); Take and Fd belong to the thread that watches.
class StopSignals {
  public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable while a request is pending; -1 when none could be set up (the signals then act
    // as they would by default).
    int Fd() const { return fd_.Get(); }
    // Consumes the pending requests; the signal number of the last one, 0 when there was none.
    int Take();

  private:
    UniqueFd fd_;
};

}  // namespace dln7w
