#pragma once
/// The main controller's driving logic. Once a cycle it watches the cab signal, the driver's brake valve and the
/// train ahead and brakes to a stop when they demand it, prompts the driver before entry and exit signals, looks for
/// a switch-off cause while automatic driving is on, keeps the motion model's curves ahead of the train, asks each
/// strategy for an action, picks one and carries it out, and announces starting, stopping and the standing
/// brake-test reminder.
///
/// `step` runs on the controller's thread only. What other threads ask (the texts for the screens, the target
/// speed, the speed strategy's verdict and target) is answered from a snapshot that each step leaves under
/// `_snapshotLock`, so no query runs strategy code beside the step. The signal corrector guards itself.
#include <atomic>
#include <limits>
#include <string>

#include "controller/logic/css_brktest.h"
#include "controller/logic/css_vlim.h"
#include "controller/logic/cst_notrack.h"
#include "controller/logic/nsec_planner.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/cp1251.h"
#include "sensors/positioning/cab_signal_strategy.h"

namespace controller {

class ControllerLogic {
public:
    /// What the last step leaves for the other threads.
    struct Snapshot {
        std::string stateName{"отключен"_cp};
        std::string recommendedSpeedText = "??";
        std::string strategyStateText;
        std::string brakingText;
        std::string speedTargetCause;
        std::string neutralSectionCause;
        std::string vrtClassText = "VRT_far        ";
        double targetVelocity = 0.0;  ///< m/s
        int speedTargetMode = 0;
        bool speedTargetActive = false;
        brake::command brakeCommand;
        bool brakeTestEngaged = false;
        storage::brkchk::elem brakeTestPlace;
        int neutralSectionStage = 0;
        action::Action chosen;
    };

    explicit ControllerLogic(Neighbours& world = neighbours());
    virtual ~ControllerLogic() = default;
    ControllerLogic(const ControllerLogic&) = delete;
    ControllerLogic& operator=(const ControllerLogic&) = delete;

    void step();
    /// The cause search: true when a cause was found and announced.
    bool analizeSwitchOffConditions();
    /// Stopped at a red-yellow or red light with automatic driving on.
    bool isStopAtRestrictiveLight();
    action::Action selectAction() const;
    void executeAction(const action::Action& chosen);
    static int commandWeight(const tractor::CComand& command);
    static tractor::CComand strongerCommand(const tractor::CComand& a, const tractor::CComand& b);

    /// For 4 s from `time` (program time, s) the slave's state does not switch automatic driving off.
    void setRemoteGraceTime(double time);
    Snapshot snapshot() const;
    /// The schedule strategy's published target, m/s, and its kind.
    double scheduleTarget(int& kind) { return _notrack.getAverageTarget(&kind); }
    bool checkNext() { return _notrack.checkNext(); }
    sensors::css_svetofor& corrector() { return _corrector; }

    /// For tests: the strategies' last actions and the strategies.
    struct Records {
        action::Action notrack, corrector, vlim, brktest, planner;
    };
    Records& records() { return _records; }
    css_vlim& speedStrategy() { return _vlim; }
    css_brktest& brakeTestStrategy() { return _brktest; }
    NSecPlanner& planner() { return _planner; }
    cst_notrack& scheduleStrategy() { return _notrack; }

private:
    bool _quiet() { return (_world.userMode() & kQuietPopups) != 0; }
    void _watchBrakeValve();
    void _watchTrainAhead(double v);
    void _watchEndOfData(double x);
    void _trackPrompt(double x);
    void _whileAuto(double x, double v);
    void _keepCurvesAhead(double x);
    void _askStrategies();
    void _announceMotion(double v);
    void _publish(double x, double v);
    std::string _stateName();
    double _targetVelocity();
    std::string _recommendedSpeedText(double x, double v);
    std::string _strategyStateText(double x, double v);
    std::string _brakingText(double x);
    /// A timer that starts at the first detection and fires once it is older than `period`, then stops.
    bool _heldFor(double& since, bool condition, double period);

    static constexpr std::uint8_t kQuietPopups = 64;

    Neighbours& _world;
    NSecPlanner _planner;
    css_brktest _brktest;
    cst_notrack _notrack;
    css_vlim _vlim;
    sensors::css_svetofor _corrector;
    Records _records;
    action::Action _chosen;
    double _previousSpeed = 0.0;  // m/s
    double _lastStopTime = 0.0;   // program time, 0 none
    double _cartridgeWarnTime;
    unsigned _cartridgeWarnCount = 0;
    double _speedHandleWarnTime;
    unsigned _speedHandleWarnCount = 0;
    bool _emergencyAheadShown = false;
    bool _brakingAheadShown = false;
    bool _endOfDataSounded = false;
    bool _trackPromptShown = false;
    double _endOfDataWarnTime = 0.0;
    double _overSpeedWarnTime = 0.0;
    double _lowBrakeLineTime = 0.0;
    double _pneumoFailureTime = 0.0;
    double _noCabSignalTime = 0.0;
    // Set by the switch-on in the caller's thread, read by the step.
    std::atomic<double> _remoteGraceTime{-std::numeric_limits<double>::infinity()};  // program time, s

    mutable os::CMutex _snapshotLock{"ControllerLogic"};
    Snapshot _snapshot;
};

}  // namespace controller
