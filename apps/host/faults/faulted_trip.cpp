#include "host/faults/faulted_trip.h"

#include <cmath>
#include <fmt/format.h>
#include <initializer_list>

#include "facades/rt.h"
#include "facades/virtrt.h"

namespace host::faults {

FaultedTrip::FaultedTrip(const RunPlan& plan, const Report& report, SimulatedCab& cab, LocomotiveRig* rig,
                         TailUnitRig* tail, const PairMember* member)
    : _trip{.plan = plan,
            .report = report,
            .cab = cab,
            .rig = rig,
            .tail = tail,
            .member = member,
            .movedByDriver = plan.movedByDriver},
      _kinds(_trip),
      _breakages(_trip),
      _driver(_trip, _kinds),
      _state(_trip),
      _hiddenScreen(_trip),
      _restore(_trip),
      _resume(_trip, _breakages, _restore),
      _clock(_trip),
      _unit(_trip),
      _can(_trip),
      _tailUnit(_trip),
      _links(_trip),
      _storage(_trip),
      _startFiles(_trip, _storage),
      _keys(_trip, _driver, _resume),
      _time(_trip),
      _power(_trip, _storage, _breakages),
      _wire(_trip),
      _overspeed(_trip, _kinds, _keys),
      _stand(_trip, _kinds),
      _damage(_trip, _startFiles),
      _next(plan.firstFault),
      _storageFrom(storageFaultsFrom(plan.faults)),
      _nextStorage(_storageFrom + plan.firstStorageFault) {
    for (FaultKind* kind : std::initializer_list<FaultKind*>{&_clock, &_unit, &_can, &_tailUnit, &_links, &_storage,
                                                             &_startFiles, &_keys, &_time, &_power})
        _kinds.add(*kind);
}

bool FaultedTrip::tick(const TraceSample& s) {
    if (_trip.driving && s.automatic && !_trip.automatic) _backOnAt = s.t;
    _trip.automatic = s.automatic;
    _breakages.everyStep(s);
    _driver.releaseTheRestoredTrain(s);
    _followTheDriving(s);
    for (Judge* judge : _judges) judge->everyStep(s);
    _kinds.watch(s);
    if (!_trip.driving) _restore.readTheNotice();
    _kinds.observe(s);
    _driver.act(s.t);
    if (_trip.driving) _injectDue(s);
    if (std::floor(s.t) != std::floor(_lastSecond)) {
        _lastSecond = s.t;
        _everySecond(s);
    }
    const PairMember* member = _trip.member;
    if (_trip.driving && _trip.tripTime(s.t) >= kTripLength && !_ended && (!member || member->first)) {
        _ended = true;
        _trip.report.line(fmt::format("ended after {:.0f} s of driving at {:.0f} m", kTripLength, s.x));
    }
    return !_trip.broken && !_driver.gaveUp() && !_ended;
}

void FaultedTrip::_followTheDriving(const TraceSample& s) {
    if (_trip.driving || !s.automatic || !_partnerDrives()) return;
    _trip.driving = true;
    _trip.drivingSince = s.t;
    _damage.atTheStart();
}

bool FaultedTrip::_partnerDrives() const {
    if (!_trip.member) return true;
    if (virtrt::virtrtmode()) {
        constexpr int kAutomaticDriving = 2;  // the partner's control mode
        return (virtrt::virtrtslave() ? virtrt::forwardTrainCtrlMode() : virtrt::backwordTrainCtrlMode()) ==
               kAutomaticDriving;
    }
    return rt::isMaster() ? rt::isRemoteAutoDrive() : rt::isMasterAutoDrive();
}

void FaultedTrip::_injectDue(const TraceSample& s) {
    const auto& faults = _trip.plan.faults;
    const PairMember* member = _trip.member;
    const double now = _trip.tripTime(s.t);
    // The storage's first: a start file is damaged before the power cut of the same moment.
    while (_nextStorage < faults.size() && faults[_nextStorage].at <= now) {
        const Fault& f = faults[_nextStorage++];
        _trip.report.line(fmt::format("injected {} {:.1f} {}", _nextStorage, now, describe(f)));
        _kinds.inject(f, s);
    }
    while (_next < _storageFrom && faults[_next].at <= now) {
        const Fault& f = faults[_next++];
        // Of two systems each tells the faults of what it sends; the first tells those of both ways.
        // The second of two tells of the jump of its time of day.
        const bool othersJump = f.kind == Kind::TimeJump && member && member->first;
        if ((!isLinkFault(f) || laysTheLinkFault(member, f, true)) && !othersJump)
            _trip.report.line(fmt::format("injected {} {:.1f} {}", _next, now, describe(f)));
        _kinds.inject(f, s);
    }
}

void FaultedTrip::_everySecond(const TraceSample& s) {
    const Report& report = _trip.report;
    report.line(fmt::format("sample {:.1f} {:.1f}", s.t, s.x));
    if (_trip.driving) report.line(fmt::format("trip {:.1f}", _trip.tripTime(s.t)));
    // Where the system's coordinate lies on the locomotive's at the first start of automatic driving, when the
    // system has just taken its position from the KLUB-U's satellite fix and its odometry has not yet drifted.
    if (_trip.rig && _trip.driving && !_offsetTold && !_trip.plan.locomotiveOffset) {
        _offsetTold = true;
        report.line(fmt::format("locomotive offset {:.1f}", _trip.rig->loco.x() - s.x));
    }
    // The campaign keeps the follower's distance to the train ahead from both systems' coordinates.
    if (_trip.member && !_aheadLengthTold && virtrt::virtrtslave() && virtrt::forwardTrainLen() > 0.0) {
        _aheadLengthTold = true;
        report.line(fmt::format("coupling ahead length {:.3f}", virtrt::forwardTrainLen()));
    }
    report.screen(_trip.cab.screen());
    for (Judge* judge : _judges) judge->everySecond(s);
    _driver.giveUpWhenOff(s);
}

}  // namespace host::faults
