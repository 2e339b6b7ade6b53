// Connection listeners come and go while driver threads notify: once removed, a listener is never called again.
#include <atomic>

#include <gtest/gtest.h>

#include "facades/condevs.h"
#include "platform/thread.h"

namespace {

// onConnect runs on the notifier thread while the test thread flips removed, so the flag and both
// counts are atomic.
struct Counter final : condevs::IConnectListener {
    void onConnect(bool) override {
        ++calls;
        if (removed) ++lateCalls;
    }
    std::atomic<int> calls{0};
    std::atomic<int> lateCalls{0};
    std::atomic<bool> removed{false};
};

TEST(ConnectListenersPosix, ARemovedListenerIsNotCalledByAnotherThreadsNotification) {
    Counter counters[3];
    std::atomic<bool> stop{false};
    platform::Thread notifier;
    notifier.start(
        [&] {
            for (bool connected = false; !stop; connected = !connected) condevs::notifyConnectListeners(connected);
        },
        {.name = "driver"});
    for (int round = 0; round < 3000; ++round) {
        Counter& c = counters[round % 3];
        // Cleared before the add, because a notification may arrive as soon as the listener is
        // registered and would count as late.
        c.removed = false;
        condevs::addConnectListener(&c);
        condevs::removeConnectListener(&c);
        // Set only once the removal has returned, so a call that reads the flag as true has
        // outlasted the removal.
        c.removed = true;
    }
    stop = true;
    // The thread has to end before the counts are read.
    EXPECT_TRUE(notifier.join(5000));
    for (const Counter& c : counters) EXPECT_EQ(c.lateCalls.load(), 0);
}

}  // namespace
