#pragma once
/// The SYNC service of one node: as producer it sends SYNC at the communication cycle period of object 0x1006
/// (milliseconds) and runs its own PDOs on it; as consumer it takes the SYNC frames of object 0x1005's identifier.
/// Either way it counts the SYNCs for the service screens and hands each to the stack.
///
/// Threads: the producer's own process; `onFrame` on the adapter's receive thread; the screens and
/// `getLastSyncTime` read the statistics from any thread. `_lock` guards the statistics.
#include <cstdint>
#include <memory>

#include "canopen/can/can_types.h"
#include "kernel/sync/event.h"
#include "platform/sync.h"

namespace canopen {

class CCanoStack;

class CCanoSync {
public:
    static constexpr std::uint32_t kStackSize = 16000;
    /// A longer pause between two SYNCs (of any node of the system) starts the statistics anew.
    static constexpr double kStatisticsGap = 10.0;  // s

    explicit CCanoSync(CCanoStack& stack);
    ~CCanoSync();
    CCanoSync(const CCanoSync&) = delete;
    CCanoSync& operator=(const CCanoSync&) = delete;

    /// Reads the SYNC identifier (0x1005) and, as producer, the period (0x1006) and makes the producer. A failure is
    /// the stack's "Error in CCanoSync::construct".
    void construct();
    void start();
    void stop();
    /// Stops, then ends and joins the producer's thread; the producer stays.
    void end();

    /// A consumer takes the frames with the SYNC identifier.
    bool onFrame(const CanObj& frame);
    /// One SYNC seen or produced.
    void onSync();

    /// SYNCs per second since the statistics started; the count itself when no time has passed.
    std::int32_t rate() const;
    std::int32_t count() const;
    /// Program time of the last SYNC; minus infinity before the first.
    double lastTime() const;
    CanId cobId() const { return _cobId; }
    bool isProducer() const { return _producer != nullptr; }

private:
    class Producer;

    CCanoStack& _stack;
    CanId _cobId;
    mutable platform::Mutex _lock{"CanoSync"};
    std::int32_t _count = 0;
    double _firstTime = 0.0;
    double _lastTime;
    os::CEvent _run{false, "CanoSyncRun"};
    std::unique_ptr<Producer> _producer;
};

}  // namespace canopen
