#pragma once
/// The faults and the invariants of one run, driven by the script player's steps: at each step the kinds of fault
/// watch what they laid, the judges judge, the driver does what the faults left him, and the faults of the schedule
/// that have come are laid; each program second the run tells the train's place and the screen. Runs in the
/// process's first thread, the script player's.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "host/faults/breakages.h"
#include "host/faults/can_faults.h"
#include "host/faults/clock_faults.h"
#include "host/faults/damage_judge.h"
#include "host/faults/driver.h"
#include "host/faults/hidden_screen_judge.h"
#include "host/faults/key_faults.h"
#include "host/faults/link_faults.h"
#include "host/faults/overspeed_judge.h"
#include "host/faults/power_faults.h"
#include "host/faults/restore_judge.h"
#include "host/faults/resume_judge.h"
#include "host/faults/stand_judge.h"
#include "host/faults/start_file_faults.h"
#include "host/faults/state_judge.h"
#include "host/faults/storage_faults.h"
#include "host/faults/tail_unit_faults.h"
#include "host/faults/time_faults.h"
#include "host/faults/unit_faults.h"
#include "host/faults/wire_judge.h"

namespace host::faults {

class FaultedTrip {
public:
    /// @param rig     the simulated locomotive of a trip on it; none on the stand
    /// @param tail    the train's tail unit; none without one
    /// @param member  of two systems, this one; none for a trip of one
    FaultedTrip(const RunPlan& plan, const Report& report, SimulatedCab& cab, LocomotiveRig* rig, TailUnitRig* tail,
                const PairMember* member);
    FaultedTrip(const FaultedTrip&) = delete;
    FaultedTrip& operator=(const FaultedTrip&) = delete;

    /// One step of the script player, with the train's state at its end (sampled once a step: each reading of the
    /// program clock costs simulated time, so a second sample for the trace would change the trip).
    /// @return false when the run must end
    bool tick(const TraceSample& s);

    /// The driver is busy with what a fault left (`Driver::holdsTheDriver`): the script's waits do not count that
    /// time.
    bool holdsTheDriver() const { return _driver.holdsTheDriver(); }
    /// Program s when automatic driving last came back on after it had been off during the driving: the start
    /// that the driver waits for begins anew there.
    std::optional<double> startedAgainAt() const { return _backOnAt; }
    bool broken() const { return _trip.broken; }
    /// The slave's releases of its traction in the whole trip.
    void reportReleases() { _links.reportReleases(); }
    /// A start file in fault without which the driver cannot go on (`StartFileFaults::endedByTheFault`).
    std::optional<std::string> endedByTheFault() const { return _startFiles.endedByTheFault(); }
    /// The trip has ended before the script did: given up, or driven for `kTripLength`.
    bool ended() const { return _driver.gaveUp() || _ended; }

private:
    /// Automatic driving on, at the step's end: the driving starts once the other system of two drives too.
    void _followTheDriving(const TraceSample& s);
    /// The faults of the schedule that have come by the step's end, each told and laid.
    void _injectDue(const TraceSample& s);
    void _everySecond(const TraceSample& s);
    /// Of two systems: whether the other drives automatically too, as this one hears of it.
    bool _partnerDrives() const;

    TripState _trip;
    FaultKinds _kinds;
    Breakages _breakages;
    Driver _driver;
    // The judges.
    StateJudge _state;
    HiddenScreenJudge _hiddenScreen;
    RestoreJudge _restore;
    ResumeJudge _resume;
    // The kinds of fault, in the order they watch.
    ClockFaults _clock;
    UnitFaults _unit;
    CanFaults _can;
    TailUnitFaults _tailUnit;
    LinkFaults _links;
    StorageFaults _storage;
    StartFileFaults _startFiles;
    KeyFaults _keys;
    TimeFaults _time;
    PowerFaults _power;
    // The judges that need the kinds.
    WireJudge _wire;
    OverspeedJudge _overspeed;
    StandJudge _stand;
    DamageJudge _damage;
    /// In the order they judge.
    const std::array<Judge*, 6> _judges = {&_state, &_hiddenScreen, &_resume, &_wire, &_overspeed, &_stand};

    std::size_t _next;          ///< the index of the next fault to come
    std::size_t _storageFrom;   ///< the index of the first storage fault
    std::size_t _nextStorage;   ///< the index of the next storage fault to come
    double _lastSecond = -1.0;  ///< program s of the last second told
    bool _ended = false;
    bool _offsetTold = false;
    bool _aheadLengthTold = false;
    std::optional<double> _backOnAt;  ///< program s, see `startedAgainAt`
};

}  // namespace host::faults
