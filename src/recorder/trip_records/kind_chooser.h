#pragma once
/// Chooses the kind of each trip record: the identity record once a minute, the every-second kinds in a fixed order,
/// then a rotation over the series, the ground link, the route objects and the requested records, with the motion
/// record as the filler. Only the registrator's thread calls it; what it asks of the system (the recording
/// precondition, the requests, the series) comes through `ChooserInputs`, whose implementation takes its own locks.
/// Its state lives as long as the registrator: switching registration off and on keeps the last times and the
/// rotation position.
#include <array>
#include <limits>

#include "recorder/trip_records/trip_record.h"

namespace recorder {

class ChooserInputs {
public:
    /// The route database is constructed and the controller in force has been started.
    virtual bool precondition() = 0;
    virtual bool isRtOff() = 0;
    virtual bool isVirtualCoupling() = 0;
    /// Takes and clears the tail unit's request.
    virtual bool takeTailUnitRequest() = 0;
    virtual bool isCouplingRequested() = 0;
    virtual void clearCouplingRequest() = 0;
    /// The 600 s restarts of the coach and dynamic-limit series.
    virtual void restartCoachSeries() = 0;
    virtual void restartLimitSeries() = 0;
    /// A series kind (4, 5, 6, 17) has records left.
    virtual bool hasRecordsLeft(RegState series) = 0;
    /// The request event of kind 6, 11, 15 or 17 is set.
    virtual bool isRequested(RegState kind) = 0;
    virtual void clearRequest(RegState kind) = 0;
    /// Marks the route objects behind the train as passed; tells whether one waits to be recorded.
    virtual bool hasUnrecordedObjects() = 0;

protected:
    ~ChooserInputs() = default;
};

class KindChooser {
public:
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    /// s: a kind is due when more than its period has passed since its last record.
    static double periodOf(RegState kind);

    /// @param now  program time, s  @return the kind of this step's record; `NoRecord` for none
    RegState next(double now, ChooserInputs& in);

    /// The next kind the rotation tests.
    RegState rotationPosition() const { return kRotation[_rotation]; }

private:
    static constexpr std::array<RegState, 11> kRotation{Coaches,      DynamicLimits,  GroundSchedule, GroundLink,
                                                        RouteObjects, StationPassage, StationName,    RouteName,
                                                        Version,      Driver,         GroundCoaches};

    bool _isDue(RegState kind, double now) const;
    /// Marks the kind made now and returns it.
    RegState _made(RegState kind, double now);
    RegState _rotate(double now, bool p, ChooserInputs& in);
    /// One rotation position's test; a kind that passes is made.
    bool _tested(RegState kind, double now, ChooserInputs& in);

    std::array<double, 26> _last = [] {
        std::array<double, 26> last{};
        last.fill(-std::numeric_limits<double>::infinity());
        return last;
    }();
    std::size_t _rotation = 0;
    bool _stationNamePending = false;
    bool _routeNamePending = false;
};

}  // namespace recorder
