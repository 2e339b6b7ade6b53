// What the kernel's locks, events, semaphores and queues promise on every back end. Where a test must know that
// another task has reached its wait, it waits a moment of program time: exact on simulated time, ample on threads.
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/sync/bounded_queue.h"
#include "kernel/sync/event.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/sync/semaphore.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"
#include "task_helpers.h"

namespace {

using kelvo::test::FunctionTask;

constexpr double kSettle = 0.2;  // s for another task to reach its wait

class Sync : public kelvo::test::Fixture {};

/// Whether another task can take the mutex now.
bool takenElsewhere(os::CMutex& mutex) {
    // The attempt needs a task of its own: the mutex is reentrant, so the holder's own test would
    // succeed.
    std::atomic<bool> got{false};
    FunctionTask probe([&] {
        got = mutex.test();
        // Gives the mutex back at once, so that a successful probe leaves its state unchanged.
        if (got) mutex.unlock();
    });
    probe.start();
    probe.join(-1);
    // True when the probe could not take the mutex, that is, while another task holds it.
    return !got;
}

TEST_F(Sync, MutexIsReentrantAndNeedsOneUnlockPerLock) {
    os::CMutex mutex("m");
    mutex.lock();
    EXPECT_TRUE(mutex.test()) << "the holder takes it again";
    // Two locks were taken, by lock and by test, so one unlock leaves the mutex held.
    mutex.unlock();
    EXPECT_TRUE(takenElsewhere(mutex)) << "still held once";
    mutex.unlock();
    EXPECT_FALSE(takenElsewhere(mutex));
}

TEST_F(Sync, MutexWaitForTimesOutWhileAnotherHoldsIt) {
    os::CMutex mutex("m");
    os::CEvent release;
    FunctionTask holder([&] {
        os::Lock lock(mutex);
        release.wait();
    });
    holder.start();
    // Lets the holder reach its lock first; otherwise the timed wait below could get the mutex.
    os::delay(kSettle);
    EXPECT_FALSE(mutex.waitFor(0.05));
    release.set();
    // A negative time waits without limit. Success makes this task the holder, so it must unlock.
    EXPECT_TRUE(mutex.waitFor(-1));
    mutex.unlock();
    EXPECT_TRUE(holder.join(-1));
}

TEST_F(Sync, SetEventStaysSetForEveryWaiterUntilReset) {
    os::CEvent event(false, "e");
    EXPECT_FALSE(event.test());
    // A time of zero only looks at the state and returns at once.
    EXPECT_FALSE(event.waitFor(0.0));
    event.set();
    EXPECT_TRUE(event.test());
    EXPECT_TRUE(event.waitFor(0.0));
    // A successful wait does not use the event up: after test and waitFor it is still set.
    EXPECT_TRUE(event.wait());
    event.reset();
    EXPECT_FALSE(event.waitFor(0.01));
    EXPECT_TRUE(os::CEvent(true).test()) << "initially set";
}

TEST_F(Sync, SetReleasesAWaitingTask) {
    os::CEvent event;
    std::atomic<bool> woken{false};
    FunctionTask waiter([&] { woken = event.waitFor(-1); });
    waiter.start();
    os::delay(kSettle);
    // Shows that the waiter is really blocked, so the wake-up below is due to set.
    EXPECT_FALSE(woken);
    event.set();
    EXPECT_TRUE(waiter.join(-1));
    EXPECT_TRUE(woken);
}

TEST_F(Sync, PulseWakesThoseWaitingNowAndLeavesTheEventReset) {
    os::CEvent event;
    event.pulse();  // nobody waits: nobody is woken later either
    EXPECT_FALSE(event.waitFor(0.05));

    os::CEvent woken;
    FunctionTask waiter([&] {
        // Reports through a second event that stays set, so the loop below cannot miss it as it
        // could miss a pulse.
        if (event.waitFor(-1)) woken.set();
    });
    waiter.start();
    while (!woken.waitFor(0.01)) event.pulse();  // until the waiter was inside its wait at a pulse
    EXPECT_FALSE(event.test());
    EXPECT_TRUE(waiter.join(-1));
}

TEST_F(Sync, SemaphoreCountsUpToItsMaximumAndAnyTaskMayRelease) {
    // Starts with one of at most two units. The first test takes it, and the next ones find the
    // count at 0.
    os::CSemaphore semaphore(1, 2, "s");
    EXPECT_TRUE(semaphore.test());
    EXPECT_FALSE(semaphore.test()) << "count 0";
    EXPECT_FALSE(semaphore.waitFor(0.01));
    // Another task's release wakes the waiter.
    FunctionTask releaser([&] { EXPECT_TRUE(semaphore.release()); });
    releaser.start();
    EXPECT_TRUE(semaphore.wait());
    EXPECT_TRUE(releaser.join(-1));
    // The released unit went to the wait above, so nothing is left over.
    EXPECT_EQ(semaphore.count(), 0);
    // Nobody waits now, so the count alone decides where releasing stops.
    FunctionTask filler([&] {
        // The count goes from 0 to 1 to 2; the third release returns false and changes nothing.
        EXPECT_TRUE(semaphore.release());
        EXPECT_TRUE(semaphore.release());
        EXPECT_FALSE(semaphore.release()) << "above the maximum";
    });
    filler.start();
    EXPECT_TRUE(filler.join(-1));
    EXPECT_EQ(semaphore.count(), 2);
}

TEST_F(Sync, ReadersFirstWriterWaitsForEveryReaderWhoeverUnlocks) {
    ReadersWriterMutexRdPr rw("rd");
    rw.lockRead();
    // Each lockRead counts as a reader of its own, even on the same task, so two unlocks are
    // needed before the writer enters.
    rw.lockRead();  // two readers on one task
    std::atomic<bool> writing{false};
    FunctionTask writer([&] {
        rw.lockWrite();
        writing = true;
        rw.unlockWrite();
    });
    writer.start();
    os::delay(kSettle);
    EXPECT_FALSE(writing);
    FunctionTask otherReader([&] { rw.unlockRead(); });  // released by another task than the one that took it
    otherReader.start();
    otherReader.join(-1);
    os::delay(kSettle);
    EXPECT_FALSE(writing) << "one reader left";
    rw.unlockRead();
    EXPECT_TRUE(writer.join(-1));
    EXPECT_TRUE(writing);
}

TEST_F(Sync, ReadersFirstReadersEnterWhileOthersRead) {
    ReadersWriterMutexRdPr rw("rd");
    rw.lockRead();
    std::atomic<bool> reading{false};
    FunctionTask reader([&] {
        os::ReadLock lock(rw);
        reading = true;
    });
    reader.start();
    // The join has no time limit: if readers excluded each other, the test would hang here.
    EXPECT_TRUE(reader.join(-1));
    EXPECT_TRUE(reading);
    rw.unlockRead();
}

TEST_F(Sync, WritersFirstNewReaderWaitsBehindAWaitingWriter) {
    ReadersWriterMutexWrPr rw("wr");
    rw.lockRead();
    // Numbers the entries as they happen. A position of 0 means that the task has not got in yet.
    std::atomic<int> order{0};
    std::atomic<int> writerAt{0};
    std::atomic<int> readerAt{0};
    FunctionTask writer([&] {
        os::WriteLock lock(rw);
        writerAt = ++order;
    });
    writer.start();
    // The writer must be waiting before the reader starts, or the reader could rightly enter
    // first.
    os::delay(kSettle);  // the writer holds the gate and waits for the reader
    FunctionTask reader([&] {
        os::ReadLock lock(rw);
        readerAt = ++order;
    });
    reader.start();
    os::delay(kSettle);
    EXPECT_EQ(writerAt, 0);
    EXPECT_EQ(readerAt, 0) << "a new reader must not pass a waiting writer";
    rw.unlockRead();
    EXPECT_TRUE(writer.join(-1));
    EXPECT_TRUE(reader.join(-1));
    EXPECT_EQ(writerAt, 1);
    EXPECT_EQ(readerAt, 2);
}

TEST_F(Sync, UnmatchedUnlockReadThrowsAndLeavesTheCounterLockFree) {
    ReadersWriterMutexRdPr rd("rd");
    ReadersWriterMutexWrPr wr("wr");
    // Both kinds are driven through the common base and report the same text, which names the WrPr
    // class even for the RdPr one.
    for (ReadersWriterMutex* rw : {static_cast<ReadersWriterMutex*>(&rd), static_cast<ReadersWriterMutex*>(&wr)}) {
        try {
            rw->unlockRead();
            ADD_FAILURE() << "no exception";
        } catch (const kernel::Error& e) {
            EXPECT_STREQ(e.what(), "ReadersWriterMutexWrPr readers underflow");
        }
        // The count stays at -1 (not corrected), so the next reader reports the wrap; the counter lock was released
        // or this would hang.
        EXPECT_THROW(rw->lockRead(), kernel::Error);
    }
}

TEST_F(Sync, QueueOfCapacityOneRefusesASecondItem) {
    CBoundedQueue<int> queue(1);
    EXPECT_TRUE(queue.tryPut(1));
    EXPECT_FALSE(queue.tryPut(2));
    // Waits out its 0.05 s and gives up; the refused item leaves the queue as it was.
    EXPECT_FALSE(queue.putFor(2, 0.05));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.get(), 1);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_TRUE(queue.tryPut(3));
    // Clearing also frees the place, which the following tryPut proves.
    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_TRUE(queue.tryPut(4));
}

