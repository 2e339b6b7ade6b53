// The face of virtual coupling towards the rest of the system: its mode, its start and stop, and every question about
// the partner train. A forward question is answered on the following train and a backword one on the leading train;
// on the other train and with the mode off each gives its fixed neutral value and reads nothing.
#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "integrator/train/train.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/serial/com_port.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/sync/route_sync.h"
#include "links/sync/units/debug_sync.h"
#include "links/sync/units/setpoint_sync.h"
#include "rt/connection/connection.h"
#include "rt/counters/recv_counter.h"
#include "rt/counters/sent_counter.h"
#include "sensors/sensors.h"
#include "virtrt/coupling/coupling.h"
#include "virtrt/coupling/gen_info.h"
#include "virtrt/coupling/train_make_up.h"
#include "virtrt/coupling/virtual_communicator.h"

namespace virtrt {

namespace {

// Stands for "no position known": `partnerX` returns it, and the distance functions compare
// against it with `==`, so it has to pass through unchanged.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
/// The partner's data count as recent this long after its last message.
constexpr double kInfoActual = 15.0;       // s
// Given for `FMax` when the question is put on the wrong train; with the mode off the answer is 0
// instead, as `setting` decides.
constexpr double kNeutralFMax = 900000.0;  // N

// The numbers `restoreMode` accepts; it throws on any other.
enum Mode : int { kOff = 0, kLeading = 1, kFollowing = 2 };

// The mode and the role are two separate flags. The role is meaningful only while `g_mode` is
// true, since switching the mode off leaves `g_leading` at its last value.
std::atomic<bool> g_mode{false};
std::atomic<bool> g_leading{false};
// Starts as true and is changed only through `setAlsnByVirtrt`; neither `restoreMode` nor `stop`
// writes it.
std::atomic<bool> g_alsnByVirtrt{true};

// Returns a copy of the state. A caller that combines several fields should take one copy, because
// two calls may fall on either side of a new message.
CVirtualRtState partner() {
    return CVirtualRtCommunicator::instance().partnerState();
}

rt::RtRouteStatus routeStatus() {
    return links::CRTRouteSync::instance().status();
}

/// A value of the train ahead on the following train, else the neutral one.
template <typename T, typename Get>
T ahead(T neutral, Get get) {
    // `get` runs only on the following train, so nothing is asked of the receivers elsewhere. `T`
    // is deduced from the neutral value, and the result is cast to it.
    return virtrtslave() ? static_cast<T>(get()) : neutral;
}

/// A value of the train behind on the leading train, else the neutral one.
template <typename T, typename Get>
T behind(T neutral, Get get) {
    return virtrtmaster() ? static_cast<T>(get()) : neutral;
}

/// A synchronised setting: 0 with the mode off, the given value on the wrong train, else the received one.
template <typename Get>
double setting(bool rightTrain, double wrongTrain, Get get) {
    // Three outcomes, shown for the forward `FMax`: 0 with the mode off, 900000 N on the leading
    // train, the received value on the following train.
    if (!virtrtmode()) return 0.0;
    return rightTrain ? get() : wrongTrain;
}

// Infinity covers two cases, the wrong train and a route status of `Unknown`. Every other status
// lets the received position through, so a caller who cares about the route must ask for the
// status separately.
double partnerX(bool rightTrain) {
    if (!rightTrain || routeStatus() == rt::RtRouteStatus::Unknown) return kInfinity;
    return partner().x;
}

// The bound is strict: with the last message at 100 s, the data are recent at 114.9 s and no
// longer at 115 s.
bool isActual(bool rightTrain) {
    return rightTrain && os::timeSince(partner().rxTime) < kInfoActual;
}

double ownLength() {
    return integrator::train::main().getLength();
}

unsigned char partnerLocoType() {
    return rt::CRTConnection::instance().getRemoteLoco().seriesCode;
}

// Brake settings come from this receiver and current and force setpoints from `setpoints()`; the
// setting functions at the end of the file draw on both.
VirtrtUstavkiRcv& settings() {
    return VirtrtUstavkiRcv::instance();
}

links::CRTUstavkiRcv& setpoints() {
    return links::CRTUstavkiRcv::instance();
}

}  // namespace

// --- mode and start ---

bool virtrtmode() {
    return g_mode;
}

// Not the opposite of `virtrtslave`: with the mode off both are false, so `!virtrtmaster()` does
// not mean "following".
bool virtrtmaster() {
    return g_mode && g_leading;
}

bool virtrtslave() {
    return g_mode && !g_leading;
}

// With the mode off the result is a default-constructed address, and the communicator is not
// touched.
rt::NetAddress ownAddress() {
    if (!g_mode) return {};
    return CVirtualRtCommunicator::instance().netAddress();
}

// With the mode off the address is dropped without notice, not kept for a later start.
void setOwnAddress(const rt::NetAddress& address) {
    if (g_mode) CVirtualRtCommunicator::instance().setNetAddress(address);
}

// Sets the role, makes the virtual communicator the current one and gives it its address. It must
// run before `start`, which does nothing unless that communicator is in place. Switching off only
// clears the mode flag; closing links and ports is the work of `stop`.
void restoreMode(int mode) {
    if (mode == kOff) {
        g_mode = false;
        return;
    }
    // The check stands before the first assignment, so a refused mode leaves the earlier mode and
    // role as they were.
    if (mode != kLeading && mode != kFollowing)
        throw kernel::Error(std::string("Попытка восстановиться в неизвестном режиме"_cp));
    // The role is written before the mode: a thread that sees the mode switch from off to on then
    // already finds the right role. In the other order it could briefly take the leading train for
    // the following one.
    g_leading = mode == kLeading;
    g_mode = true;
    CVirtualRtCommunicator& communicator = CVirtualRtCommunicator::instance();
    rt::setCommunicator(&communicator);
    // The number comes from the settings and the kind from the role, so the two trains differ in
    // kind even with equal numbers.
    const auto address = static_cast<std::uint16_t>(kernel::mainSettings().getInt("VirtRT", "Address", 0));
    communicator.setNetAddress({address, mode == kLeading ? rt::kMasterKind : rt::kSlaveKind});
    // The follower's target speed may use the whole limit: the gap, not a margin, keeps it behind the train ahead.
    if (mode == kFollowing) controller::setVLimCoef(1.0);
}

// Joins all message units to the communicator, then starts the links, the communicator and the
// connection, in that order. It takes effect once per process: `started` is not cleared by `stop`,
// so a later call returns at once.
void start() {
    CVirtualRtCommunicator& communicator = CVirtualRtCommunicator::instance();
    // Tested before `started` is set, so an attempt made too early does not use up the one start
    // and can be repeated after `restoreMode`.
    if (rt::communicator() != &communicator) {
        logs::get(logs::Virtrt) << logs::Error << "Virtual RT start without a restored mode: nothing started"
                                << std::endl;
        return;
    }
    // The units would join the communicator a second time, and every message would be offered twice.
    static bool started = false;
    if (started) return;
    started = true;

    // All senders and receivers join before any link is started, so the first message from the
    // partner already meets the complete set. A new unit belongs in this block, not after the
    // starts below.
    VirtrtGenInfoSnd::instance().registerSync(communicator);
    VirtrtGenInfoRcv::instance().registerSync(communicator);
    VirtrtTrainSnd::instance().registerSync(communicator);
    VirtrtTrainRcv::instance().registerSync(communicator);
    links::attachSyncManagers(communicator);
    links::registerRouteUnits(communicator);
    links::registerSetpointUnitsBothWays(communicator);
    VirtrtUstavkiSnd::instance().registerSync(communicator);
    VirtrtUstavkiRcv::instance().registerSync(communicator);
    VirtrtDynVlimsSnd::instance().registerSync(communicator);
    VirtrtDynVlims::instance().registerSync(communicator);
    links::registerDebugCommandUnits(communicator);
    // Both sides of the message counters: a counter request must be answered, and the partner asks for both.
    rt::CRTMsgCntrSent::registerParams();
    rt::CRTMsgCntrRecv::registerParams();

    rt::CRTConnection::instance().setCouplingKind(rt::CRTConnection::kVirtualCoupling);
    // The links are started first, then assigned to channels 1 and 2 by the controller's settings,
    // and only then does the communicator begin to use those channels.
    for (const links::LinkId id : links::kStartOrder) links::linkById(static_cast<int>(id)).start();
    for (int channel = 1; channel <= 2; ++channel)
        communicator.setChannelLink(links::linkById(controller::virtrtChannelComDev(channel)), channel);
    rt::requireChannelPorts();
    communicator.start();
    rt::CRTConnection::instance().start();
}

// The communicator goes down first, while its links and ports still exist; the links, the two
// ports and the connection follow. The mode flag is not cleared here.
void stop() {
    CVirtualRtCommunicator::instance().shutdown();
    links::stopLinks();
    rt::channelPort(1).close();
    rt::channelPort(2).close();
    rt::CRTConnection::instance().shutdown();
}

// Every name, the one for an unknown mode included, is eight characters long, two of them blanks
// in the first, so that the text keeps its width when the mode changes. Keep that length for a new
// name.
std::string ctrlModeName(int mode) {
    switch (mode) {
        case kManualMode:
            return std::string("ручной  "_cp);
        case kButtonMode:
            return std::string("кн.конт."_cp);
        case kAutoMode:
            return std::string("автовед."_cp);
        default:
            return "????????";
    }
}

// With the mode off the scale is not sent and not remembered.
void setTimerScale(double scale) {
    if (virtrtmode()) links::CRTDbgCmdSender::instance().sendTimeScale(scale);
}

// Stored whatever the mode. `currentInfo` passes it on only while the train is driven in button
// mode; in automatic mode the controller's own target goes out instead.
void setTargetV(double speed) {
    VirtrtGenInfoSnd::instance().setButtonTargetV(speed);
}

// Sends nothing itself: it marks the parameter as changed, and the message is built from the
// settings in force when the communicator next asks for one. Several calls before that moment
// therefore end in one message with the latest values.
void syncPtVl() {
    if (virtrtmode()) links::CSyncSendMgr::instance().setChanged(static_cast<int>(rt::Cmd::SyncPneumoSettings), true);
}

void syncElBrUst() {
    if (virtrtmode()) links::CSyncSendMgr::instance().setChanged(static_cast<int>(rt::Cmd::SyncElectroSetpoints), true);
}

void syncElBrPar() {
    if (virtrtmode()) links::CSyncSendMgr::instance().setChanged(static_cast<int>(rt::Cmd::SyncElectroSettings), true);
}

void syncDynVlims() {
    if (virtrtmode()) VirtrtDynVlimsSnd::instance().syncDynVlims();
}

bool isAlsnByVirtrt() {
    return g_alsnByVirtrt;
}

void setAlsnByVirtrt(bool on) {
    g_alsnByVirtrt = on;
}

// --- the train ahead ---

bool isForwardTrainInfoActual() {
    return isActual(virtrtslave());
}
rt::RtRouteStatus isForwardTrainRouteCorrect() {
    return ahead(rt::RtRouteStatus::Unknown, routeStatus);
}
double forwardTrainX() {
    return partnerX(virtrtslave());
}
double forwardTrainV() {
    return ahead(0.0, [] { return partner().v; });
}
double forwardTrainA() {
    return ahead(0.0, [] { return partner().a; });
}
// The sign carries the meaning: above 0 is traction, below 0 is electric braking. At exactly 0
// `isForwardTrainNoTraction` is true and `isForwardTrainElBraking` false.
double forwardTrainF() {
    return ahead(0.0, [] { return partner().f; });
}
bool isForwardTrainNoTraction() {
    return ahead(true, [] { return partner().f <= 0.0; });
}
bool isForwardTrainElBraking() {
    return ahead(false, [] { return partner().f < 0.0; });
}
// The neutral position is `Running`, so on the wrong train or with the mode off
// `isForwardTrainKkmRunning` is true and `isForwardTrainEmergency` false.
sensors::kkm::Position forwardTrainKkmPos() {
    return ahead(sensors::kkm::Running, [] { return partner().kkmPos; });
}
bool isForwardTrainKkmRunning() {
    return forwardTrainKkmPos() == sensors::kkm::Running;
}
bool isForwardTrainExtrimBraking() {
    return ahead(false, [] { return partner().extreme; });
}
// Either sign is enough: the partner's extreme braking flag or its valve in the emergency
// position. Each is read from its own copy of the state.
bool isForwardTrainEmergency() {
    return isForwardTrainExtrimBraking() || forwardTrainKkmPos() == sensors::kkm::Emergency;
}
double forwardTrainBrakeStep() {
    return ahead(0.0, [] { return partner().step; });
}
// The gap from this train's position to the tail of the train ahead, whose length is taken off its
// position. With the partner at 5000 m, 800 m long, and this train at 3900 m it is 5000 - 800 -
// 3900 = 300 m. An overlap gives 0, an unknown position infinity.
double forwardTrainDist() {
    const double x = forwardTrainX();
    if (x == kInfinity) return kInfinity;
    return std::max(x - forwardTrainLen() - sensors::dps::x(), 0.0);
}
// Uses this train's position at the moment of reception, not the present one, so it does not
// shrink as this train moves on. With 5000 m, 800 m and 3850 m at reception it stays 350 m until a
// new message. Both positions come from one copy of the state, and the result is not held at 0, so
// it can be negative.
double forwardTrainLastKnownDist() {
    if (!virtrtslave() || routeStatus() == rt::RtRouteStatus::Unknown) return kInfinity;
    const CVirtualRtState s = partner();
    return s.x - forwardTrainLen() - s.ownXAtRx;
}
// The locomotive is included, while `forwardConsistWeight` leaves it out; `forwardTrainWeight` is
// the weight that matches this length.
double forwardTrainLen() {
    return ahead(0.0,
                 [] { return VirtrtTrainRcv::instance().consistLength() + VirtrtTrainRcv::instance().locoLength(); });
}
double forwardConsistWeight() {
    return ahead(0.0, [] { return VirtrtTrainRcv::instance().consistWeight(); });
}
double forwardTrainWeight() {
    return ahead(0.0,
                 [] { return VirtrtTrainRcv::instance().consistWeight() + VirtrtTrainRcv::instance().locoWeight(); });
}
int forwardLocoSectNum() {
    return ahead(0, [] { return VirtrtTrainRcv::instance().sections(); });
}
// The type is spelled out because the literal 0 would make `T` an `int`.
unsigned char forwardLocoType() {
    return ahead<unsigned char>(0, partnerLocoType);
}
sensors::alsn::Light forwardTrainAlsnLight() {
    return ahead(sensors::alsn::NoCode, [] { return VirtrtGenInfoRcv::instance().light(); });
}
double forwardTrainMaxVLim() {
    return ahead(kNoPartnerSpeed, [] { return VirtrtGenInfoRcv::instance().maxVLim(); });
}
double forwardTrainTargetV() {
    return ahead(kNoPartnerSpeed, [] { return VirtrtGenInfoRcv::instance().targetV(); });
}
int forwardTrainCtrlMode() {
    return ahead(0, [] { return VirtrtGenInfoRcv::instance().ctrlMode(); });
}
// An empty list is also what the wrong train gets, so it does not by itself prove that the partner
// has no limits.
DynVlims forwardTrainDynVlims() {
    return ahead(DynVlims{}, [] { return VirtrtDynVlims::instance().get(); });
}

// --- the train behind ---

bool isBackwordTrainInfoActual() {
    return isActual(virtrtmaster());
}
rt::RtRouteStatus isBackwordTrainRouteCorrect() {
    return behind(rt::RtRouteStatus::Unknown, routeStatus);
}
double backwordTrainX() {
    return partnerX(virtrtmaster());
}
double backwordTrainV() {
    return behind(0.0, [] { return partner().v; });
}
double backwordTrainA() {
    return behind(0.0, [] { return partner().a; });
}
double backwordTrainF() {
    return behind(0.0, [] { return partner().f; });
}
bool isBackwordTrainNoTraction() {
    return behind(true, [] { return partner().f <= 0.0; });
}
bool isBackwordTrainElBraking() {
    return behind(false, [] { return partner().f < 0.0; });
}
sensors::kkm::Position backwordTrainKkmPos() {
    return behind(sensors::kkm::Running, [] { return partner().kkmPos; });
}
bool isBackwordTrainKkmRunning() {
    return backwordTrainKkmPos() == sensors::kkm::Running;
}
bool isBackwordTrainExtrimBraking() {
    return behind(false, [] { return partner().extreme; });
}
bool isBackwordTrainEmergency() {
    return isBackwordTrainExtrimBraking() || backwordTrainKkmPos() == sensors::kkm::Emergency;
}
double backwordTrainBrakeStep() {
    return behind(0.0, [] { return partner().step; });
}
// The length taken off is this train's own, since the gap lies behind its tail: at 5000 m and 800
// m long, with the partner at 3900 m, it is 300 m. An unknown partner position gives 0 here, where
// `forwardTrainDist` gives infinity.
double backwordTrainDist() {
    const double x = backwordTrainX();
    if (x == kInfinity) return 0.0;
    return std::max(sensors::dps::x() - ownLength() - x, 0.0);
}
// Unlike `backwordTrainDist` it gives infinity when the position is unknown and may be negative;
// both positions are those at reception.
double backwordTrainLastKnownDist() {
    if (!virtrtmaster() || routeStatus() == rt::RtRouteStatus::Unknown) return kInfinity;
    const CVirtualRtState s = partner();
    return s.ownXAtRx - ownLength() - s.x;
}
double backwordTrainLen() {
    return behind(0.0,
                  [] { return VirtrtTrainRcv::instance().consistLength() + VirtrtTrainRcv::instance().locoLength(); });
}
double backwordConsistWeight() {
    return behind(0.0, [] { return VirtrtTrainRcv::instance().consistWeight(); });
}
double backwordTrainWeight() {
    return behind(0.0,
                  [] { return VirtrtTrainRcv::instance().consistWeight() + VirtrtTrainRcv::instance().locoWeight(); });
}
int backwordLocoSectNum() {
    return behind(0, [] { return VirtrtTrainRcv::instance().sections(); });
}
unsigned char backwordLocoType() {
    return behind<unsigned char>(0, partnerLocoType);
}
sensors::alsn::Light backwordTrainAlsnLight() {
    return behind(sensors::alsn::NoCode, [] { return VirtrtGenInfoRcv::instance().light(); });
}
double backwordTrainMaxVLim() {
    return behind(kNoPartnerSpeed, [] { return VirtrtGenInfoRcv::instance().maxVLim(); });
}
double backwordTrainTargetV() {
    return behind(kNoPartnerSpeed, [] { return VirtrtGenInfoRcv::instance().targetV(); });
}
int backwordTrainCtrlMode() {
    return behind(0, [] { return VirtrtGenInfoRcv::instance().ctrlMode(); });
}
DynVlims backwordTrainDynVlims() {
    return behind(DynVlims{}, [] { return VirtrtDynVlims::instance().get(); });
}

// --- the partner's synchronised settings ---

#define KELVO_VIRTRT_SETTING(Name, wrongTrain, getter)                     \
    double forwardTrain##Name() {                                          \
        return setting(virtrtslave(), wrongTrain, [] { return getter; });  \
    }                                                                      \
    double backwordTrain##Name() {                                         \
        return setting(virtrtmaster(), wrongTrain, [] { return getter; }); \
    }

