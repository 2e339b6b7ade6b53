/*
 * Silences the control system for the fault's duration, then restores it on the same branch, rig
 * or stand, and reports the cab unit's message.
 */
#include "host/faults/unit_faults.h"

namespace host::faults {

void UnitFaults::inject(const Fault& f, const TraceSample& /*s*/, double now) {
    if (_trip.rig)
        _trip.rig->loco.setControlSystemSilent(true);
    else
        _trip.cab.connectDevices(false);
    _silentEnd = now + f.duration;
}

void UnitFaults::watch(const TraceSample& /*s*/) {
    if (!_silentEnd || _trip.cab.time() < *_silentEnd) return;
    // Cleared so that later steps return early and one silence is ended only once.
    _silentEnd.reset();
    if (_trip.rig)
        _trip.rig->loco.setControlSystemSilent(false);
    else
        _trip.cab.connectDevices(true);
    reportLatestMessage(_trip);
}

void reportLatestMessage(TripState& trip) {
    const auto message = trip.cab.latestMessage();
    trip.report.line("seen the cab unit's message: " + (message ? message->line : std::string("none")));
}

}  // namespace host::faults
