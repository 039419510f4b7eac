#include "comm/LinkNotifier.h"

#include "comm/SerialLink.h"
#include "platform/OwnerQueue.h"

namespace dln7w {

bool ReceiveBudget::Take(std::size_t count) {
    std::size_t pending = pending_.load();
    do {
        if (pending > 0 && pending + count > limit_) {
            dropped_ += count;
            return false;
        }
    } while (!pending_.compare_exchange_weak(pending, pending + count));
    return true;
}

void LinkNotifier::Post(Notification n, uint64_t generation) {
    // The closure keeps the notifier alive; its owner may be gone by the time it runs.
    queue_.Post([self = shared_from_this(), n = std::move(n), generation] {
        if (self->owner_ != nullptr)
            self->owner_->HandleNotification(n, generation);
    });
}

}  // namespace dln7w