TEST_F(Sync, QueueFrontItemsComeFirst) {
    CBoundedQueue<int> queue(4);
    queue.put(1);
    queue.put(2);
    // Front items stack up in reverse: 9, 1, 2 after this one and 8, 9, 1, 2 after the next, which
    // fills the queue.
    queue.putFront(9);
    EXPECT_TRUE(queue.tryPutFront(8));
    EXPECT_FALSE(queue.tryPutFront(7)) << "full";
    int item = 0;
    for (int expected : {8, 9, 1, 2}) {
        ASSERT_TRUE(queue.tryGet(item));
        EXPECT_EQ(item, expected);
    }
    EXPECT_FALSE(queue.tryGet(item));
    EXPECT_FALSE(queue.getFor(item, 0.0));
}

TEST_F(Sync, QueueBlocksTheProducerWhenFullAndTheConsumerWhenEmpty) {
    CBoundedQueue<int> queue(2);
    std::atomic<int> produced{0};
    FunctionTask producer([&] {
        for (int i = 1; i <= 5; ++i) {
            queue.put(i);
            // Set after put has returned, so a value of 2 means that the third put is still
            // blocked.
            produced = i;
        }
    });
    producer.start();
    os::delay(kSettle);
    EXPECT_EQ(produced, 2) << "two fit, the third waits";
    int item = 0;
    for (int expected = 1; expected <= 5; ++expected) {
        // Each get frees a place for the blocked producer. Waiting without limit lets the consumer
        // run ahead of it, and the order of the items still holds.
        ASSERT_TRUE(queue.getFor(item, -1));
        EXPECT_EQ(item, expected);
    }
    EXPECT_TRUE(producer.join(-1));
    EXPECT_TRUE(queue.isEmpty());
}

}  // namespace
