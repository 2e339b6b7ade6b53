#pragma once
/// The `controller::` functions that the subsystems above the controller use, beyond those of facades/controller.h:
/// the role-chosen controller's flags and operations, the main controller's driving-logic answers, and a few that
/// need no controller. Each copes with a missing controller by a neutral value; none takes a lock of its own (the
/// controller's core guards its flags). Any thread may call once `controller::init` has run on the start-up thread.
#include <string>

#include "controller/core/refusal.h"
#include "facades/brake.h"
#include "facades/controller.h"
#include "kelvo/api.h"
#include "storage/queries/route_queries.h"

namespace controller {

class Controller;
class SlaveController;
class ControllerProcess;

/// The main controller, or null (on a slave, before `init` and after `destroy`).
Controller* mainController();
/// The slave controller, or null.
SlaveController* slaveController();
/// The controller that serves the role now: the slave controller on a distributed-traction slave, else the main one.
ControllerProcess* activeController();

// The role-chosen controller.
bool isStarted();
/// The readiness check's answer without its popup; ready without a controller, as `checkReadiness` is.
ReadinessAnswer readiness();
/// Braking to a stop (exported to the host).
KELVO_API void extrim_braking();
void setExtrimBrakingStatus(bool on);
/// true forgets the pre-trip verdict; false makes the present cartridge the ready one when the test has passed.
void updateReadyCartridge(bool reset);
/// Arms the cartridge deadline 60 s after `t` (program time, s); 4294967295 disarms it.
void setCartridgeDeadline(double t);
/// 9999 while a locomotive section is defined, else 0.
int getCartridgeId();
void setLastReadyCartridge(int id);
bool isSecuredAtStandstill();
bool isManualTraction();
bool isAutoBySchedule();
std::string getNeutralSectionText();
/// The main controller's standing message text; empty: its messages go to the driver as popups only.
std::string getMessageText();
/// The slave's latest switch-off cause for the master; 0 when not a slave.
int getRecentSulCause();

// The main controller's driving logic; neutral values without it.
/// 0 (exported to the host).
KELVO_API int getStateType();
/// `getStateName` in a new zero-terminated block from `std::malloc`, which the caller frees (`std::free`, or
/// `kelvo::destroy` in a host); exported to the host.
KELVO_API char* getStateName_libsafe();
int getSpeedTargetMode();
brake::command getBrakeCommand();
/// m/s, limited to 0 .. the route's maximum speed.
double getTargetVelocity();
/// The brake-test place in use; without one, a place at the end of the route data.
const storage::brkchk::elem* getBrkTestRecord();
bool resetPoUdaleniju();
bool toggleYellowFlashMode();
bool toggleYellowMainTrackMode();
void refreshSignalModes();
/// The schedule strategy's check of the next station; false without a main controller.
bool checkNext();
std::string getVrtClassName();
std::string getTractionCommandText();
std::string getRecommendedSpeedText();
std::string getStrategyStateText();
std::string getBrakingText();
std::string getStepTimeStats();

// Independent of any controller.
/// The electric brake is active, or (not a slave) the braking director brakes, or (a slave) automatic pneumatic
/// braking is not allowed.
bool isBrakingActive();
/// As distributed-traction master, the time goes to the slave.
void syncTime();

}  // namespace controller