// Each line defines a forward and a backword function. The getter sits inside a lambda and runs
// only on the right train, but the wrong-train value is an ordinary argument, worked out on every
// call: for `PtMinLapTime` the own brake settings are read even when the received value is
// returned. Values are in SI units, so the tolerance of 4 km/h is written as 4.0 / 3.6.
KELVO_VIRTRT_SETTING(IUst, 0.0, setpoints().iUst())
KELVO_VIRTRT_SETTING(IUstStart, 0.0, setpoints().iUstStart())
KELVO_VIRTRT_SETTING(IUstMax, 0.0, setpoints().iUstMax())
KELVO_VIRTRT_SETTING(FMax, kNeutralFMax, setpoints().fMax())
KELVO_VIRTRT_SETTING(PtStep, 70000.0, settings().ptStep())
KELVO_VIRTRT_SETTING(PtNextStep, 40000.0, settings().ptNextStep())
KELVO_VIRTRT_SETTING(PtMinLapTime, controller::brakeSettings().minLapTime, settings().ptMinLapTime())
KELVO_VIRTRT_SETTING(PtReleaseTime, 60.0, settings().ptReleaseTime())
KELVO_VIRTRT_SETTING(IUstRecup, 970.0, settings().iUstRecup())
KELVO_VIRTRT_SETTING(FRecup, 500000.0, settings().fRecup())
KELVO_VIRTRT_SETTING(VTolerance, 4.0 / 3.6, settings().vTolerance())
KELVO_VIRTRT_SETTING(PtTime, 10.0, settings().ptTime())

#undef KELVO_VIRTRT_SETTING

}  // namespace virtrt
