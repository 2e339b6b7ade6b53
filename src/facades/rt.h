#pragma once
/// What the lower subsystems ask of distributed traction: the role of this locomotive in a distributed-traction
/// train, the route comparison with the partner, the triggers that share a parameter at once, the commands that the
/// master sends to its slaves, and the partner's last reported state.
///
/// The role flag is read without a lock from every thread; it is written only while the mode is restored, before the
/// tasks of distributed traction start. Every partner value is a copy taken under its owner's lock.
#include <cstdint>
#include <string>
#include <vector>

#include "facades/condevs.h"
#include "facades/storage.h"
#include "facades/ui.h"

namespace tractor {
struct CComand;
}

namespace rt {

/// The role flag with its stored values.
enum class Role : std::int32_t {
    Master = 0,
    Slave = 1,
    Off = 2,  ///< distributed traction not used; the value before anything sets it
};

bool isMaster();  ///< this locomotive is the master of a distributed-traction train
bool isSlave();   ///< this locomotive is one of its slaves
bool isOff();     ///< distributed traction is not used

/// Result of the route comparison with the partner.
enum class RtRouteStatus : std::int32_t {
    Unknown = 0,  ///< no route identity of the partner has arrived yet
    Differs = 1,  ///< the routes differ (also whenever the own route's database type is 3)
    Equal = 2,    ///< the routes are equal, or the comparison does not apply
};

/// On the master the route comparison with the slave; on a slave and with distributed traction off always `Equal`.
RtRouteStatus isRouteCorrect();
/// The service switch "Маршрут РТ": while it is off the route comparison reports equal routes. On at start.
bool isRouteCheck();
void setRouteCheck(bool on);

/// Marks the synchronised coordinate as changed so that it goes to the partner at the next opportunity.
void syncCoord();

/// Passes a traction command to the slaves (master only; other kinds than target speed, roll-up and reset are logged
/// as unknown and not sent).
void commandTractor(const tractor::CComand& command);
/// Passes a force command to the slaves. @param force N  @param speed m/s
void commandForce(double force, double speed);
/// Hands a brake command to the master side of remote pneumatic braking, which sends it to the slaves and applies it
/// here.
void commandBrakes(condevs::PneumoCmd command);
/// Cancels a brake release that the master side of remote braking holds back.
void cancelBrakesRelease();

/// Sends the program clock's scale to the partner locomotive; nothing while distributed traction is off.
void setTimerScale(double scale);
/// Makes the current communicator send its next message at once.
void sendUrgent();
/// State of the link on RT channel 1 or 2: 0 no error, 1 device not ready, 2 remote device unreachable, 3 channel not
/// active.
int channelLinkStatus(int channel);
/// Tells the master communicator that shunting mode was switched off: its two sending deadlines move to at least now
/// plus their periods.
void onShuntingModeOff();
/// Makes the slave's remote route manager look at the master's route again (after a route was loaded).
void wakeRouteManager();
/// Asks the route transfer from the other locomotive to stop.
void cancelRouteTransfer();
/// How the route transfer from the other locomotive stands, as a line for the driver; empty without one.
std::string routeTransferStatusText();
/// How much of that route has arrived, 0 ... 1.
double routeTransferProgress();
/// True while the driver has taken manual control of the slave locomotive.
bool isManualControl();
/// The sound message that announces a switch-off cause of the slave: 5 -> 615, 6 -> 616, 7 -> 612, 9 -> 619,
/// 10 -> 617, any other 576.
ui::Sound causeSound(int cause);

// The slave's state as last received by the master (before the first message: the reset record, all zero).
double remotePers();          ///< Pa
double remotePlin();          ///< Pa
double remoteTraction();      ///< N, negative in electric braking
bool isRemoteAutoDrive();     ///< the slave drives automatically
bool isRemotePneumoState4();  ///< the slave's brake unit is in state 4
bool isRemoteNotBraking();
bool hasRemoteSulCause();    ///< the slave reports a switch-off cause
int remoteSulCause();        ///< the slave's switch-off cause code
bool isRemoteTractionOff();  ///< the slave's force is 0 or below (false while it is not a number)

// The master's state as last received by a slave.
double masterVLim();    ///< m/s, the speed limit at the master's coordinate
int masterAlsnLight();  ///< the master's cab-signal light code
bool isMasterAutoDrive();
bool isMasterManual();
bool isMasterPneumoState4();
bool isMasterNotBraking();
bool isMasterTractionOff();  ///< the master's traction force is 0 or below (false while it is not a number)

// Values that the synchronisation units keep, on either side.
double remoteTractForce();  ///< N
double partnerPers();       ///< Pa
double partnerPlin();       ///< Pa
double partnerNextVLim();   ///< m/s
/// m: the route coordinate where the partner's next limit begins. The name says distance, but the master's sender
/// puts the coordinate into the message and the slave's receiver keeps it as it came.
double partnerNextVLimDistance();
double partnerIarm();  ///< A, the partner's greatest armature current
double partnerIfld();  ///< A, the partner's greatest field current
/// The partner's speed-sensor speed corrected by the exchanged coefficient, m/s.
double correctedDpsScale();

// Values by the current role: on the master of the slave, on a slave of the master; the neutral value when off.
int remotePneumo();              ///< the partner's brake-unit state; 4 when off
int remoteSchemeCurrentState();  ///< the partner's electric scheme state; 0 when off
bool isRemotePcylHigh();
bool isRemoteEmergency();
bool isRemoteWheelSlip();

/// The partner slave's state as the master's screens show it ("[пассив]", "ТЦ", a force in kN, ...).
std::string slaveStateText();
/// The master's current command as the slave's screens show it ("+", "M->", "-", "выб").
std::string masterCommandText();
/// A brake command to the slave waits for its answer; false when this locomotive is not the master.
bool isBrakeCommandPending();
/// A release command to the slave waits for its answer; false when this locomotive is not the master.
bool isReleasePending();

/// The connection's synchronisation state: 0 no link, 1 setting up, 2 working, 3 address clash, 4 incompatible type.
int syncroState();
/// The network address of the first locomotive of the network list as text; empty when the list is empty.
std::string firstLocoAddress();
/// The current communicator hears its partner.
bool isConnected();
/// The count of messages received from the radio by the link of an RT channel (1 or 2).
int radioReceivedCount(int channel);
/// The current communicator's two quality counters (1 or 2).
int linkQualityCounter(int which);

/// The slave's set-points as the master's set-point editor holds them, and its writes to them (A, N); 0 and nothing
/// when this locomotive is not the master.
enum class RemoteSetpoint { IUst, IUstStart, IUstDangerous, ForceLimit };
double remoteSetpoint(RemoteSetpoint which);
void setRemoteSetpoint(RemoteSetpoint which, double value);
/// Marks the traction set-points as changed, for sending to the partner locomotive.
void syncTrUst();
/// The protocol version that the distributed-traction link to the partner runs; 0 without a link.
int protocolVersion();

}  // namespace rt

// What the system process and the restart recovery ask of distributed traction.
namespace rt {
/// Starts distributed traction for the present role; `stop` stops and joins its tasks.
void start();
void stop();
/// Restores the role from the setting "Mode" of section "RT" (1 off, 2 master, 3 slave) and starts its
/// communicator.
void restoreMode(int mode, bool flag);
/// Has the remote route manager read its settings ("RemoteRouteName" of section "RT").
void readRouteManagerSettings();
/// The master's time sender sends a date and time of day to the slaves. @param ms  since midnight
void sendDateTime(std::uint32_t dayNumber, std::uint32_t ms);
/// Waits until the remote route manager is idle (its event "RRMIdle"); at once without one.
void waitRouteManagerIdle();
/// On a slave, the master's route as the remote route manager knows it. @return false when it knows none
bool masterRoute(storage::RouteListItem& item, std::string& name);
}  // namespace rt
