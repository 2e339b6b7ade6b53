#pragma once
/// What the lower subsystems ask of virtual coupling: its mode and the data of the train ahead and the train behind.
/// "Forward" functions describe the train ahead, which only the following train has; their "backword" twins the
/// train behind, which only the leading train has. Asked on the wrong train or with virtual coupling off, each
/// answers the fixed neutral value given with it. The mode flags are read without a lock; each partner value is a
/// copy of the partner's last state taken under the communicator's lock. The queries (KELVO_API) are exported to hosts.
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "kelvo/api.h"

namespace virtrt {

KELVO_API bool virtrtmode();    ///< virtual coupling is on
KELVO_API bool virtrtmaster();  ///< it is on and this train leads
KELVO_API bool virtrtslave();   ///< it is on and this train follows another one

/// Sends the program clock's scale to the partner train; nothing while virtual coupling is off.
void setTimerScale(double scale);
/// Marks the electric-brake set-point for sending to the coupled train.
void syncElBrUst();
/// Marks the electric-brake parameters (speed margin, time setting, highest armature current) for sending.
void syncElBrPar();
/// Marks the pneumatic braking settings for sending to the coupled train.
void syncPtVl();
/// Sends the current dynamic speed limits to the partner train; nothing while virtual coupling is off.
void syncDynVlims();
/// The target speed of the general-info message in button-control mode, m/s; nothing while virtual coupling is off.
void setTargetV(double speed);

// The train ahead (neutral value after each).
KELVO_API bool isForwardTrainInfoActual();                 ///< its data are less than 15 s old; false
KELVO_API rt::RtRouteStatus isForwardTrainRouteCorrect();  ///< route comparison with it; Unknown
KELVO_API double forwardTrainX();                       ///< m; plus infinity (also while the route status is Unknown)
KELVO_API double forwardTrainV();                       ///< m/s; 0
KELVO_API double forwardTrainA();                       ///< m/s²; 0
KELVO_API double forwardTrainF();                       ///< N; 0
KELVO_API bool isForwardTrainNoTraction();              ///< its force is 0 or below; true
KELVO_API bool isForwardTrainElBraking();               ///< its force is negative; false
KELVO_API sensors::kkm::Position forwardTrainKkmPos();  ///< its brake-valve position; 2 (running)
KELVO_API bool isForwardTrainKkmRunning();              ///< its brake valve is in the running position; true
KELVO_API bool isForwardTrainExtrimBraking();           ///< false
KELVO_API bool isForwardTrainEmergency();               ///< it brakes to a stop or its valve is in emergency; false
KELVO_API double forwardTrainBrakeStep();               ///< Pa; 0
/// m: the gap from the own front to the rear of the train ahead, not below 0; plus infinity while its position is
/// unknown.
KELVO_API double forwardTrainDist();
KELVO_API double forwardTrainLen();                      ///< m; 0
KELVO_API sensors::alsn::Light forwardTrainAlsnLight();  ///< its cab-signal light; NoCode
KELVO_API double forwardTrainMaxVLim();                  ///< m/s; 200 km/h
KELVO_API double forwardTrainTargetV();                  ///< m/s; 200 km/h
/// The control mode of the train ahead (1 button control, 2 automatic driving); 0.
KELVO_API int forwardTrainCtrlMode();

// The train behind.
KELVO_API bool isBackwordTrainInfoActual();                 ///< false
KELVO_API rt::RtRouteStatus isBackwordTrainRouteCorrect();  ///< Unknown
KELVO_API double backwordTrainX();                          ///< m; plus infinity
KELVO_API double backwordTrainV();                          ///< m/s; 0
/// m: the gap from the own rear to the front of the train behind, not below 0; 0 while its position is unknown.
KELVO_API double backwordTrainDist();
/// The control mode of the train behind (2 automatic driving); 0.
KELVO_API int backwordTrainCtrlMode();
KELVO_API double backwordTrainLen();                     ///< m; 0
KELVO_API double backwordTrainF();                       ///< N; 0
KELVO_API bool isBackwordTrainNoTraction();              ///< true
KELVO_API bool isBackwordTrainElBraking();               ///< false
KELVO_API sensors::kkm::Position backwordTrainKkmPos();  ///< 2 (running)
KELVO_API bool isBackwordTrainExtrimBraking();           ///< false
KELVO_API double backwordTrainBrakeStep();               ///< Pa; 0
KELVO_API double backwordTrainMaxVLim();                 ///< m/s; 200 km/h
KELVO_API double backwordTrainTargetV();                 ///< m/s; 200 km/h

}  // namespace virtrt

// What the system process and the restart recovery ask of virtual coupling.
namespace virtrt {
/// Starts the virtual coupling; `stop` stops and joins its tasks.
void start();
void stop();
/// Restores the mode (0 off, 1 and 2 the two sides) with the address of section "VirtRT".
void restoreMode(int mode);
}  // namespace virtrt

// The network-address screen.
namespace virtrt {
/// The own address in the coupling and its kind (1 leading, 2 following); all zero while it is off.
rt::NetAddress ownAddress();
/// Puts a new own address into the coupling's links; nothing while it is off.
void setOwnAddress(const rt::NetAddress& address);
}  // namespace virtrt

// The service switch of the cab-signal emulation menu.
namespace virtrt {
/// "По вирт.рт": the following train drives its emulated cab signal from the train ahead; on at start.
bool isAlsnByVirtrt();
void setAlsnByVirtrt(bool on);
}  // namespace virtrt
