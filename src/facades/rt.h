#pragma once
/// What the lower subsystems ask of distributed traction: the role of this locomotive in a distributed-traction
/// train, the route comparison with the partner, the triggers that share a parameter at once, the commands that the
/// master sends to its slaves, and the partner's last reported state.
///
/// The role flag is read without a lock from every thread; it is written only while the mode is restored, before the
/// tasks of distributed traction start. Every partner value is a copy taken under its owner's lock.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "facades/condevs.h"
#include "facades/storage.h"
#include "facades/ui.h"

namespace storage {
class CWorkDevision;
}
namespace tractor {
struct CComand;
}
namespace os {
class CComPort;
}
class CRTLink;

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
/// The slave's remote route manager's two state words: the phase (1 comparing the routes, 3 loading the route
/// database) and the progress, %. Both 0 without a manager.
void routeManagerState(std::uint32_t& phase, std::uint32_t& progress);
/// A synchronised parameter changed or is needed: the master communicator shortens its exchange period for a while.
void onSyncParamChanged();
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
/// The own speed-sensor speed times the correction coefficient exchanged with the partner, m/s.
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
/// The protocol version agreed with the partner: 10, this system's own, until a work mode agrees an older one; it
/// outlives the work mode.
int protocolVersion();

}  // namespace rt

// What the system process and the restart recovery ask of distributed traction.
namespace rt {
/// Starts distributed traction for the present role; `stop` stops and joins its tasks.
void start();
void stop();
/// Restores the role from the setting "Mode" of section "RT" (1 off, 2 master, 3 slave) and starts its
/// communicator; another value throws kernel::Error "Попытка восстановиться в неизвестном режиме" and changes
/// nothing.
void restoreMode(int mode, bool flag);
/// The setting "Mode" as `restoreMode` takes it: a value outside 1 ... 3 counts as off (1).
int knownMode(int mode);
/// The train make-up or the own network address changed: the current communicator puts the own address into its
/// links again; logs "RT parameters updated.".
void onParametersUpdated();
/// Has the remote route manager read its settings ("RemoteRouteName" of section "RT").
void readRouteManagerSettings();
/// The master's time sender sends a date and time of day to the slaves. @param ms  since midnight
void sendDateTime(std::uint32_t dayNumber, std::uint32_t ms);
/// Waits until the remote route manager is idle (its event "RRMIdle"); at once without one.
void waitRouteManagerIdle();
/// On a slave, the master's route as the remote route manager knows it. @return false when it knows none
bool masterRoute(storage::RouteListItem& item, std::string& name);
/// Fills the empty route with the other locomotive's route (the route database's loader for source kind 4). Throws
/// storage::ECancelConstruction when cancelled, when the load gives up, or without a link to the partner.
void loadRemoteRoute(storage::CWorkDevision& route);
}  // namespace rt

// What the links ask of distributed traction and virtual coupling, from their own tasks. Each works on the current
// communicator (the master's, the slave's or the virtual coupling's) or on the connection; without a communicator a
// link serves no channel, nothing is sent or stored, and no exchange is demanded.
namespace rt {
/// The RT channel (1 or 2) that the link serves for the current communicator. @return false when it serves none
bool channelOfLink(const CRTLink& link, int& channel);
/// The serial port of RT channel 1 for 1, of channel 2 for any other value.
os::CComPort& channelPort(int channel);
/// The current communicator's next work-mode message for the link's channel, at most `maxData` bytes; nothing when the
/// link serves no channel.
void getMsgToSend(CRTLink& link, std::vector<std::uint8_t>& out, std::uint8_t maxData);
/// The connection's next syncro message, at most `maxData` bytes.
void retrieveSyncroMsgToSend(CRTLink& link, std::vector<std::uint8_t>& out, std::uint8_t maxData);
/// A work-mode message from the partner, for the current communicator's reception; the caller holds the
/// connection's lock for reading.
void processReceivedMsg(CRTLink& link, std::vector<std::uint8_t> bytes);
/// A syncro message (without counter) from the sender of that kind, for the connection. @return true when the link
/// is to answer at once
bool processSyncroMsg(CRTLink& link, std::vector<std::uint8_t> bytes, std::uint8_t senderKind);
/// A data block from the partner; blocks of kind 1 go to the route-database transfer.
void onDataBlock(CRTLink& link, std::uint8_t kind, const std::uint8_t* data, std::uint32_t size);
/// The present link health is below what the situation needs: the links work harder.
bool isLinkHealthLow();
/// The situation needs no link health at all: the links may stay quiet.
bool isLinkHealthNotNeeded();
/// The exchange rate that the current communicator demands, 0 ... 100 %.
int exchangeRate();
}  // namespace rt

// The message counters that every link owns (the sent counter and the two receive counters, or the empty link's
// dummy pair). Built by distributed traction for the link; the link calls them from its task.
namespace rt {
class CRTLinkCounters {
public:
    virtual ~CRTLinkCounters() = default;
    /// Registers the counters with the connection and with the current communicator; at the link's start.
    virtual void attach(CRTLink& link) = 0;
    /// The counter byte of the next outgoing message with an address header: 0xFD, without counting, for a message
    /// without counter.
    virtual std::uint8_t next(bool withoutCounter) = 0;
    /// A message with an address header went out; the master's receive counter counts it.
    virtual void countSent() = 0;
    /// Checks the counter of a received message with the receive counter of the side (`master`: the one that counts
    /// the own messages; otherwise the one that judges by time). @param withoutCounter  receives true when the
    /// message goes to the connection as a syncro message  @return true when the message may be handled
    virtual bool check(bool master, std::uint8_t counter, bool& withoutCounter) = 0;
    /// Once per cycle: each receive counter asks the partner for its value when its window has grown too wide.
    virtual void requestSync() = 0;
    /// The value handed out last, and the last value accepted by the receive counter of the side (0xFD while the
    /// partner sends without counters).
    virtual std::uint8_t lastSent() const = 0;
    virtual std::uint8_t lastReceived(bool master) const = 0;
};
/// The counters of a link, bearing its name. @param minPeriod, maxPeriod  s: the shortest and longest interval
/// between two messages of the partner, for the receive counter that judges by time
std::unique_ptr<CRTLinkCounters> makeLinkCounters(std::string_view name, double minPeriod, double maxPeriod);
/// The empty link's dummy pair: it answers the partner's counter synchronisation with "no counter".
std::unique_ptr<CRTLinkCounters> makeDummyCounters();
}  // namespace rt
