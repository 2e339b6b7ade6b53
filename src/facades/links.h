#pragma once
/// What the lower subsystems and distributed traction ask of the radio links and of the units that keep parameters
/// in step with the partner.
///
/// The links: the link interface `CRTLink` through which the communicators, the connection and the route transfer
/// drive a transport, the network address records it carries, the link objects by identifier with their start
/// order, and the set-up of the KSL modem. Every link is a single object that lives until the program ends; each
/// operation guards what it touches, so any thread may call.
///
/// The units: mark a parameter as changed so that it is sent at the next opportunity, ask the partner for every
/// parameter again, and read the route comparison. Each takes the lock of the manager or unit it calls; any thread
/// may call. Without the units nothing is sent and no partner route is known.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "facades/rt.h"
#include "kernel/serial/com_device.h"
#include "kernel/util/statistics.h"

namespace storage {
struct LoadedRouteId;
}

namespace rt {

/// The network address of a distributed-traction train (or of two virtually coupled trains) and the kind of one
/// locomotive in it. Every locomotive of the train shares the address; the kind names the locomotive.
struct NetAddress {
    std::uint16_t address = 0;
    std::uint8_t kind = 0;  ///< 4 bits on the wire; see `NetKind`

    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

/// The kinds with a fixed meaning; 3 to 5 are further slaves.
enum NetKind : std::uint8_t {
    kMasterKind = 1,  ///< the master locomotive, or the leading train
    kSlaveKind = 2,   ///< the first slave, or the following train
    kAnyKind = 15,    ///< every locomotive on the wire
};

/// "1234.2": the address and the kind in decimal.
std::string netAddressText(const NetAddress& address);
/// The address, a line end and the kind, in decimal (the log streams' form and the files' form).
std::ostream& operator<<(std::ostream& out, const NetAddress& address);
/// Reads that form back: two numbers separated by white space, the address (0 to 65535) and the kind, an integer
/// kept in its byte. A number that is malformed or out of range fails the stream and leaves its field, and the
/// fields after it, as they were; the address read before a bad kind is kept.
std::istream& operator>>(std::istream& in, NetAddress& address);

}  // namespace rt

/// The timing of a link. Only `maxData`, `period` and `timeout` are read; the other fields are carried as each
/// transport sets them.
struct CRTLinkParams {
    std::uint8_t aux0 = 0;
    std::uint8_t aux1 = 10;
    std::uint8_t maxData = 10;      ///< bytes: the most data one message may carry
    double period = 1.0;            ///< s: the master's sending period; also judges a secondary message obsolete
    double timeout = 4294967295.0;  ///< s: the radio links' connection time-out (their status uses 1.5 times it)
    double auxTime = 4294967295.0;  ///< s
    std::uint8_t auxFlag = 0;
};

/// A transport between locomotives: null-modem line, SULR radio, VEBR radio (also in its CQPSK mode), KSL radio
/// network, or the empty link of a channel that has none. Each runs a task of its own that takes the messages to
/// send from the current communicator, frames them for its medium, writes them to its channel's port, reads the
/// partner's frames and hands their contents back. The communicator gives the link a channel (`activate`) and takes
/// it away (`deactivate`); between the two the task uses the channel's port.
///
/// Called from the communicators, the connection, the route transfer, the screens and the trip recorder; each
/// operation reads single values or takes the lock of what it touches.
class CRTLink {
public:
    /// The own address of the locomotive as the link puts it into its frames. All zero when empty.
    struct NetAddressRecord {
        rt::NetAddress net;
        std::uint8_t master = 0;  ///< 1 on the master locomotive or the leading train

        friend bool operator==(const NetAddressRecord&, const NetAddressRecord&) = default;
    };

    /// Link status, as `status` reports it.
    enum Status : int {
        kConnected = 0,
        kNoModem = 1,         ///< no communication with the modem (the empty link always)
        kConnectionLost = 2,  ///< the partner is not heard
        kDeactivated = 3,     ///< the link is idle by choice
    };

    CRTLink(const CRTLink&) = delete;
    CRTLink& operator=(const CRTLink&) = delete;

