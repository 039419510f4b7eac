/*
 * Two threads each post 1000 numbered tasks to one queue, and a single drain, run after both have
 * joined, must execute every task with each sender's numbers still ascending.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/OwnerQueue.h"

namespace dln7w {
namespace {

TEST(OwnerQueue, KeepsEachSendersOrder) {
    PlainOwnerQueue queue;
    std::vector<int> seen[2];
    std::thread senders[2];
    for (int s = 0; s < 2; ++s) {
        senders[s] = std::thread([&queue, &seen, s] {
            for (int i = 0; i < 1000; ++i) queue.Post([&seen, s, i] { seen[s].push_back(i); });
        });
    }
    for (auto& t : senders) t.join();
    queue.Drain();
    for (const auto& v : seen) {
        ASSERT_EQ(v.size(), 1000u);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
}

}  // namespace
}  // namespace dln7w
