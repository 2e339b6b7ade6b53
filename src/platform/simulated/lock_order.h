#pragma once
/// The check of the order in which threads take mutexes on simulated time (simulation.h, `sim::checkLockOrder`).
///
/// Two threads that take two mutexes in opposite orders deadlock only when they meet, which on simulated time needs
/// one of them to wait while it holds the first; the check finds the two orders without the meeting. While it is on,
/// a thread that begins to take a mutex while it holds others records "held before taken" for each of them; an order
/// against those recorded before, directly or through other mutexes, is kept as an inversion. Recursive locks record
/// nothing; a condition wait gives its mutex up and takes it again, as the thread does.
///
/// Changed by the holder of the baton only, like the rest of the scheduler's state: no lock of its own.
#include <map>
#include <string>
#include <vector>

namespace platform {

class ThreadState;

class LockOrder {
public:
    static LockOrder& instance();

    void setOn(bool on);
    std::vector<std::string> inversions() const { return _inversions; }

    /// `self` begins to take `mutex` (not already its own).
    void taking(const ThreadState& self, const void* mutex, const char* label);
    /// `self` holds `mutex` now.
    void taken(const ThreadState& self, const void* mutex, const char* label);
    /// `self` has given `mutex` up entirely.
    void released(const ThreadState& self, const void* mutex);
    /// `mutex` is gone: its orders go with it, so that a new mutex at its address starts with none.
    void destroyed(const void* mutex);

private:
    struct Order {
        std::string thread;  ///< the thread that first took them so
    };
    /// A chain of recorded orders from `from` to `to`, as "a" -> "b" by thread; empty when there is none.
    std::string chain(const void* from, const void* to) const;

    bool _on = false;
    std::map<const void*, std::map<const void*, Order>> _orders;  ///< held before -> taken after
    std::map<const void*, std::string> _labels;
    std::map<const ThreadState*, std::vector<const void*>> _held;
    std::vector<std::string> _inversions;
};

}  // namespace platform
