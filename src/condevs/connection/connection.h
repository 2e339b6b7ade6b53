#pragma once
/// The connection of the control devices and what the locomotive control system reports about its power scheme,
/// field-weakening stage and regulation zone; the command request it needs before set-points. The connection
/// queries are in facades/condevs.h. Nothing here keeps state but the connection listeners; any thread may call.
/// Exported to the host as well.
#include "kelvo/api.h"

namespace condevs {

namespace traction {
KELVO_API int GetCurOP();     ///< the field-weakening stage the control system reports
KELVO_API int GetZone();      ///< the regulation zone it reports, counted from 1
KELVO_API double GetAlpha();  ///< the regulation ratio it reports (a zero divisor counts as 1)
}  // namespace traction

namespace recup {
/// The recuperation scheme state of the command exchange, values kept.
enum SchemeState : int {
    RSS_OFF = 0,
    RSS_P = 1,   ///< assembled
    RSS_NR = 2,  ///< assembled and carrying its start currents
    RSS_UNKNOWN = 3,
};
KELVO_API SchemeState getSchemeState();
KELVO_API bool isSchemeOn();  ///< `RSS_P` or `RSS_NR`
}  // namespace recup

/// Opens the command request of the locomotive control system. @return true when accepted
KELVO_API bool controlOn();
/// A command request is open (always while the emulator runs).
KELVO_API bool isControlOn();
/// Logs and ends the command request.
KELVO_API void controlOff();

}  // namespace condevs
