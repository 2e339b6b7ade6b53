#pragma once
/// The system's one list of listeners: pointers to listener interfaces (not owned) that a subject notifies in the order
/// in which they were added. Safe to change from any thread, also from inside a notification:
/// - a listener removed during a notification is not called by it afterwards, and one added is called by the next;
/// - once `remove` has returned, the listener is never called again, also not from another thread's notification
///   that was running at the time: `remove` waits until that notification has left the listener. A listener that
///   removes itself (or another) from inside its own call does not wait for itself.
/// The list is not locked while a listener runs, so listeners may take their own locks and change the list. Two
/// listeners that, each inside its call from another thread, remove the other one wait for each other: do not.
/// `_lock` guards the entries and the table of running notifications.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/sync.h"
#include "platform/thread.h"

namespace util {

template <class T>
class ListenerList {
public:
    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    /// Adds a listener at the end. @return false when it is already in the list (it is not added twice)
    bool add(T* listener) {
        Hold hold(_lock);
        if (listener == nullptr || _contains(listener)) return false;
        _listeners.push_back(listener);
        return true;
    }

    /// Removes a listener and waits until no other thread's notification is inside it. @return false when absent
    bool remove(T* listener) {
        Hold hold(_lock);
        const auto it = std::find(_listeners.begin(), _listeners.end(), listener);
        if (it == _listeners.end()) return false;
        _listeners.erase(it);
        const std::uint64_t self = platform::currentThreadId();
        while (std::any_of(_running.begin(), _running.end(),
                           [&](const Running* r) { return r->current == listener && r->thread != self; }))
            _left.wait(_lock);
        return true;
    }

    bool contains(T* listener) const {
        Hold hold(_lock);
        return _contains(listener);
    }
    bool empty() const {
        Hold hold(_lock);
        return _listeners.empty();
    }
    std::size_t size() const {
        Hold hold(_lock);
        return _listeners.size();
    }

    /// Calls `call(listener)` for every listener in list order, in the calling thread.
    template <class Call>
    void notify(Call&& call) {
        Hold hold(_lock);
        const std::vector<T*> snapshot = _listeners;
        Running self{platform::currentThreadId(), nullptr};
        _running.push_back(&self);
        // Leaves the table however the notification ends (a listener may throw, or the thread be cancelled).
        struct Leave {
            ListenerList& list;
            Running* self;
            ~Leave() {
                list._running.erase(std::find(list._running.begin(), list._running.end(), self));
                list._left.notifyAll();
            }
        } leave{*this, &self};
        for (T* listener : snapshot) {
            if (!_contains(listener)) continue;  // removed by an earlier listener or by another thread
            self.current = listener;
            _lock.unlock();
            struct Exit {
                ListenerList& list;
                Running& self;
                ~Exit() {
                    list._lock.lock();
                    self.current = nullptr;
                    list._left.notifyAll();
                }
            } exit{*this, self};
            call(*listener);
        }
    }

private:
    /// Holds the list's mutex for a scope (the standard guards live in a header that only the platform layer uses).
    struct Hold {
        explicit Hold(platform::Mutex& m) : mutex(m) { mutex.lock(); }
        ~Hold() { mutex.unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        platform::Mutex& mutex;
    };

    struct Running {
        std::uint64_t thread;
        T* current;  ///< the listener being called, or null
    };

    bool _contains(T* listener) const {
        return std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end();
    }

    mutable platform::Mutex _lock{"ListenerList"};
    platform::CondVar _left{"ListenerList:left"};
    std::vector<T*> _listeners;
    std::vector<Running*> _running;  ///< notifications in progress, each on its caller's stack
};

}  // namespace util
