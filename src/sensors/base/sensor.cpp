/*
 * Guards the emulation flag with the sensor's lock and delivers event codes to listeners, stopping
 * their exceptions here.
 */
#include "sensors/base/sensor.h"

#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "platform/thread.h"

namespace sensors {

void Sensor::setEmulation(bool on) {
    os::Lock lock(_lock);
    _emulation = on;
}

bool Sensor::isEmulation() const {
    os::Lock lock(_lock);
    return _emulation;
}

void Sensor::informListeners(SensorListenerList& listeners, int code) {
    try {
        listeners.notify([code](ISensorListener& listener) { listener.onSensorEvent(code); });
    } catch (...) {
        // Must come before the logging: a thread's cancellation also lands in this catch-all and
        // has to travel on.
        platform::rethrowIfCancelled();
        logs::get(logs::App) << "!! Exception: Sensor::_informListeners catch: "
                             << kernel::currentExceptionText("unknown") << std::endl;
    }
}

}  // namespace sensors
