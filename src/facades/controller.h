#pragma once
/// What the lower subsystems ask of automatic driving: the state of the active controller (the slave controller on a
/// distributed-traction slave, else the main controller), its set-points and settings, and the few calls that change
/// it. Without a controller every query answers the neutral value given with it; settings answer their built-in
/// values until the settings are read. The controller's own locks guard its data; any thread may call.
#include <cstdint>
#include <string>

#include "facades/brake.h"
#include "facades/condevs.h"

namespace controller {

// State of the active controller (neutral value after each).
bool isAuto();           ///< automatic driving is on; false
bool isShuntingMode();   ///< shunting mode is on; true
bool isExtrimBraking();  ///< braking to a stop is in progress; false
bool needPretripTest();  ///< the pre-trip test is required and has not passed; true
bool isManual();         ///< the negation of `isAuto`, kept for the distributed-traction messages
/// The neutral-section stage: 0 none, 1 the head at the section, 2 the tail (on a slave 2 while a section is near).
int getNeutralSectionState();
/// The train lies between 500 m before and 500 m after the nearest neutral section ahead.
bool isNeutralSectionNear();
/// A passage of a neutral section is under way (the neutral-section monitor).
bool isNeutralSectionPassing();
/// For the follower of a virtual coupling: seconds until the train ahead clears the signal ahead of it, not below 0;
/// 999 otherwise.
double getForwardTrainClearTime();

// The main controller's driving logic (false without it).
bool isPoUdaleniju();          ///< movement by distance to the signal is active
bool isYellowFlashMode();      ///< the flashing-yellow mode
bool isYellowMainTrackMode();  ///< the yellow-on-main-track mode
bool isBrkTestModeActive();    ///< the brake-test place strategy is engaged
double getBrkTestCoord();      ///< m, the brake-test place the controller keeps; the end of the route data without one

// Calls that change the controller.
/// Tells the controller of a coordinate jump. @param x, xOld  m
void onChangeCoord(double x, double xOld);
/// Switches automatic driving off and records the cause. @param keepTraction  false sets the traction task to 0
void switchOff(bool keepTraction);
/// Marks traction as commanded by the driver from the cab display.
void setManualTraction(bool on);
/// The controller's handling of a new route (after each construction of the route database).
void onRouteChanged();
/// Resets the neutral-section monitor (after each construction of the route database).
void resetNeutralSectionMonitor();
/// Sets the state (1 to 9) of the train-composition reception.
void setTrainDataState(int state);

// The pre-trip test of brakes and traction.
bool isPretripTestRunning();
/// The electric-brake scheme (0 to 3) that the locomotive control system reports, while the test asks for it.
void onPretripElectroBrakeScheme(int scheme);
/// A state report of the pneumatic brake device (its state code and three flag bytes), while the test asks for them.
void onPretripBduState(int state, std::uint8_t flag1, std::uint8_t flag2, std::uint8_t flag3);

// Set-points and driving settings.
double getVLimCoef();       ///< fraction of the speed limit aimed at; 0.95
double getIUst();           ///< A, running current set-point; 1000
double getIUstStart();      ///< A, starting current set-point; 950
double getIUstDangerous();  ///< A, current set-point at dangerous places; 1200
double getUUst();           ///< V, voltage set-point; 1000
int getMaxFr();             ///< the highest fraction of the traction controller; 3
double getEL_BR_IarmMax();  ///< A, the largest armature current of electric braking; 970
/// N, the driver's traction-force limit, stepped by his keys and set by distributed traction.
double driverForceLimit();
/// Stores the driver's traction-force limit, N.
void setDriverForceLimit(double force);
int amountLocoSections();           ///< the number of locomotive sections; 2 until the settings are read
double velocityCoef();              ///< m/s, the speed correction of the speed sensor; 0
bool isCheckWheelspin();            ///< wheel-slip checks are on; true
bool isCheckUKK();                  ///< coordinate correction at the УКК signal is on; true
bool isCheckMashinistInterrupt();   ///< the driver-intervention input is evaluated; true
bool isMachinistInterruptDirect();  ///< the driver-intervention input is not inverted; true
bool isRealMode();                  ///< not on a simulator: the control devices' connection is checked; true
bool isDatabaseLog();               ///< the route database logs in detail; false
bool isFiltrVelocity();             ///< the speed sensor filters the speed; true

// Braking settings.
bool isEnabledPneumatic();      ///< pneumatic braking by the controller (always on a slave); false
bool isEnabledElectro();        ///< electric braking, and distributed traction off; true while off
bool isEnabledCombo();          ///< combined braking; true
bool isEnabledPodkat();         ///< roll-up; false
bool isEnabledPmrs();           ///< the main-reservoir pressure is measured; true
bool isEnabledBrkChk();         ///< brake checks on the route; true
bool isEnabledManualElectro();  ///< manual electric braking from the cab display; true
/// Enables or disables electric braking and has the speed curves recomputed.
void set_enabled_electro(bool on);
void set_enabled_pmrs(bool on);

/// The pneumatic and electric braking settings (section "ControllerBrake"); the built-in values until read.
struct BrakeSettings {
    double firstStep = 70000.0;            ///< Pa, the first braking step
    double secondStep = 40000.0;           ///< Pa, a second step
    double secondStep2 = 55000.0;          ///< Pa, the second-step threshold of the step decision
    double razradka = 40000.0;             ///< Pa, discharge depth of the brake line
    double lastCoachReleaseTime = 60.0;    ///< s
    double minLapTime = 3.0;               ///< s, the shortest time in the lap position
    double releaseDeltaSpeed = 1.0 / 3.6;  ///< m/s, speed margin of the release decision
    double releaseForceCoef = 1.0;         ///< the release force in the motion model
    double electroForceLimit = 500000.0;   ///< N, upper limit of the recuperation force
    double electroDeltaSpeed = 4.0 / 3.6;  ///< m/s, speed margin of electric braking
    double electroPneumoTime = 10.0;       ///< s, time setting of the recuperation controller
};
BrakeSettings brakeSettings();

// Driving by the schedule.
bool isScheduleEnabled();        ///< false
bool isScheduleAutoLoad();       ///< true
bool isScheduleAutoEnable();     ///< true
bool isScheduleNullification();  ///< true
void setScheduleEnabled(bool on);
void setScheduleAutoLoad(bool on);
void setScheduleAutoEnable();

// The radio modem of the tail unit (section "Comm").
int mostComType();  ///< the device type its port opens with ("MostCOMType")
int mostCom();      ///< its port number ("MostCOM")
int mostTxPower();  ///< its transmit power code, 0 5 W, 1 10 W, 2 20 W ("MostTxPower")

/// Writes the controller's settings back into the main settings file and asks for a delayed save.
void writeSettings();
/// The main controller's step-time statistics, one figure a line; empty without a main controller.
std::string statisticsText();

}  // namespace controller

