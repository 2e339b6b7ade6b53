// The check of the order in which threads take mutexes on simulated time: orders against each other are found
// though the threads never meet, and what cannot deadlock is not reported.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/simulation.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace platform {
namespace {

class LockOrderCheck : public ::testing::Test {
protected:
    void SetUp() override { sim::checkLockOrder(true); }
    void TearDown() override { sim::checkLockOrder(false); }

    /// Runs `body` on a thread of its own to its end.
    template <class Body>
    static void onThread(const char* name, Body body) {
        Thread t;
        t.start(body, {name});
        t.join(-1);
    }
    /// Takes the mutexes in turn, each while holding the ones before, and gives them up.
    static void nested(std::vector<Mutex*> mutexes) {
        for (Mutex* m : mutexes) m->lock();
        for (auto m = mutexes.rbegin(); m != mutexes.rend(); ++m) (*m)->unlock();
    }
};

TEST_F(LockOrderCheck, TwoThreadsTakingTwoMutexesEachWayAreAnInversionThoughTheyNeverMeet) {
    Mutex command("Command"), test("Test");
    onThread("Controller", [&] { nested({&command, &test}); });
    sleepMs(10);
    onThread("Screen", [&] { nested({&test, &command}); });
    const std::vector<std::string> found = sim::lockOrderInversions();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0],
              "\"Screen\" takes \"Command\" holding \"Test\"; taken the other way: \"Command\" then \"Test\" by "
              "\"Controller\"");
}

TEST_F(LockOrderCheck, ACycleThroughAThirdMutexIsFoundWithEachStep) {
    Mutex a("A"), b("B"), c("C");
    onThread("One", [&] { nested({&a, &b}); });
    onThread("Two", [&] { nested({&b, &c}); });
    onThread("Three", [&] { nested({&c, &a}); });
    const std::vector<std::string> found = sim::lockOrderInversions();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(
        found[0],
        "\"Three\" takes \"A\" holding \"C\"; taken the other way: \"A\" then \"B\" by \"One\", \"B\" then \"C\" by "
        "\"Two\"");
}

TEST_F(LockOrderCheck, OneOrderRecursionTriesAndConditionWaitsAreNoInversion) {
    Mutex outer("Outer"), inner("Inner"), other("Other");
    CondVar signal("Signal");
    bool ready = false;
    // The same order on two threads, the outer one taken again inside, and a try of the outer one under the inner.
    onThread("One", [&] { nested({&outer, &inner, &outer}); });
    nested({&outer, &inner});
    inner.lock();
    EXPECT_TRUE(outer.tryLock());
    outer.unlock();
    inner.unlock();
    // A condition wait gives its mutex up and takes it back: once the waiter lets it go, it holds nothing.
    Thread waiter;
    waiter.start(
        [&] {
            outer.lock();
            while (!ready) signal.wait(outer);
            outer.unlock();
            nested({&other});
        },
        {"Waiter"});
    sleepMs(1);
    onThread("Signaller", [&] {
        other.lock();
        outer.lock();
        ready = true;
        signal.notifyAll();
        outer.unlock();
        other.unlock();
    });
    waiter.join(-1);
    const std::vector<std::string> found = sim::lockOrderInversions();
    EXPECT_TRUE(found.empty()) << found.front();
}

TEST_F(LockOrderCheck, SwitchedOffItRecordsNothingAndAfreshItForgetsWhatCameBefore) {
    Mutex a("A"), b("B");
    nested({&a, &b});
    sim::checkLockOrder(false);
    nested({&b, &a});
    sim::checkLockOrder(true);
    nested({&b, &a});
    EXPECT_TRUE(sim::lockOrderInversions().empty());
    nested({&a, &b});
    EXPECT_EQ(sim::lockOrderInversions().size(), 1u);
}

}  // namespace
}  // namespace platform
