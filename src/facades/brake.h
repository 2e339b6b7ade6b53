#pragma once
/// What the motion model and the traction logic ask of braking control: the release and lap times of the pneumatic
/// brake controller, which the brake model of the forecasts uses, and the brake director's state. Each reads the
/// single controller or director under its lock; any thread may call.
#include <cstdint>
#include <string>

#include "facades/condevs.h"
#include "kelvo/api.h"

namespace brake {

/// The command of automatic driving and of the host to the braking director, a plain value copied by value; its
/// layout (a 32-bit kind, then four doubles: 40 bytes) is what the host passes in.
struct command {
    /// What is asked.
    enum Kind : std::int32_t {
        Service = 0,       ///< service braking: reach `v` at `x`
        Test = 1,          ///< brake test
        TestShallow = 2,   ///< brake test whose braking step never aims below 0.8 atm
        ElectroCheck = 3,  ///< electric braking down to `v`
    };
    std::int32_t kind = Service;
    double v = 0.0;       ///< m/s, target speed
    double x = 0.0;       ///< m, target coordinate
    double vStart = 0.0;  ///< m/s, speed at the start of a brake test (carried, not read by the brake parts)
    double vEnd = 0.0;    ///< m/s, a brake test's release may come only at or below this speed
};

double getZavyshenieTime();  ///< s, the over-charge time
double getPerekrTime();      ///< s, the lap time
double getRazradkaTime();    ///< s, the brake-line reduction time
double getFullOtpuskTime();  ///< s, the full release time
/// s: over-charge, full release, lap and reduction time together.
double getTotalOtpuskTime();
double getMaxBrakeTime();  ///< s, the longest braking

/// Pa, the charging pressure of the equalising reservoir.
double getPzar();
/// s since the last change of the pneumatic brake state.
double getSteadyTime();
/// Pa, the equalising-reservoir pressure minus the brake-line pressure at the last charging update; not below 0.
double getUrTm();
/// Automatic braking may be commanded: the controller is free, the last source was automatic driving or the SAUT,
/// the SAUT does not block and the EPK has not tripped.
bool isAutoBrakeAllowed();
/// The present pneumatic braking was commanded by this system.
bool isOwnBraking();
/// The brakes may go to the running position: automatic braking allowed, steady for 180 s, and the equalising
/// reservoir between 4.7 and 6.0 atm.
bool isPoezdnoeAllowed();
/// Hands the brake unit's new state to the pneumatic brake controller. @param valid  the report may be used
void onBduState(const condevs::IPneumoBrk::State& state, bool valid);

/// A service braking is under way (the director's state is neither 0 nor 1).
KELVO_API bool isBrakingStart();
/// The director is braking or the electric brake is active.
KELVO_API bool isBrakingActivity();
/// The expected acceleration of the train now, m/s², with the regenerative force while the electric brake acts.
double expectedAccel();

}  // namespace brake

// What the system process and the host interface ask of braking control: the braking director's command and state,
// the regulators' settings, and the threads of the pneumatic brake controller and the recuperation test.
namespace brake {
/// Hands a command to the braking director.
void operate(const command& command);
bool isBrakingElectroStart();               ///< the electric brake is active
KELVO_API bool isBrakingWaitForPoezdnoe();  ///< the director waits for the running position (its state 4 or 5)
/// s, the director's full release time plus over-charge time of the pneumatic brake controller.
KELVO_API double GetZavysheniePlusFullOtpuskTime();
/// The director's status text.
std::string directorText();
/// The electric-brake regime is active.
bool isElectroBrakeActive();

// What the automatic driving controller asks of the braking director and the electric brake in use, as their owner:
// it starts both threads at its own start and stops them at its shut-down.
/// Starts the thread of the electric brake in use, then the braking director's.
void startDirector();
/// Sets the director's stop request and the electric brake's process event, and joins both threads.
void stopDirector();
/// Ends an active braking of the director. @param keep  passed on to the director unchanged
void resetBraking(bool keep);

/// Reads "reg_brake_pid" of the regenerative-brake regulator, and "reg_breaking" when the brake-force regulator
/// exists.
void readRegulatorSettings();

/// Registers the pneumatic brake controller with its sensors and starts its thread; `stop` undoes both.
void startPneumoController();
void stopPneumoController();
/// The recuperation test process "TestRecup".
void startTestRecup();
void stopTestRecup();
}  // namespace brake
