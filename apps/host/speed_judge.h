#pragma once
/// The fault campaign's judge of the speed: "while automatic driving is on and the speed sensor is sound, never more
/// than 2.5 km/h over the limit in force". It takes the train's state once a program second and says whether the
/// speed breaks the rule, and whether it is judged at all:
/// - not while automatic driving is off, nor where no limit is known;
/// - not while the speed sensor is lost (on the locomotive: the control system silent or late), nor after it, while
///   the train still runs with what the loss left: until it is back under the limit in force, or until the system has
///   had `kTakeInHand` with a sound sensor to bring it there;
/// - not while the driver's key that may move the coordinate (his jump to the nearest signal) has not yet shown what
///   it did, and never again once it has moved it: the limit at the moved coordinate is not the track's.
/// Value type; the caller's thread.
#include <optional>

namespace host::faults {

class SpeedJudge {
public:
    /// m/s over the limit in force that automatic driving may never reach.
    static constexpr double kExcessAllowed = 2.5 / 3.6;
    /// Program s with a sound speed sensor in which the system must have brought back a train that the sensor's loss
    /// left over the limit: time to take up the exchange with the control system again and to brake.
    static constexpr double kTakeInHand = 60.0;

    struct State {
        double t = 0.0;               ///< program s
        double v = 0.0;               ///< m/s
        std::optional<double> limit;  ///< m/s, the limit in force; none where none is known
        bool automatic = false;
        bool sensorLost = false;     ///< the speed sensor is lost now
        bool keyPending = false;     ///< a driver's key that may move the coordinate has not yet shown what it did
        bool movedByDriver = false;  ///< the driver's key has moved the coordinate, in this run or an earlier one
    };

    /// @return whether the state breaks the rule
    bool breaks(const State& s);

private:
    /// Program s when the lost sensor came back; none while nothing the loss left is still under way.
    std::optional<double> _backSince;
    bool _lost = false;
};

}  // namespace host::faults
