#pragma once
/// The base of every sensor: its lock "SensorMx", its emulation flag and its listeners. Unit-driver threads write the
/// values, any thread reads them under the lock; listeners run in the setter's thread. The lock is re-entrant, so a
/// listener may read the sensor that calls it. The listener list has a lock of its own that is not held while a
/// listener runs: listeners may come and go at any time, and one that has been removed is not called afterwards.
#include "facades/sensors.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/listener_list.h"
#include "sensors/base/neighbours.h"

namespace sensors {

using SensorListenerList = util::ListenerList<ISensorListener>;

/// A value with its own lock (the discrete inputs are these).
template <class T>
using CSyncValue = kernel::LockedValue<T>;

class Sensor {
public:
    virtual ~Sensor() = default;
    Sensor(const Sensor&) = delete;
    Sensor& operator=(const Sensor&) = delete;

    /// Stores the flag; raises no event.
    virtual void setEmulation(bool on);
    bool isEmulation() const;

    /// Appends a listener unless it is registered already. @return false when it was
    bool addListener(ISensorListener* listener) { return _listeners.add(listener); }
    /// Removes a listener; once this returns it is not called again. @return false when it was not registered
    bool removeListener(ISensorListener* listener) { return _listeners.remove(listener); }

    /// Calls every listener of a list with an event code, first registered first. A listener's exception ends the
    /// walk for this event and is logged; it does not reach the caller. (The tail brake unit keeps such a list.)
    static void informListeners(SensorListenerList& listeners, int code);
    static bool addListener(SensorListenerList& listeners, ISensorListener* listener) {
        return listeners.add(listener);
    }

protected:
    explicit Sensor(Neighbours& world) : _world(world) {}

    void _informListeners(int code) { informListeners(_listeners, code); }
    void _informListeners(SensorEvent event) { informListeners(_listeners, static_cast<int>(event)); }

    Neighbours& _world;
    mutable os::CMutex _lock{"SensorMx"};  ///< guards the values of the derived sensor
    bool _emulation = false;

private:
    SensorListenerList _listeners;
};

}  // namespace sensors
