#pragma once
/// The connection of the control devices and what the locomotive control system reports about its power scheme,
/// field-weakening stage and regulation zone; the command request it needs before set-points. The connection
/// queries are in facades/condevs.h. Nothing here keeps state but the connection listeners; any thread may call.
namespace condevs {

namespace traction {
int GetCurOP();     ///< the field-weakening stage the control system reports
int GetZone();      ///< the regulation zone it reports, counted from 1
double GetAlpha();  ///< the regulation ratio it reports (a zero divisor counts as 1)
}  // namespace traction

namespace recup {
/// The recuperation scheme state of the command exchange, values kept.
enum SchemeState : int {
    RSS_OFF = 0,
    RSS_P = 1,   ///< assembled
    RSS_NR = 2,  ///< assembled and carrying its start currents
    RSS_UNKNOWN = 3,
};
SchemeState getSchemeState();
bool isSchemeOn();  ///< `RSS_P` or `RSS_NR`
}  // namespace recup

/// Opens the command request of the locomotive control system. @return true when accepted
bool controlOn();
/// A command request is open (always while the emulator runs).
bool isControlOn();
/// Logs and ends the command request.
void controlOff();

}  // namespace condevs
