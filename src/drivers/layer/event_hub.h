#pragma once
/// The driver events: what the unit drivers report that other parts must react to at once (an opened relay group,
/// the driver's brake valve, an unexpected brake application, a faulty BDU key, the main circuit-breaker signal, a
/// change of the section in use). Each event goes to every registered listener in the raising unit's thread, in
/// order of registration, and is then gone; while the train emulator runs, every event is dropped.
///
/// The listeners (`IDriverListener`, facades/drivers.h) are kept in the system's `util::ListenerList`: registration
/// and removal are safe against a broadcast running in another thread, and once `removeListener` has returned the
/// listener is never called again, so a listener removes itself in its destructor.
#include <cstdint>
#include <string>

#include "facades/drivers.h"

namespace driver {

/// The codes of `evDriverCriticalError`.
enum class DriverEvent : std::int32_t {
    RelayGroupOpened = 3,
    KkmActuated = 5,     ///< "Срабатывание ККМ"
    BrakesActuated = 6,  ///< "Срабатывание тормозов"
    BduKeyFault = 7,     ///< "Неисправность ключа БДУ"
    MainBreaker = 8,     ///< "Сигнал ГВ"
    SectionChanged = 12,
};

void raiseCriticalError(std::int32_t code, const std::string& text);
inline void raiseCriticalError(DriverEvent event, const std::string& text) {
    raiseCriticalError(static_cast<std::int32_t>(event), text);
}
/// "section" with the number as text above 0, "undef" otherwise.
void notifySection(int section);
void notifyOffCause(std::int32_t cause);

/// The relay group of the BDU inputs: the control devices' connect listeners hear the state, and an opening raises
/// `RelayGroupOpened`. @param closed  all six relays are closed
void onRelayState(bool closed);

}  // namespace driver
