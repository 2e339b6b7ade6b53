#pragma once
/// The delayed writer: files that change often at run time (the main settings, the train files, the train make-up
/// files of distributed traction, the dynamic speed-limit cache; also a parameter file's write the disk refused) are
/// written on its thread a delay after the last request, so a burst of changes costs one write and no caller waits
/// for a disk.
///
/// Each item number has at most one pending write; a new request for a number replaces it (the last request wins,
/// callback included) and postpones it. Any thread queues; the writer's thread "DedicatedWriter" runs the callbacks,
/// in ascending item number among those due together, outside the queue lock, so a caller waits for the queue only.
/// A request that falls due earlier than the one the writer waits for wakes it. At stop every pending item runs
/// before the thread ends, so that a change made just before shut-down is not lost.
///
/// `_lock` guards the queue; `_runLock` keeps the callbacks of the writer's thread and of `flushAll` one at a time.
#include <cstdint>
#include <functional>
#include <map>

#include "kernel/process/process.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"

class DWriter : public LoopProcess {
public:
    using Callback = std::function<void()>;

    /// The item numbers in use.
    enum Item : std::int32_t {
        kSettingsItem = 0,       ///< the main settings file
        kTrainMakeUpItem = 1,    ///< "master.swp" and "slave.swp" of distributed traction
        kOwnTrainItem = 2,       ///< the train file of the own train
        kRtTrainItem = 3,        ///< the train file of the distributed-traction train
        kDynamicLimitsItem = 4,  ///< the dynamic speed-limit cache
        kParamFileItem = 5,      ///< the traction side's parameter file, a load's refused write-back
    };

    /// The delay of every write of the system, s.
    static constexpr double writeDelay = 5.0;
    /// How long the writer waits for a request while nothing is queued, s.
    static constexpr double kIdleWait = 1.0;

    DWriter();

    /// Queues a write on the system's delayed writer (`theDWriter`).
    /// @param delay  s from now
    static void add(std::int32_t item, Callback callback, double delay = writeDelay);

    /// Queues a write on this writer: due `delay` s from now, replacing a pending write of the same number.
    void queue(std::int32_t item, Callback callback, double delay);
    /// Runs every pending write now, in the calling thread, whether due or not.
    void flushAll();
    /// Asks the writer to stop; it runs every pending write first. When its thread is not running, the pending
    /// writes run here.
    void stop();
    /// The number of pending writes.
    std::size_t pending() const;

protected:
    /// Runs the steps until stopped, then every write still pending: a stop that comes between two steps must not
    /// drop what was queued.
    void loop() override;
    void code() override;

private:
    struct Pending {
        Callback callback;
        double due;  ///< program time, s
    };

    /// Removes and returns the callbacks due at `now` (all of them with `all`), in ascending item number.
    std::vector<Callback> _take(bool all);
    void _run(const std::vector<Callback>& callbacks);

    mutable os::CCriticalSection _lock;
    os::CCriticalSection _runLock;
    os::CEvent _wake;
    std::map<std::int32_t, Pending> _queue;
};

/// The system's one delayed writer.
DWriter& theDWriter();