    /// Starts the link's task and attaches its message counters to the current communicator and the connection
    /// (the empty link attaches its dummy counters and starts nothing). Called once per start of distributed
    /// traction or virtual coupling, for every link in `links::kStartOrder`.
    virtual void start() = 0;
    /// Stops the link's task, waking its waits, and joins it; nothing when it does not run.
    virtual void stop() = 0;
    /// The settings with which the communicator opens the channel's port for this link.
    virtual os::CComPortSettings portSettings() const = 0;
    /// Asks the modem to be reset (the VEBR links); nothing on the other links.
    virtual void resetModem() = 0;
    /// Puts the modem into its configuration again (the VEBR links, after an address change); nothing elsewhere.
    virtual void reconfigure() = 0;

    /// Data blocks (route databases) beside the cyclic messages.
    virtual bool supportsDataBlocks() const = 0;
    /// Queues a block for sending; a block not yet sent is replaced. Ignored by links without blocks.
    virtual void sendDataBlock(std::uint32_t kind, const std::uint8_t* data, std::uint32_t size) = 0;
    virtual bool isSendingBlock() const = 0;
    virtual int sendingBlockKind() const = 0;  ///< −1 without a block
    virtual bool isReceivingBlock() const = 0;
    virtual int receivingBlockKind() const = 0;  ///< −1 without a block
    virtual double receiveProgress() const = 0;  ///< 0 ... 1

    /// The message kind of outgoing working messages on the medium (the `id` of a link message).
    virtual std::uint8_t messageKind() const = 0;
    /// The first byte of the transport's frames (the `type` of a link message).
    virtual std::uint8_t frameStart() const = 0;
    virtual CRTLinkParams params() const = 0;
    /// See `Status`; other values are invalid.
    virtual int status() const = 0;

    // Radio measurements of the VEBR links; 0 on the others.
    virtual double vswr() const = 0;
    virtual int testResult() const = 0;
    virtual int signalStrength() const = 0;
    virtual int noiseLevel() const = 0;
    /// The last sent and the last received message counter; both 0 on links without counters.
    virtual void lastCounters(std::uint32_t& sent, std::uint32_t& received) const = 0;
    /// Data messages sent and accepted since the program started; 0 on links that send none.
    virtual std::uint32_t sentDataCount() const = 0;
    virtual std::uint32_t receivedDataCount() const = 0;

