#pragma once
/// The partner's last message as a link stored it for the communicator's task, with the channels it (or a message it
/// replaced) came on: a message that arrives before the previous one was processed replaces it, the channel marks
/// accumulate. A secondary message that the base dropped as obsolete still marks channel 2: on the waiting message,
/// or, while one is being processed, for the end of the processing, or else at once. The task answers on the channels
/// marked, so that each link hears that its messages arrive.
///
/// Threads: the links' tasks store and drop, the communicator's task takes and finishes, the connection's task
/// clears. `_lock` guards everything.
#include <optional>
#include <string_view>

#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"

namespace rt {

template <class Record>
class CReceivedSlot {
public:
    /// A message taken for processing.
    struct Taken {
        Record record;
        bool channel1 = false;  ///< it (or one it replaced) came on channel 1
        bool channel2 = false;  ///< ... on channel 2, or an obsolete duplicate did
        int channel = 1;        ///< the channel of the last message stored
    };

    explicit CReceivedSlot(std::string_view lockName) : _lock(lockName) {}

    /// @return false for a channel other than 1 and 2, which is stored but marks no channel
    bool store(const Record& record, int channel) {
        os::Lock lock(_lock);
        _waiting = record;
        _channel = channel;
        if (channel == 1) _ch1 = true;
        if (channel == 2) _ch2 = true;
        return channel == 1 || channel == 2;
    }

    /// An obsolete message of channel 2. @return true when channel 2 is to be marked at once
    bool noteObsoleteSecondary() {
        os::Lock lock(_lock);
        if (_waiting) {
            _ch2 = true;
            return false;
        }
        if (_processing) {
            _ch2WhileProcessing = true;
            return false;
        }
        return true;
    }

    /// Takes the waiting message and marks the processing begun; `underLock` runs with the record while the lock is
    /// held (the communicator copies it into the partner's state there). Nothing when no message waits.
    template <class UnderLock>
    std::optional<Taken> take(UnderLock underLock) {
        os::Lock lock(_lock);
        if (!_waiting) return std::nullopt;
        Taken taken{*_waiting, _ch1, _ch2, _channel};
        _waiting.reset();
        _ch1 = _ch2 = false;
        _processing = true;
        underLock(taken.record);
        return taken;
    }
    std::optional<Taken> take() {
        return take([](const Record&) {});
    }

    /// Ends the processing. @return true when an obsolete message of channel 2 came meanwhile
    bool finish() {
        os::Lock lock(_lock);
        _processing = false;
        const bool late = _ch2WhileProcessing;
        _ch2WhileProcessing = false;
        return late;
    }

    /// The connection's reset: no message waits, no channel is marked.
    void clear() {
        os::Lock lock(_lock);
        _waiting.reset();
        _ch1 = _ch2 = false;
    }

private:
    os::CMutex _lock;
    std::optional<Record> _waiting;
    bool _ch1 = false;
    bool _ch2 = false;
    bool _processing = false;
    bool _ch2WhileProcessing = false;
    int _channel = 1;
};

}  // namespace rt
