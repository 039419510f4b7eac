#pragma once
// What the Linux files of the platform layer keep behind portable objects, shared between
// them: the descriptor a wake event is, and the descriptor of an opened serial device. Linux
// only.

#include <atomic>
#include <cstdint>

#include "platform/SerialDevice.h"
#include "platform/UniqueFd.h"
#include "platform/WakeEvent.h"

namespace dln7w {

// An eventfd, readable while the event is signalled, and the signals not yet consumed, so
// that looking costs no system call.
struct WakeEvent::Impl {
    UniqueFd fd;
    std::atomic<uint64_t> pending{0};  // counted before the descriptor hears of them
};

struct SerialDevice::Impl {
    UniqueFd fd;
};

// The descriptor any wait on the event polls for reading.
inline int PollFdOf(const WakeEvent& event) {
    return event.Native().fd.Get();
}

}  // namespace dln7w
