#pragma once
// The owner queue of the console: closures run on the Qt event loop of a context object.

#include <QObject>

#include "platform/OwnerQueue.h"

namespace dln7w {

// Posts each closure as a queued call on `context`; closures still queued when the context is
// destroyed are dropped with its pending events.
//
// Thread safety: Post may be called from any thread while the context object exists; the
// closures run on the context's thread in the order posted.
class QtOwnerQueue final : public OwnerQueue {
  public:
    explicit QtOwnerQueue(QObject* context) : context_(context) {}
    void Post(std::function<void()> fn) override;

  private:
    QObject* context_;
};

}  // namespace dln7w
