// Every kind of wait of simulated time ends on cancel, at once and holding no lock.
#include <functional>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/misc.h"
#include "platform/net.h"
#include "platform/serial.h"
#include "platform/simulation.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace platform {
namespace {

// Runs each kind of wait on a thread of its own, cancels it from the test thread and checks that
// Cancelled came out, that the clock stood still and that the mutex is free again. A fresh Objects
// serves each kind, so no wait inherits state from the one before. Two more tests pin down the
// edges: a cancel that comes before the first wait, and a plain mutex lock, which a cancel does
// not end.
constexpr std::int64_t kHourMs = 3'600'000;

/// What the waits wait on.
struct Objects {
    Mutex lock{"guard"};
    CondVar never{"never"};
    Mutex busy{"busy"};  // held by the test while the thread tries to take it
    net::TcpListener listener;
    net::TcpStream client, server;
    net::UdpSocket udp;
    serial::Port port;

    // The order matters: the client needs the listener's port, and the accept needs the client's
    // connection. Port 2 is never opened and the client never sends, so the reads have nothing to
    // take.
    Objects() {
        EXPECT_TRUE(listener.listen("127.0.0.1", 0));
        EXPECT_TRUE(client.connect("127.0.0.1", listener.port(), 1000));
        server = listener.accept(1000);
        EXPECT_TRUE(udp.bind("127.0.0.1", 0));
        sim::connectPorts(1, 2);
        EXPECT_TRUE(port.open(1, {}));
    }
};

struct WaitKind {
    const char* name;
    std::function<void(Objects&)> wait;
};

const WaitKind kWaits[] = {
    {"sleep", [](Objects&) { sleepMs(kHourMs); }},
    {"condition wait",
     [](Objects& o) {
         // The guard unlocks as Cancelled unwinds, which the tryLock after the join relies on.
         std::unique_lock guard(o.lock);
         o.never.wait(o.lock);
     }},
    {"condition wait with a limit",
     [](Objects& o) {
         std::unique_lock guard(o.lock);
         o.never.waitUntil(o.lock, Deadline::afterMs(kHourMs));
     }},
    {"mutex with a limit", [](Objects& o) { o.busy.lockUntil(Deadline::afterMs(kHourMs)); }},
    {"stream read",
     [](Objects& o) {
         char byte;
         o.server.receive(&byte, 1, -1);
     }},
    {"accept", [](Objects& o) { o.listener.accept(-1); }},
    {"datagram read",
     [](Objects& o) {
         char byte;
         o.udp.receiveFrom(&byte, 1, -1, nullptr, nullptr);
     }},
    {"serial read",
     [](Objects& o) {
         char byte;
         o.port.read(&byte, 1, -1);
     }},
    {"console read", [](Objects&) { console::readByte(-1); }},
    {"suspension",
     [](Objects&) {
         sleepMs(1);  // suspended meanwhile: parks at the next wait
         sleepMs(0);
         ADD_FAILURE() << "passed a wait while suspended";
     }},
};

TEST(SimulatedCancel, EndsEveryKindOfWaitAtOnceHoldingNoLock) {
    for (const WaitKind& kind : kWaits) {
        Objects objects;
        objects.busy.lock();
        bool cancelled = false;
        Thread waiter;
        waiter.start(
            [&] {
                try {
                    kind.wait(objects);
                } catch (const Cancelled&) {
                    cancelled = true;
                    // Passed on after it is noted, so that the cancellation still ends the thread.
                    throw;
                }
            },
            {"waiter"});
        yield();  // the waiter runs into its wait
        // Chosen by name: renaming the entry in kWaits would leave its thread unsuspended and
        // reach ADD_FAILURE.
        if (std::string(kind.name) == "suspension") waiter.suspend();
        // Outlasts the suspension case's 1 ms sleep, so that its thread is parked by the time of
        // the cancel. The other waits last an hour or have no limit.
        sleepMs(10);
        const double cancelledAt = sim::now();
        waiter.cancel();
        EXPECT_TRUE(waiter.join(-1)) << kind.name;
        EXPECT_TRUE(cancelled) << kind.name;
        EXPECT_DOUBLE_EQ(sim::now(), cancelledAt) << kind.name << ": ended without waiting";
        EXPECT_TRUE(objects.lock.tryLock()) << kind.name << ": the condition's mutex was released as it unwound";
        objects.lock.unlock();
        objects.busy.unlock();
    }
}

TEST(SimulatedCancel, AThreadCancelledBeforeItsFirstWaitThrowsThereAndInEveryLaterWait) {
    int throwsSeen = 0;
    Thread t;
    t.start(
        [&] {
            // A cancel that was used up by the first throw would give 1 here, not 2.
            for (int i = 0; i < 2; ++i) {
                try {
                    sleepMs(5);
                } catch (const Cancelled&) {
                    ++throwsSeen;
                }
            }
        },
        {"stubborn"});
    t.cancel();
    t.join(-1);
    EXPECT_EQ(throwsSeen, 2);
}

TEST(SimulatedCancel, AMutexLockIsNoCancellationPoint) {
    Mutex busy("busy");
    bool locked = false;
    busy.lock();
    Thread t;
    t.start(
        [&] {
            busy.lock();
            locked = true;
            busy.unlock();
        },
        {"locker"});
    yield();
    t.cancel();
    // The locker is still blocked after the cancel, so the join runs into its 50 ms limit. Only
    // the unlock below lets it finish.
    EXPECT_FALSE(t.join(50));
    busy.unlock();
    EXPECT_TRUE(t.join(-1));
    EXPECT_TRUE(locked);
}

}  // namespace
}  // namespace platform