    /// Stores the own address that the next frames carry. Called by the communicators for every link.
    virtual void setNetAddress(const NetAddressRecord& record) = 0;
    virtual NetAddressRecord getNetAddress() const = 0;
    /// The link now serves a channel whose port is open: its task may use the port; then `reconfigure`.
    virtual void activate() = 0;
    /// The link is taken off its channel: its task stops using the port (the communicator closes it after).
    virtual void deactivate() = 0;
    /// Makes the link send its next message at once (the "UrgentMsg" event).
    virtual void requestUrgentSend() = 0;
    /// The received message has been handled: a slave's link may answer now.
    virtual void markReplyReady() = 0;
    /// Program time of the last accepted data message, s (0 before the first).
    virtual double lastDataReceiveTime() const = 0;
    /// Reads and clears the event flag that a transport raises for the trip recorder.
    virtual bool takeEventFlag() = 0;
    /// The link's named counters; "прин.от радио" reads the count of data messages received from the partner.
    virtual CCounters& counters() = 0;

protected:
    CRTLink() = default;
    /// Links live until the program ends and are never deleted through this interface.
    ~CRTLink() = default;
};

namespace links {

/// The link identifiers by which the settings and the communicators choose a channel's link.
enum class LinkId : int {
    Empty = 0,  ///< the empty link; also the identifier that `linkId` gives the KSL link
    Sulr = 2,
    Vebr = 3,
    NullModem1 = 4,
    NullModem2 = 5,
    Cqpsk = 6,
};

/// The link of an identifier; any identifier without a link of its own gives the empty link. Never null.
CRTLink& linkById(int id);
/// The identifier of a link: 0 for the empty link and for any link without an identifier of its own.
int linkId(const CRTLink* link);
/// The order in which the start of distributed traction or virtual coupling starts the links.
inline constexpr std::array<LinkId, 6> kStartOrder = {LinkId::Sulr, LinkId::NullModem1, LinkId::NullModem2,
                                                      LinkId::Vebr, LinkId::Cqpsk,      LinkId::Empty};
/// Stops and joins the task of every link; called when distributed traction or virtual coupling stops.
void stopLinks();

}  // namespace links

/// The KSL radio modem's set-up, as the communicators run it at their start: `clearQueues`, `enterSetup`,
/// `setAddress`, `setNodesCount`, `setFrequency`, `applySetup`. The setters throw kernel::Error
/// "ksl::not in setup mode" once the network has signalled that it is ready.
namespace ksl {

enum class Result : std::int32_t {
    Okey = 0,
    OutputQueueFull = 1,
    Delivery = 2,
    Timeout = 3,
    Init = 4,
    Local = 5,
    WaitReady = 7,
    NotReady = 8,
};

/// A node of the KSL network: the 16-bit network address, the node address and the master flag.
struct Address {
    std::uint16_t network = 0;
    std::uint8_t node = 0;
    std::uint8_t master = 0;
};

void clearQueues();
Result enterSetup();
void setAddress(const Address& address);
void setNodesCount(std::uint32_t count);
void setFrequency(std::uint8_t channel);
Result applySetup();

}  // namespace ksl

namespace rt {
class CRTCommandChannel;
}

/// The managers of the synchronised parameters, for the units that distributed traction owns (the links' message
/// counters) and for its communicators. A parameter is the code of the message that carries it; an id never
/// registered is logged and does nothing (queries answer false). Each takes its manager's lock; any thread may call.
namespace links::sendmgr {
/// Registers a parameter that this end sends: pending at once when `resendOnReset`.
void addParam(int id, std::uint32_t bit, std::uint32_t priority, bool resendOnReset, bool hiddenInStatus,
              int minProtocol);
/// The value changed; with `wake` on the master the master communicator speeds up.
void setChanged(int id, bool wake);
bool isChanged(int id);  ///< pending, and synchronised at the agreed protocol version
void setSending(int id);
bool isSending(int id);
void setSynchronized(int id);  ///< the partner acknowledged the value in flight
bool allSent();                ///< nothing pending
/// The type name of the pending parameter that matters most; empty when none (or below protocol 8, or outside the
/// work mode).
std::string pendingName();
}  // namespace links::sendmgr

namespace links::recvmgr {
/// Registers a parameter that this end receives: needed at once when `requestOnReset`.
void addParam(int id, std::uint32_t bit, std::uint32_t priority, bool requestOnReset, bool hiddenInStatus,
              int minProtocol);
/// Asks the partner for the value; with `wake` on the master the master communicator speeds up.
void needSync(int id, bool wake);
void onReceived(int id);
bool isNeeded(int id);  ///< needed, and synchronised at the agreed protocol version
bool isComplete();      ///< nothing needed
/// As `sendmgr::pendingName`, of the needed parameters.
std::string pendingName();
}  // namespace links::recvmgr

/// The start of distributed traction and of virtual coupling: the managers and the units join the communicator (as
/// senders and receivers) and the connection (as objects reset at the work mode), in the start's order. The units
/// that differ by role register the side of the role at the time of the call.
namespace links {
void attachSyncManagers(rt::CRTCommandChannel& communicator);
/// The route identity's sender and receiver: on both roles, and on both trains of a virtual coupling.
void registerRouteUnits(rt::CRTCommandChannel& communicator);
/// The master's time, its train share and its SAUT database zero: the sender on the master, the receiver on a slave.
void registerTimeUnit(rt::CRTCommandChannel& communicator);
void registerTrainUnit(rt::CRTCommandChannel& communicator);
void registerSautDbZeroUnit(rt::CRTCommandChannel& communicator);
/// The slave's route-load state: the sender on a slave, the receiver on the master.
void registerRouteLoadInfoUnit(rt::CRTCommandChannel& communicator);
/// The master's side on the master, the slave's on a slave: the emulator's speed and coordinate, the coordinate, the
/// maximum speed, the next limit, the speed correction, the traction force and the pressures (master to slave).
void registerEmulatorUnit(rt::CRTCommandChannel& communicator);
void registerCoordUnit(rt::CRTCommandChannel& communicator);
void registerMaxVlimUnit(rt::CRTCommandChannel& communicator);
void registerNextVlimUnit(rt::CRTCommandChannel& communicator);
void registerVelocityUnit(rt::CRTCommandChannel& communicator);
void registerTractInfoUnit(rt::CRTCommandChannel& communicator);
void registerPressureInfoUnit(rt::CRTCommandChannel& communicator);
/// The slave reports its set-points and its failures: the receiver on the master, the sender on a slave.
void registerSetpointUnits(rt::CRTCommandChannel& communicator);
void registerFailuresUnit(rt::CRTCommandChannel& communicator);
/// The master's editor of the slave's set-points; its receiver on a slave.
void registerSetpointEditUnit(rt::CRTCommandChannel& communicator);
/// Both sides on every role: the currents, and the debug commands (also at the start of virtual coupling).
void registerCurrentsUnits(rt::CRTCommandChannel& communicator);
void registerDebugCommandUnits(rt::CRTCommandChannel& communicator);
/// Under virtual coupling each train reports its set-points to the other: sender and receiver on both trains.
void registerSetpointUnitsBothWays(rt::CRTCommandChannel& communicator);
}  // namespace links

namespace links {

/// Marks the synchronised coordinate (parameter 152) as changed.
void markCoordChanged();
/// Marks the synchronised maximum speed limit (parameter 208) as changed.
void markMaxVlimChanged();
/// Marks the synchronised time (parameter 168) as changed.
void markTimeChanged();
/// Marks the current and traction set-points (parameter 225) as changed.
void markSetpointsChanged();
/// The electric-brake current set-point as a current: not carried by the protocol; only logged.
void syncIUstElBrAsI();
/// The modem command that puts the CQPSK link into its mode, and the reply it expects (settings "CqpskModeCmd" and
/// "CqpskModeRsp", kept in the link).
void setCqpskMode(std::string_view command, std::string_view reply);
std::string cqpskModeCommand();
std::string cqpskModeReply();
/// "Прд.данных РТ": the radio link's data operation with three zero arguments; nothing without a radio link.
void sendRadioLinkData();
/// Marks the own route identity as changed (after a route was built, with distributed traction or virtual coupling on).
void markRouteChanged();
/// Resets the stored value of the SAUT database-zero synchronisation to 0 (a new route was built).
void resetSautDbZero();
/// On a slave, the synchronised-coordinate receiver's step after a route change.
void onRouteChangedCoordRcv();
/// Marks every registered parameter that can be requested as requested from the partner, and recomputes whether a
/// request is pending.
void requestAllParams();
/// The route comparison with the partner.
rt::RtRouteStatus routeStatus();
/// The partner's route identity as last received; all zero before the first.
void remoteRouteId(storage::LoadedRouteId& id);
/// The route-load unit's text while it compares or synchronises the route database ("СРАВН.МАРШР.", "СИНХ.БАЗЫ");
/// empty otherwise.
std::string routeLoadText();
/// The parameter synchronisation's state text; empty while nothing is pending.
std::string syncStateText();
/// The next speed limit ahead as the master's next-limit sender holds it: its speed (m/s) and where it begins (m);
/// 200 km/h and 0 when there is none.
void getNextVLim(double& speed, double& x);
/// The partner's brake cylinder is above 0.5 atm, as its pressure message last said; false before the first.
bool isPartnerCylinderFilled();
/// One of the master's edits of the slave's set-points waits to be sent or acknowledged.
bool isSetpointEditing();
/// The service switch "Синх 0 базы": the zero of the SAUT database is exchanged at every protocol version from 6, not
/// only at 6. Off at start.
bool isSyncDbZeroAnyProtocol();
void setSyncDbZeroAnyProtocol(bool on);

}  // namespace links
