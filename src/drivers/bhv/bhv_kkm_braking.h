#pragma once
/// Braking with the tail unit: while a unit is configured, the brake line is worked from the tail as well as from the
/// locomotive. The task "BHV KKM" mirrors the driver's brake valve onto the unit (release, a first braking step, steps
/// that follow the equalising reservoir down, alignment on lap, emergency braking), and every command of the pneumatic
/// brake controller is forwarded to it unless a guard refuses. The driver may switch the whole function off; it comes
/// on again by itself when the train starts moving while the unit answers. It rests while this locomotive takes part
/// in distributed traction.
///
/// Threads: the task's own; `forwardPbcToBhv` on the pneumatic brake controller's; `onConnect` on the thread that
/// changes the control devices' connection; the switches on the user interface's or the start-up thread. The switches
/// are atomic; the mirror's state belongs to the task's thread.
#include <vector>

#include "facades/condevs.h"
#include "facades/sensors.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"

namespace driver::bhv {

/// Braking with the tail unit is switched on ("Упр. БХВ", stored as "LastCtrlEn"); on at start.
bool isBhvBrakingEnabled();
/// Switches it; switching it off releases the current unit.
void setBhvBrakingEnabled(bool on);
/// The brake valve's emergency position brakes the tail unit in emergency too ("Экстр с БХВ"); on at start.
bool isBhvEmergencyEnabled();
void setBhvEmergencyEnabled(bool on);
/// Braking with the tail unit is at work: no distributed traction, switched on, and a unit is current.
bool isBhvBrakingActive();
/// Pa, added to every service-braking target sent to the unit: the equalising reservoir's lead over the line within
/// its window, less the tail's charge offset; 0 without a unit. May be negative.
double bhvPressureCorrection();
/// Hands the pneumatic brake controller's command to the unit, unless a guard refuses it.
void forwardPbcToBhv(const condevs::PneumoCmd& command);
/// Creates and starts the task, or stops and destroys it; the current device's replacement calls them.
void startKkmBhv();
void stopKkmBhv();

/// The mirror of the brake valve on the tail unit: from one reading of the valve and the pressures it gives the
/// commands for the unit, service-braking targets without the correction.
class KkmMirror {
public:
    struct Reading {
        sensors::kkm::Position position = sensors::kkm::NoData;
        double pers = 0.0;  ///< Pa, equalising reservoir
        double pbhv = 0.0;  ///< Pa, the tail's brake line (for the log)
        double pzar = 0.0;  ///< Pa, the locomotive's charge pressure
        bool emergencyEnabled = true;
    };
    struct Order {
        int kind;         ///< a `CommandKind`
        double pressure;  ///< Pa, the target of a service braking
        friend bool operator==(const Order&, const Order&) = default;
    };

    std::vector<Order> step(const Reading& reading);

    double targetPressure() const { return _targetPressure; }  ///< Pa, the last target asked ("Plc")
    bool isFollowing() const { return _following; }
    sensors::kkm::Position lastPosition() const { return _lastPosition; }

private:
    void _onNewPosition(const Reading& reading, std::vector<Order>& orders);
    void _brakeTo(double pressure, std::vector<Order>& orders);
    void _release(const Reading& reading, std::vector<Order>& orders);

    sensors::kkm::Position _lastPosition = sensors::kkm::NoData;
    bool _following = false;
    double _targetPressure = 500000.0;
};

class BhvKkmBraking final : public LoopProcess, public condevs::IConnectListener {
public:
    BhvKkmBraking();
    ~BhvKkmBraking() override;

    /// Releases the unit when the control devices disconnect while braking with the tail unit is at work.
    void onConnect(bool connected) override;
    /// Ends the task: its wait sees the stop at once.
    void requestStop();

protected:
    void code() override;

private:
    void _switchOnWhenMoving();
    void _wait(double seconds);

    KkmMirror _mirror;
    bool _movingSeen = false;
    os::CEvent _stopping{false, "BhvKkmBraking::stopping"};
};

}  // namespace driver::bhv
