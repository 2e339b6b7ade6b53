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
    constexpr std::int64_t kNoNotificationMs = 10'000;  // two notifiers that loop without pause never take this long
    struct Counter : Listener {
        void changed() override {
            ++calls;
            if (removed) ++lateCalls;
        }
        std::atomic<int> calls{0}, lateCalls{0};
        std::atomic<bool> removed{false};
    };
    util::ListenerList<Listener> list;
    Counter counters[4];
    std::atomic<bool> stop{false};
    platform::Thread notifiers[2];
    for (auto& t : notifiers)
        t.start(
            [&] {
                while (!stop) list.notify([](Listener& l) { l.changed(); });
            },
            {.name = "notifier"});
    // Every third round keeps its listener until a notification has entered it, so that removals meet running
    // notifications however the threads happen to be scheduled; the others remove at once, racing the snapshot.
    bool reached = true;
    for (int round = 0; round < 4000 && reached; ++round) {
        Counter& c = counters[round % 4];
        c.removed = false;
        const int before = c.calls;
        list.add(&c);
        if (round % 3 == 0) {
            const auto giveUp = platform::Deadline::afterMs(kNoNotificationMs);
            while (c.calls == before && !giveUp.hasPassed()) platform::yield();
            reached = c.calls > before;
        }
        list.remove(&c);
        c.removed = true;
    }
    EXPECT_TRUE(reached) << "no notification reached a listener that was in the list";
    stop = true;
    for (auto& t : notifiers) EXPECT_TRUE(t.join(5000));
    for (auto& c : counters) EXPECT_EQ(c.lateCalls.load(), 0);
    EXPECT_TRUE(list.empty());
}

}  // namespace
