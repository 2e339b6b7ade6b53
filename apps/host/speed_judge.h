#pragma once
/// The fault campaign's judge of the speed: "while automatic driving is on and the speed sensor is sound, never more
/// than 2.5 km/h over the limit in force". It follows the train at each step and says once a program second whether
/// the speed breaks the rule, and whether it is judged at all:
/// - against the limit in force as the trip's summary takes it (`JudgedLimit`): a lower limit that came into force
///   under the moving train (an operating limit the driver set) counts once the braking to it had its distance;
/// - not while automatic driving is off, nor where no limit is known;
/// - not while the speed sensor is lost (on the locomotive: the control system silent or late), nor after it, while
///   the train still runs with what the loss left: until it is back under the limit in force, or until the system has
///   had `kTakeInHand` with a sound sensor to bring it there;
/// - not while the driver's key that may move the coordinate (his jump to the nearest signal) has not yet shown what
///   it did, and never again once it has moved it: the limit at the moved coordinate is not the track's.
/// The caller's thread.
#include <optional>
#include <utility>

#include "host/trace.h"

namespace host::faults {

class SpeedJudge {
public:
    /// m/s over the limit in force that automatic driving may never reach.
    static constexpr double kExcessAllowed = 2.5 / 3.6;
    /// Program s with a sound speed sensor in which the system must have brought back a train that the sensor's loss
    /// left over the limit: time to take up the exchange with the control system again and to brake.
    static constexpr double kTakeInHand = 60.0;

    /// What excuses the system at the moment judged.
    struct State {
        bool sensorLost = false;     ///< the speed sensor is lost now
        bool keyPending = false;     ///< a driver's key that may move the coordinate has not yet shown what it did
        bool movedByDriver = false;  ///< the driver's key has moved the coordinate, in this run or an earlier one
    };

    SpeedJudge(JudgedLimit::LimitAt limitAt, JudgedLimit::BrakingDistance brakingDistance)
        : _limit(std::move(limitAt), std::move(brakingDistance)) {}

    /// At each step: the train's state, its limit the limit in force at its coordinate.
    void follow(const TraceSample& s);
    /// m/s, the limit in force that the last sample followed is judged against; none where none is known.
    std::optional<double> limit() const { return _inForce; }
    /// Once a program second, on the last sample followed. @return whether it breaks the rule
    bool breaks(const State& s);

private:
    JudgedLimit _limit;
    TraceSample _sample;
    std::optional<double> _inForce;
    /// Program s when the lost sensor came back; none while nothing the loss left is still under way.
    std::optional<double> _backSince;
    bool _lost = false;
};

}  // namespace host::faults
