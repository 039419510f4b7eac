#pragma once
// Waiting on a condition without a fixed sleep.

#include <chrono>
#include <thread>

namespace dln7w::test {

// Polls `done` every `step` until it holds; the long limit only keeps a broken build from
// hanging.
template <typename Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20),
               std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace dln7w::test