class IProcessListener;

// What the system process and the host interface ask of automatic driving.
namespace controller {

/// Read sections "controller" and "ControllerBrake" of the main settings.
void readSettings();
void readBrakeSettings();
// The log output flags of section "controller" (false until read, but the colours, which are built in as on).
bool isLogCOMout();
bool isAnsiTerminalColours();
bool isLogFileOut();
void setLogFileOut(bool on);

/// Creates the active controller (the slave controller on a distributed-traction slave, else the main controller);
/// it reports its end to the sink.
void init(IProcessListener* sink);
void start();
/// Stops and joins the thread of every controller, then deletes the main controller.
void destroy();
/// Runs the readiness check and shows the first failed condition; true when all hold (true without a controller).
bool checkReadiness();
bool switchOn();
/// The integer "last_vodadurar_ready_cartridge" of section "controller"; 0 when absent.
int getLastReadyCartridge();
/// 9999 while a locomotive section is defined, else 0.
int getCartridgeMark();
void setAutoBan(bool on);
/// @param time  program time, s
void setReadyDeadline(double time);
void setShuntingMode(bool on);
void setDebugMode(int mode);

/// Runs the main controller's speed strategy. @return whether it yields a target
bool updateSpeedTarget();
/// The main controller's current speed target; all zero without one.
struct SpeedTarget {
    std::int32_t flag = 0;  ///< not 0: the target stops the train
    double first = 0.0;     ///< m/s, the target speed
    double second = 0.0;    ///< m, the target coordinate
};
SpeedTarget getSpeedTarget();
/// The cause text of the speed strategy's target.
std::string getSpeedTargetCause();
/// The name of the main controller's state; empty without one.
std::string getStateName();

/// The neutral-section monitor's thread.
void startNSecMonitor();
void stopNSecMonitor();

}  // namespace controller

/// The controller of the EKS device: its task is created at start-up, started, enabled by the kernel's flag, and
/// stopped and joined at shut-down.
namespace controller_eks {
void create();
void start();
void setActive(bool on);
/// The task is switched on; false while it does not exist.
bool isActive();
void stop();
}  // namespace controller_eks

/// The informer, which announces route events to the driver.
namespace informer {
/// Creates the informer task; it reports its end to the sink.
void init(IProcessListener* sink);
void start();
void setActive(bool on);
bool isActive();
/// Popups of the announcements on or off; their sounds play either way.
void setShowMessages(bool on);
/// The popups are on; false without the informer.
bool isShowMessages();
/// Stops, joins and deletes the informer task.
void destroy();
}  // namespace informer

namespace action {
/// What one strategy asks for in one step: a traction command for the traction process, a brake command for the
/// braking director, or nothing (traction left to the traction process). A plain value, copied by value.
enum class Kind : std::uint32_t {
    brake = 0,
    tractor = 1,
    tolerance = 2,
};
struct Action {
    Kind kind = Kind::tolerance;
    brake::command brakeCommand;                     ///< kind 0, speed and coordinate 0 unless braking
    tractor::CComand command{tractor::nooper, 0.0};  ///< "nooper" unless a traction action
};
/// A traction action; a command kind of 6 or more throws "action::createTractor: invalid cmd".
Action createTractor(const tractor::CComand& command);
/// A brake action with a copy of the command and "nooper" for traction.
Action createBrake(const brake::command& command);
/// The action of a strategy that decides nothing.
Action tolerance();
/// The same, for the strategies below the controller.
inline Action idle() {
    return tolerance();
}

// The brake commands that the strategies fill.
/// Reach `v`, m/s, at `x`, m.
brake::command brakeToSpeedAt(double v, double x);
/// A stepped brake test from `first` to `second`, m/s.
brake::command brakeStep(double first, double second);
/// A stepped brake test with the two speeds of another command.
brake::command brakeStepFrom(const brake::command& other);
}  // namespace action

// What the locomotive control system's command exchange asks of the neutral-section monitor.
namespace controller::nsec {
/// The neutral-section monitor has found a section near.
bool isNearSection();
}  // namespace controller::nsec
