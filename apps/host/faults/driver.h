#pragma once
/// The campaign's driver: what a driver does about what a fault left. He closes what a stray key opened and asks
/// for automatic driving again, holds a restored train until automatic driving takes it, switches shunting mode
/// off, runs the pre-trip test again where a restored train asks for it, and gives the trip up when automatic
/// driving stays off. Runs in the faulted run's thread, at each step.
#include <deque>
#include <initializer_list>
#include <optional>

#include "facades/ui.h"
#include "host/faults/fault_kind.h"

namespace host::faults {

/// Program s after a stray key until the driver leaves the menus it opened and asks for automatic driving again.
constexpr double kDriverReturns = 10.0;

class Driver {
public:
    Driver(TripState& trip, const FaultKinds& kinds) : _trip(trip), _kinds(kinds) {}

    /// The restored train, held by the driver with its brakes, let go once automatic driving takes it.
    void releaseTheRestoredTrain(const TraceSample& s);
    /// His keys due by program time `t`, then what the screen asks of him.
    void act(double t);
    /// "Back" three times, from `kDriverReturns` after the stray key that came at program time `t`.
    void closeWhatAKeyOpened(double t);
    /// Once a second: the driver gives the trip up when automatic driving stays off.
    void giveUpWhenOff(const TraceSample& s);

    /// The driver is busy with what a fault left: automatic driving is off after it had been on, the control system
    /// is silent, or he runs the pre-trip test again or switches shunting mode off on a restored train. The script's
    /// waits do not count that time.
    bool holdsTheDriver() const;
    bool gaveUp() const { return _gaveUp; }

private:
    struct Action {
        double at;  ///< program s
        ui::Key key;
    };
    /// The driver's pre-trip test on a restored train.
    enum class Retest { None, WaitingForUnits, Running };

    /// Keys that the driver presses one after another, a second apart, from `t` on.
    void _press(double t, std::initializer_list<ui::Key> keys);
    bool _leaveShunting(double t);
    void _restartTheTrain(double t);
    void _retest(double t);
    void _askForDriving(double t);

    TripState& _trip;
    const FaultKinds& _kinds;
    std::deque<Action> _actions;
    double _lastStartKey = 0.0;  ///< program s
    Retest _retestState = Retest::None;
    double _retestSince = 0.0;        ///< program s
    bool _retested = false;           ///< the test has been run again in this run
    bool _released = false;           ///< the restored locomotive is no longer held
    std::optional<double> _offSince;  ///< program s since when automatic driving has been off in the driving
    bool _gaveUp = false;
};

}  // namespace host::faults
