/*
 * Decides which record a step produces. A step first restarts the series that are due, then tries
 * the timed kinds in order of priority, and then lets the rotation look for a kind with something
 * to record; motion takes what is left. The last times, the rotation position and the two
 * pending-name flags carry over between steps, so the order of calls matters. Without the
 * precondition only the Klub record can come out.
 */
#include "recorder/trip_records/kind_chooser.h"

#include <utility>

namespace recorder {

double KindChooser::periodOf(RegState kind) {
    switch (kind) {
        case Identity:
            return 60.0;
        case Motion:
        case TailUnit:
        case Position:
        case DistributedTraction:
        case Klub:
        case CouplingState:
            return 1.0;
        case Coaches:
        case DynamicLimits:
        case Version:
            return 600.0;
        case CouplingRecord:
            return 300.0;
        default:
            // An infinite period is not exceeded even by a kind without a last time: infinity >
            // infinity is false.
            return kNever;
    }
}

bool KindChooser::_isDue(RegState kind, double now) const {
    // The comparison is strict: a kind with a period of 1 s made at 10.0 is not due at 11.0 but is
    // at 11.1. The initial times of minus infinity make every kind with a finite period due at
    // once.
    return now - _last[kind] > periodOf(kind);
}

RegState KindChooser::_made(RegState kind, double now) {
    _last[kind] = now;
    return kind;
}

RegState KindChooser::next(double now, ChooserInputs& in) {
    const bool p = in.precondition();
    if (p) {
        // The series restarts do not end the step.
        if (_isDue(Coaches, now)) {
            _last[Coaches] = now;
            in.restartCoachSeries();
        }
        if (_isDue(DynamicLimits, now)) {
            _last[DynamicLimits] = now;
            in.restartLimitSeries();
        }
        if (_isDue(Identity, now)) {
            // The name record follows when the rotation reaches RouteName.
            _routeNamePending = true;
            return _made(Identity, now);
        }
    }
    if (in.isRtOff()) {
        if (in.isVirtualCoupling()) {
            if (p && _isDue(CouplingState, now)) return _made(CouplingState, now);
        } else if (p && _isDue(TailUnit, now) && in.takeTailUnitRequest()) {
            return _made(TailUnit, now);
        }
    } else if (p && _isDue(DistributedTraction, now)) {
        return _made(DistributedTraction, now);
    }
    if (p && _isDue(Motion, now)) return _made(Motion, now);
    if (p && _isDue(Position, now)) return _made(Position, now);
    if (_isDue(Klub, now)) return _made(Klub, now);
    // A request brings the record forward, and making it restarts the 300 s.
    if ((!in.isRtOff() || in.isVirtualCoupling()) && p && (_isDue(CouplingRecord, now) || in.isCouplingRequested())) {
        in.clearCouplingRequest();
        return _made(CouplingRecord, now);
    }
    if (const RegState kind = _rotate(now, p, in); kind != NoRecord) return kind;
    // The motion record fills every step that nothing else took.
    return p ? _made(Motion, now) : NoRecord;
}

// One step goes no further than the end of the list. Starting at Version, it tests Version, Driver
// and GroundCoaches, then gives up, and the next step starts at Coaches.
RegState KindChooser::_rotate(double now, bool p, ChooserInputs& in) {
    for (;;) {
        const RegState kind = kRotation[_rotation];
        // The position moves on before its test, so the next step starts after the kind tested last.
        _rotation = (_rotation + 1) % kRotation.size();
        // Without the precondition the kinds are skipped untested, which leaves their requests and
        // pending flags in place.
        if (p) {
            if (_tested(kind, now, in)) return kind;
        }
        if (_rotation == 0) return NoRecord;
    }
}

bool KindChooser::_tested(RegState kind, double now, ChooserInputs& in) {
    switch (kind) {
        case Coaches:
        case DynamicLimits:
            return in.hasRecordsLeft(kind);
        case GroundSchedule:
        case GroundCoaches:
            // The builder takes the request when it restarts the series.
            return in.isRequested(kind) || in.hasRecordsLeft(kind);
        case GroundLink:
            return true;
        case RouteObjects:
            return in.hasUnrecordedObjects();
        case StationPassage:
            if (!in.isRequested(kind)) return false;
            // StationName comes next in the rotation, so the name follows its passage closely.
            _stationNamePending = true;
            in.clearRequest(kind);
            return true;
        case StationName:
            return std::exchange(_stationNamePending, false);
        case RouteName:
            return std::exchange(_routeNamePending, false);
        case Version:
            if (!_isDue(Version, now)) return false;
            // The rotation does not pass through _made, so the time is set here.
            _last[Version] = now;
            return true;
        case Driver:
            if (!in.isRequested(kind)) return false;
            in.clearRequest(kind);
            return true;
        default:
            return false;
    }
}

}  // namespace recorder
