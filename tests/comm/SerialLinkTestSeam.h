#pragma once
// What tests do to a SerialLink beyond its own interface: read time-outs of their choosing,
// and notifications handed to it as if its workers had posted them.

#include "comm/SerialLink.h"

namespace dln7w {

class SerialLinkTestSeam {
  public:
    // Used instead of the ones Open sets, from the next Open on.
    static void SetReadTimeouts(SerialLink& link, const ReadTimeouts& timeouts) {
        link.timeoutsOverride_ = timeouts;
    }
    // As if posted by a worker of the connection open now (or of the last one).
    static void Notify(SerialLink& link, const Notification& n) {
        link.HandleNotification(n, link.generation_);
    }
};

}  // namespace dln7w
