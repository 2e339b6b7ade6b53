#pragma once
/// The driver events: what the unit drivers report that other parts must react to at once (an opened relay group,
/// the driver's brake valve, an unexpected brake application, a faulty BDU key, the main circuit-breaker signal, a
/// change of the section in use). Each event goes to every registered listener in the raising unit's thread, in
/// order of registration, and is then gone; while the train emulator runs, every event is dropped.
///
/// The list is the system's `util::ListenerList`: registration and removal are safe against a broadcast running in
/// another thread, and once `unregisterListener` has returned the listener is never called again.
#include <cstdint>
#include <string>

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

/// A listener of the driver events. A listener that may be destroyed while units still run calls
/// `unregisterListener(this)` in its own destructor (the base's destructor does so too, as a last guard).
class IDriverListener {
public:
    virtual ~IDriverListener();
    /// A named value changed; the only name is "section", its value the section's number or "undef".
    virtual void evDriverEvent(std::string name, std::string value) = 0;
    virtual void evDriverCriticalError(std::int32_t code, std::string text) = 0;
    /// An index into the listener's own table of switch-off causes.
    virtual void evDriverOffCause(std::int32_t) {}
};

/// Appends the listener unless it is in the list already.
void registerListener(IDriverListener* listener);
/// Removes the listener and waits until no broadcast of another thread is inside it.
void unregisterListener(IDriverListener* listener);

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
