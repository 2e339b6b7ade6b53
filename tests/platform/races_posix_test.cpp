// Real threads racing on the layer's primitives: counts that must come out exact, wake-ups that must not be lost,
// and cancellations that must end a blocked thread promptly and without a lock held. Run under ThreadSanitizer too.
#include <atomic>
#include <pthread.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace platform {
namespace {

// Stresses the mutex, condition, thread and cancel primitives with real threads, then checks
// totals, return values and whether locks are free. A cancel reaches a blocked thread as a
// Cancelled exception, and a condition wait that throws it comes back with its mutex held, so
// those bodies unlock in the catch block and rethrow. Shared values are plain variables where a
// mutex guards them and atomics elsewhere, and totals are read after the joins. The last group
// runs its statements in child processes, because it checks how a whole program ends.
TEST(PlatformRaces, ContendedReentrantMutexCountsExactly) {
    Mutex m("counter");
    long counter = 0;
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    std::vector<Thread> threads(kThreads);
    for (auto& t : threads) {
        t.start(
            [&] {
                for (int i = 0; i < kRounds; ++i) {
                    m.lock();
                    m.lock();  // re-entered, as nested guards do
                    ++counter;
                    // This unlock only takes the depth from 2 to 1; the next one frees the mutex
                    // for the other threads.
                    m.unlock();
                    m.unlock();
                }
            },
            {"adder"});
    }
    for (auto& t : threads) ASSERT_TRUE(t.join(-1));
    // 6 threads with 20000 rounds give 120000. A smaller count means that two threads were inside
    // the lock at once.
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(PlatformRaces, ProducersAndConsumersLoseNoItemUnderCancels) {
    Mutex m("queue");
    CondVar notEmpty("notEmpty");
    long queued = 0;
    long taken = 0;
    bool producing = true;
    constexpr int kProducers = 3;
    constexpr int kItems = 5000;

    std::vector<Thread> consumers(4);
    for (auto& t : consumers) {
        t.start(
            [&] {
                // Taken outside the try block: the handler unlocks, which is right only once the
                // mutex is held.
                m.lock();
                try {
                    for (;;) {
                        while (queued == 0 && producing) notEmpty.wait(m);
                        // The wait loop ends with an empty queue only after producing went false,
                        // so items still queued at that point are taken before a consumer leaves.
                        if (queued == 0) break;
                        --queued;
                        ++taken;
                    }
                } catch (const Cancelled&) {
                    m.unlock();
                    throw;
                }
                m.unlock();
            },
            {"consumer"});
    }
    // A bystander that keeps being cancelled out of the same condition must not swallow the others' wake-ups.
    Thread bystander;
    bystander.start(
        [&] {
            m.lock();
            try {
                // Waits with no predicate, so a notifyOne that lands here moves no item. The item
                // stays counted in queued for a consumer to find later.
                for (;;) notEmpty.wait(m);
            } catch (const Cancelled&) {
                m.unlock();
                throw;
            }
        },
        {"bystander"});

    std::vector<Thread> producers(kProducers);
    for (auto& t : producers) {
        t.start(
            [&] {
                for (int i = 0; i < kItems; ++i) {
                    m.lock();
                    ++queued;
                    notEmpty.notifyOne();
                    m.unlock();
                }
            },
            {"producer"});
    }
    // Lets the traffic get under way, so that the cancel can fall among live notifications.
    sleepMs(5);
    bystander.cancel();
    for (auto& t : producers) ASSERT_TRUE(t.join(-1));
    ASSERT_TRUE(bystander.join(-1));
    m.lock();
    // Changed under the mutex: a consumer cannot see the old value and then fall asleep after the
    // notification. notifyAll is needed since several consumers may be waiting, and each has to
    // see the change.
    producing = false;
    notEmpty.notifyAll();
    m.unlock();
    for (auto& t : consumers) ASSERT_TRUE(t.join(-1));
    // 3 producers with 5000 items each make 15000. Together with an empty queue, this shows that
    // no item was lost or taken twice.
    EXPECT_EQ(taken, long{kProducers} * kItems);
    EXPECT_EQ(queued, 0);
}

// A thread that waits for a flag on a condition frees the mutex and the condition as soon as its wait has returned
// (an event on its stack that another thread sets): the setter's unlock, which hands the mutex over, may touch
// neither afterwards. The sanitizers see a touch of the freed memory.
TEST(PlatformRaces, AMutexMayGoAsSoonAsTheThreadItWasHandedToHasIt) {
    struct Signal {
        Mutex mutex{"signal"};
        CondVar set{"signal"};
        bool flag = false;
    };
    constexpr int kRounds = 3000;
    std::atomic<Signal*> current{nullptr};
    std::atomic<int> seen{0};
    Thread waiter;
    waiter.start(
        [&] {
            for (int i = 0; i < kRounds; ++i) {
                // A fresh object each round, owned and deleted by the waiter, so that a late touch
                // by the setter hits freed memory.
                auto* signal = new Signal;
                // Locked before the pointer is published. The setter then blocks in its own lock
                // until the wait releases the mutex, so its notification cannot come before the
                // wait has begun.
                signal->mutex.lock();
                current = signal;
                while (!signal->flag) signal->set.wait(signal->mutex);
                signal->mutex.unlock();
                delete signal;
                ++seen;
            }
        },
        {"waiter"});
    for (int i = 0; i < kRounds; ++i) {
        Signal* signal = nullptr;
        while ((signal = current.exchange(nullptr)) == nullptr) yield();
        // The exchange above left null behind, so each Signal is handled once. After the unlock
        // below, the pointer may already be dangling.
        signal->mutex.lock();
        signal->flag = true;
        signal->set.notifyAll();
        signal->mutex.unlock();
    }
    ASSERT_TRUE(waiter.join(-1));
    EXPECT_EQ(seen.load(), kRounds);
}

TEST(PlatformRaces, LockUntilWaitersTimingOutAndCancelledDoNotStrandTheMutex) {
    Mutex m("contended");
    std::atomic<bool> stop{false};
    std::atomic<long> acquired{0};
    std::vector<Thread> threads(6);
    for (std::size_t i = 0; i < threads.size(); ++i) {
        threads[i].start(
            [&, i] {
                while (!stop) {
                    // i % 3 gives limits of 0, 1 and 2 ms: threads 0 and 3 have a deadline that is
                    // due at once, while the others may queue and give up. This mixes time-outs
                    // with hand-overs.
                    if (m.lockUntil(Deadline::afterMs(static_cast<std::int64_t>(i % 3)))) {
                        ++acquired;
                        m.unlock();
                    }
                }
            },
            {"taker"});
    }
    sleepMs(100);
    // The takers have no handler of their own. A lockUntil that unwinds must therefore not have
    // left its thread owning the mutex.
    threads[0].cancel();
    threads[1].cancel();
    sleepMs(100);
    stop = true;
    for (auto& t : threads) ASSERT_TRUE(t.join(-1));
    EXPECT_GT(acquired.load(), 0);
    // This thread does not hold the mutex, so tryLock succeeds only if no ended taker still owns
    // it.
    EXPECT_TRUE(m.tryLock()) << "left held by nobody";
    m.unlock();
}

TEST(PlatformRaces, CancelEndsBlockedWaitsPromptlyHoldingNoLock) {
    struct Connection {
        net::TcpListener listener;
        net::TcpStream client;
        net::TcpStream server;
    } connection;
    ASSERT_TRUE(connection.listener.listen("127.0.0.1", 0));
    ASSERT_TRUE(connection.client.connect("127.0.0.1", connection.listener.port(), 2000));
    connection.server = connection.listener.accept(2000);
    ASSERT_TRUE(connection.server.isOpen());
    Mutex guard("guard");
    Mutex busy("busy");
    CondVar never("never");
    // Held by the test thread throughout the loop, so that the lockUntil case, on another thread,
    // really blocks.
    busy.lock();
    // Each case blocks without a limit or for an hour, so a join within two seconds can only come
    // from the cancel.
    const struct {
        const char* name;
        std::function<void()> wait;
    } cases[] = {
        {"condition",
         [&] {
             guard.lock();
             try {
                 never.wait(guard);
             } catch (const Cancelled&) {
                 // The wait has taken guard back before it throws. Without this unlock the tryLock
                 // after the join would fail.
                 guard.unlock();
                 throw;
             }
         }},
        {"lockUntil", [&] { busy.lockUntil(Deadline::never()); }},
        {"sleep", [] { sleepMs(3'600'000); }},
        {"socket read",
         [&] {
             char byte;
             connection.server.receive(&byte, 1, -1);
         }},
    };
    for (const auto& c : cases) {
        std::atomic<bool> entered{false};
        Thread t;
        t.start(
            [&] {
                entered = true;
                c.wait();
            },
            {c.name});
        while (!entered) sleepMs(1);
        sleepMs(20);
        const double start = counterSeconds();
        t.cancel();
        ASSERT_TRUE(t.join(2000)) << c.name;
        // The 20 ms pause before the clock starts is not counted; this bounds only the time from
        // cancel to the end of the thread.
        EXPECT_LT(counterSeconds() - start, 0.1) << c.name;
        EXPECT_TRUE(guard.tryLock()) << c.name << " left the lock held";
        guard.unlock();
    }
    busy.unlock();
}

TEST(PlatformRaces, ThreadsTheLayerDidNotStartWorkEverywhere) {
    // A host's own thread: it takes contended locks, waits on conditions and sleeps like any other.
    struct Shared {
        Mutex m{"shared"};
        CondVar cv{"shared"};
        int turn = 0;
        std::string name;
        long counter = 0;
    } shared;
    // Captures nothing, so it converts to the plain function pointer that pthread_create takes;
    // the shared state comes in through the argument.
    auto adopted = [](void* arg) -> void* {
        auto& s = *static_cast<Shared*>(arg);
        // Set through the system, not through a start option, so currentThreadName must report a
        // name the layer was never given.
        pthread_setname_np(pthread_self(), "host");
        s.m.lock();
        s.name = currentThreadName();
        // The turn goes from 0 to 1 here and to 2 in the other thread. Both wait in a loop on its
        // value, so the hand-shake works whichever thread gets the mutex first; afterwards both
        // count at once and compete for it.
        s.turn = 1;
        s.cv.notifyAll();
        while (s.turn != 2) s.cv.wait(s.m);
        s.m.unlock();
        for (int i = 0; i < 10000; ++i) {
            s.m.lock();
            ++s.counter;
            s.m.unlock();
        }
        sleepMs(1);
        return nullptr;
    };
    pthread_t host;
    ASSERT_EQ(pthread_create(&host, nullptr, adopted, &shared), 0);
    Thread ours;
    ours.start(
        [&] {
            shared.m.lock();
            while (shared.turn != 1) shared.cv.wait(shared.m);
            shared.turn = 2;
            shared.cv.notifyAll();
            shared.m.unlock();
            for (int i = 0; i < 10000; ++i) {
                shared.m.lock();
                ++shared.counter;
                shared.m.unlock();
            }
        },
        {"ours"});
    ASSERT_TRUE(ours.join(-1));
    pthread_join(host, nullptr);
    EXPECT_EQ(shared.name, "host");
    EXPECT_EQ(shared.counter, 20000);
}

TEST(PlatformRaces, TheSystemSeesThreadNamesCutTo15Bytes) {
    // 15 bytes and the terminating zero is what Linux keeps of a thread name. The 20-byte name
    // below loses its last five, "riter".
    char systemName[16] = {};
    Thread thread;
    thread.start([&] { pthread_getname_np(pthread_self(), systemName, sizeof systemName); }, {"RtCtrlCmdQueueWriter"});
    ASSERT_TRUE(thread.join(-1));
    EXPECT_STREQ(systemName, "RtCtrlCmdQueueW");
}

TEST(PlatformRaces, ConcurrentJoinsReleaseTheThreadOnce) {
    for (int round = 0; round < 50; ++round) {
        Thread worker;
        // Ends after about a millisecond, so over 50 rounds joins can come both before and after
        // the end of the worker.
        worker.start([] { sleepMs(1); }, {"short"});
        std::vector<Thread> joiners(3);
        // Three threads join the same worker at once. Each has to return, although the system
        // thread underneath may be joined only once.
        for (auto& j : joiners) j.start([&] { worker.join(-1); }, {"joiner"});
        for (auto& j : joiners) ASSERT_TRUE(j.join(-1));
        EXPECT_TRUE(worker.isEnded());
        // Joining clears the started state but keeps the ended one, so after a join the two do not
        // contradict each other.
        EXPECT_FALSE(worker.isStarted());
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The body runs in a child process. Its exit(0) is reached only if the exception did not end the
// program, and code 0 then fails the match.
TEST(PlatformThreadDeath, AnExceptionLeavingABodyEndsTheProgramWithAFailure) {
    EXPECT_EXIT(
        {
            Thread thread;
            thread.start([] { throw std::runtime_error("boom"); }, {"bad"});
            thread.join(-1);
            std::exit(0);
        },
        testing::ExitedWithCode(EXIT_FAILURE), "Unhandled exception in thread bad: boom");
}

TEST(PlatformThreadDeath, StaticObjectsMayLockAndWaitWhileTheProgramEnds) {
    // Static destructors run on the main thread after its thread-local objects are gone.
    EXPECT_EXIT(
        {
            struct LocksAtExit {
                Mutex m{"exit"};
                CondVar cv{"exit"};
                // Runs in the child during exit. Nobody notifies the condition, so the wait ends
                // by its 1 ms limit, and the text printed last proves that lock, wait and unlock
                // all got through.
                ~LocksAtExit() {
                    m.lock();
                    cv.waitUntil(m, Deadline::afterMs(1));
                    m.unlock();
                    std::fputs("clean end", stderr);
                }
            };
            static LocksAtExit atExit;
            atExit.m.lock();  // the main thread gets its state before exit
            atExit.m.unlock();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "clean end");
}

TEST(PlatformThreadDeath, ExitProcessFlushesBufferedOutputFirst) {
    // The death test runs in a re-executed copy of this program, which takes the parent's file name over.
    const char* given = std::getenv("KELVO_EXIT_TEST_FILE");
    const std::string path = given ? given : testing::TempDir() + "/kelvo-exit-" + std::to_string(::getpid()) + ".txt";
    ::setenv("KELVO_EXIT_TEST_FILE", path.c_str(), 1);
    EXPECT_EXIT(
        {
            std::FILE* file = std::fopen(path.c_str(), "w");
            std::fputs("last words", file);  // still in the stream's buffer
            exitProcess(3);
        },
        testing::ExitedWithCode(3), "");
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // Zero-filled, so that an empty file, which is what unflushed output would leave, reads as ""
    // and fails the comparison.
    char text[32] = {};
    std::fgets(text, sizeof text, file);
    std::fclose(file);
    std::remove(path.c_str());
    EXPECT_STREQ(text, "last words");
}

}  // namespace
}  // namespace platform
