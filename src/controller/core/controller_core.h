#pragma once
/// The state that the whole system asks about automatic driving, embedded in both controller processes: whether it
/// is on, shunting mode, braking to a stop, manual traction from the cab display and the cartridge deadline. It
/// decides whether automatic driving may be switched on (one text for the driver per refusal), switches it on and
/// off, starts and ends braking to a stop, and keeps the pre-trip verdict against the inserted cartridge.
///
/// Any thread reads the flags; the step hooks run in the controller's thread. `_autoLock` guards the
/// automatic-driving and manual-traction flags and the ready-cartridge bookkeeping, `_shuntingLock` the shunting
/// flag, `_deadlineLock` the deadline. The pre-trip test takes its own lock and then these, so none of them is held
/// while the test is asked or told anything.
#include <atomic>

#include "controller/core/neighbours.h"
#include "controller/core/refusal.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"

namespace controller {

class BRD;

/// The cartridge identity while a locomotive section is defined (0 otherwise).
constexpr int kCartridgeId = 9999;
int cartridgeId(Neighbours& world);
/// Stores the identity of the cartridge with which the pre-trip test last passed (0 none) when it changed, and asks
/// for a delayed save.
void setLastReadyCartridge(int id);

/// The train lies strictly between 500 m before and 500 m after the nearest neutral section found forward of the
/// coordinate less twice the train's length.
bool isNeutralSectionNear(Neighbours& world);

/// Seconds until the train ahead, its tail at `p` (m) and moving at `speed` (m/s), clears the signal at `signal` (m)
/// by 50 m, with 3 s to spare; not below 0. 999 when it never does (standing, or no valid speed).
double forwardClearTime(double p, double signal, double speed);

class ControllerCore {
public:
    /// The deadline's value while it is disarmed.
    static constexpr double kDisarmed = 4294967295.0;  // s
    /// How long a cartridge may stay out before the pre-trip verdict is lost.
    static constexpr double kCartridgeGrace = 60.0;  // s

    explicit ControllerCore(Neighbours& world = neighbours());
    ControllerCore(Neighbours& world, BRD& brd);
    virtual ~ControllerCore() = default;
    ControllerCore(const ControllerCore&) = delete;
    ControllerCore& operator=(const ControllerCore&) = delete;

    /// The readiness check: the first failing condition shows its popup and answers false.
    bool checkReadiness();
    /// The first failing condition of the readiness check, shown to nobody.
    virtual ReadinessAnswer readiness();

    /// Setting it on also clears manual traction.
    void setAuto(bool on);
    bool isAutoFlag() const;
    /// Warns of low current set-points (advice only), then switches automatic driving on.
    void checkSetpointsAndSwitchOn();
    /// Clears the automatic-driving flag; unless `keepTraction`, gives the traction device the task of speed 0.
    void switchOff(bool keepTraction);
    /// The switch "Предрейс.тест." is on and the pre-trip test has not passed.
    bool needPretripTest();

    bool isShuntingMode() const;
    void setShuntingMode(bool on);

    /// true: the pre-trip test forgets its verdict and no cartridge is ready; false: a passed test makes the present
    /// cartridge the ready one.
    void updateReadyCartridge(bool reset);
    /// Arms the cartridge deadline 60 s after `t` (program time, s); `kDisarmed` disarms it.
    void setDeadline(double t);
    double deadline() const;
    /// Step hook: an expired deadline costs the pre-trip verdict and puts the locomotive into shunting mode.
    void checkDeadline();

    /// Braking to a stop: on shows its popup once; off ends it.
    void setExtrimBraking(bool on);
    int isExtrimBraking() const;
    /// Step hook: braking to a stop ends once the train stands secured, and the brake goes to the lap position.
    void checkExtrimBrakingEnd();
    /// Stopped with the equalising reservoir down by at least the first braking step, or in shunting mode.
    bool isSecuredAtStandstill();

    void setManualTraction(bool on);
    bool isManualTraction() const;

    /// The step hook that both controllers call every step; it has nothing to do.
    void stepHook() {}

protected:
    Neighbours& _world;
    BRD& _brd;

private:
    mutable os::CEvent _extrimBraking{false, "ExtrimBraking"};
    bool _auto = false;
    bool _manualTraction = false;
    mutable os::CCriticalSection _autoLock;
    bool _shunting = true;
    mutable os::CCriticalSection _shuntingLock;
    double _deadline = kDisarmed;
    mutable os::CCriticalSection _deadlineLock;
};

}  // namespace controller
