/*
 * Checks, on one thread, the order in which a listener list calls its listeners and what happens
 * when one of them changes the list or throws from inside its own call. The recorders append their
 * name and the notified value to one log shared through the fixture, so a whole notification
 * compares as a list of strings. The onCall hook runs after that entry is written, which lets a
 * test act in the middle of a notification.
 */
#include "kernel/util/listener_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Listener {
    virtual ~Listener() = default;
    virtual void changed(int value) = 0;
};

struct Recorder : Listener {
    explicit Recorder(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void changed(int value) override {
        log.push_back(name + std::to_string(value));
        // Calling an empty std::function throws, so a recorder without a hook has to skip this.
        if (onCall) onCall();
    }
    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onCall;
};

struct ListenerListTest : testing::Test {
    void notify(int value) {
        list.notify([value](Listener& l) { l.changed(value); });
    }
    // Declared before the recorders, which bind a reference to it when they are constructed.
    std::vector<std::string> log;
    Recorder a{"a", log}, b{"b", log}, c{"c", log};
    util::ListenerList<Listener> list;
};

TEST_F(ListenerListTest, NotifiesInOrderOfAddingAndOnlyOnce) {
    EXPECT_TRUE(list.add(&a));
    EXPECT_TRUE(list.add(&b));
    EXPECT_FALSE(list.add(&a));
    notify(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));
    EXPECT_TRUE(list.remove(&a));
    EXPECT_FALSE(list.remove(&a));
    notify(2);
    EXPECT_EQ(log.back(), "b2");
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(ListenerListTest, ListenerRemovedDuringNotificationIsNotCalledAfterwards) {
    for (auto* l : {&a, &b, &c}) list.add(l);
    a.onCall = [&] { list.remove(&b); };
    b.onCall = [&] { list.remove(&b); };  // removing itself from its own call does not wait for itself
    notify(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "c1"}));
}

TEST_F(ListenerListTest, ListenerAddedDuringNotificationWaitsForTheNext) {
    list.add(&a);
    // The hook runs in both notifications; the second add finds b already listed, so b2 is logged
    // once.
    a.onCall = [&] { list.add(&b); };
    notify(1);
    notify(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "b2"}));
}

TEST_F(ListenerListTest, ThrowingListenerLeavesTheListUsable) {
    list.add(&a);
    list.add(&b);
    a.onCall = [] { throw std::runtime_error("listener failed"); };
    EXPECT_THROW(notify(1), std::runtime_error);
    a.onCall = nullptr;
    EXPECT_TRUE(list.remove(&a));  // would wait for ever if the failed notification were still registered
    notify(2);
    EXPECT_EQ(log.back(), "b2");
}

}  // namespace
