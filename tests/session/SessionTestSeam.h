#pragma once
// What tests do to a ConsoleSession beyond its own interface: what a pseudo-terminal never
// tells, told to the session's port as if its line had.

#include "comm/SerialLinkTestSeam.h"
#include "session/ConsoleSession.h"

namespace dln7w {

class SessionTestSeam {
  public:
    // As if the line of the port open now had told `status` (a pty has no line counters).
    static void TellLine(ConsoleSession& session, const LineStatus& status) {
        SerialLinkTestSeam::Notify(*session.link_, status);
    }
};

}  // namespace dln7w
