// Removal against a notification running in another thread: only real threads can show the race.
#include <atomic>

#include <gtest/gtest.h>

#include "kernel/util/listener_list.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {

struct Listener {
    virtual ~Listener() = default;
    virtual void changed() = 0;
};

// Stays inside its call until released, and fails the test if it is called after its removal returned.
struct SlowListener : Listener {
    void changed() override {
        EXPECT_FALSE(removed.load()) << "called after remove returned";
        inside = true;
        while (!release) platform::sleepMs(1);
        platform::sleepMs(20);  // remove must still be waiting here
        inside = false;
    }
    std::atomic<bool> inside{false}, release{false}, removed{false};
};

TEST(ListenerListPosix, RemoveWaitsUntilAnotherThreadsNotificationHasLeftTheListener) {
    util::ListenerList<Listener> list;
    SlowListener slow;
    list.add(&slow);
    platform::Thread notifier;
    notifier.start([&] { list.notify([](Listener& l) { l.changed(); }); }, {.name = "notifier"});
    while (!slow.inside) platform::sleepMs(1);
    slow.release = true;
    list.remove(&slow);
    EXPECT_FALSE(slow.inside.load()) << "remove returned while the listener was still running";
    slow.removed = true;
    list.notify([](Listener& l) { l.changed(); });
    EXPECT_TRUE(notifier.join(5000));
}

TEST(ListenerListPosix, ConcurrentAddRemoveAndNotify) {
    constexpr std::int64_t kNoNotificationMs = 10'000;  // two notifiers that loop never take this long
    constexpr int kRounds = 300;  // a removal that does not wait, or a removed listener called, fails many times
    // Each call stays inside for a few yields before it looks whether its listener was removed, so that a removal
    // that does not wait for a running call, or a call that was not yet due when the removal returned, is seen.
    struct Counter : Listener {
        void changed() override {
            ++calls;
            for (int i = 0; i < 3; ++i) platform::yield();
            if (removed) ++lateCalls;
        }
        std::atomic<int> calls{0}, lateCalls{0};
        std::atomic<bool> removed{false};
    };
    util::ListenerList<Listener> list;
    // Always first in the list: the others are removed while a notification is inside it, with them still to come
    // in its snapshot.
    Counter first;
    list.add(&first);
    Counter counters[4];
    std::atomic<bool> stop{false};
    platform::Thread notifiers[2];
    // A notifier yields between its notifications: one that takes the list's lock again at once would keep the
    // test's own thread from it whenever the machine has fewer free cores than the test has threads.
    for (auto& t : notifiers)
        t.start(
            [&] {
                while (!stop) {
                    list.notify([](Listener& l) { l.changed(); });
                    platform::yield();
                }
            },
            {.name = "notifier"});
    // A round removes its listener once a notification has entered it (the removal must wait for that call), once
    // a notification has entered the first listener after the add (the removal must keep that notification from
    // calling it next), or at once, racing the snapshot. The waits make removals meet running notifications however
    // the threads happen to be scheduled.
    const auto enteredSince = [&](const Counter& counter, int before) {
        const auto giveUp = platform::Deadline::afterMs(kNoNotificationMs);
        while (counter.calls == before && !giveUp.hasPassed()) platform::yield();
        return counter.calls > before;
    };
    bool reached = true;
    for (int round = 0; round < kRounds && reached; ++round) {
        Counter& c = counters[round % 4];
        c.removed = false;
        const int before = c.calls, firstBefore = first.calls;
        list.add(&c);
        if (round % 3 == 0) reached = enteredSince(c, before);
        if (round % 3 == 1) reached = enteredSince(first, firstBefore);
        list.remove(&c);
        c.removed = true;
    }
    EXPECT_TRUE(reached) << "no notification reached a listener that was in the list";
    stop = true;
    for (auto& t : notifiers) EXPECT_TRUE(t.join(5000));
    for (auto& c : counters) EXPECT_EQ(c.lateCalls.load(), 0);
    EXPECT_TRUE(list.remove(&first));
    EXPECT_TRUE(list.empty());
}

}  // namespace
