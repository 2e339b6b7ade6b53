// The facade's doors to the managers of the synchronised parameters and to the triggers of distributed traction.
#include "facades/links.h"
#include "facades/rt.h"
#include "links/sync/route_sync.h"
#include "links/sync/saut_db_zero.h"
#include "links/sync/sync_managers.h"
#include "links/sync/time_sync.h"
#include "links/sync/train_sync.h"
#include "rt/messages/cmd_id.h"

namespace links {

namespace {

// The managers know a parameter by the code of its command. Functions with an argument called id
// hide this helper.
constexpr int id(rt::Cmd code) {
    return static_cast<int>(code);
}

}  // namespace

namespace sendmgr {
// The arguments fill a SyncParamRow by position, so their order must follow its fields. The
// route's row {176, 4, 44, true, false, 0} reads as bit 4, priority 44, resent on reset, not
// hidden and no minimum protocol.
void addParam(int id, std::uint32_t bit, std::uint32_t priority, bool resendOnReset, bool hiddenInStatus,
              int minProtocol) {
    CSyncSendMgr::instance().addParam({id, bit, priority, resendOnReset, hiddenInStatus, minProtocol});
}
void setChanged(int id, bool wake) {
    CSyncSendMgr::instance().setChanged(id, wake);
}
bool isChanged(int id) {
    return CSyncSendMgr::instance().isChanged(id);
}
void setSending(int id) {
    CSyncSendMgr::instance().setSending(id);
}
bool isSending(int id) {
    return CSyncSendMgr::instance().isSending(id);
}
void setSynchronized(int id) {
    CSyncSendMgr::instance().setSynchronized(id);
}
bool allSent() {
    return CSyncSendMgr::instance().allSent();
}
std::string pendingName() {
    return CSyncSendMgr::instance().pendingName();
}
}  // namespace sendmgr

namespace recvmgr {
// The row type is the same as for sending, but here the fourth field asks the partner for the
// value on a reset.
void addParam(int id, std::uint32_t bit, std::uint32_t priority, bool requestOnReset, bool hiddenInStatus,
              int minProtocol) {
    CSyncRecvMgr::instance().addParam({id, bit, priority, requestOnReset, hiddenInStatus, minProtocol});
}
// The route receiver calls the manager's needSync with wake off when it refuses a block, and
// onReceived once it has stored a good one.
void needSync(int id, bool wake) {
    CSyncRecvMgr::instance().needSync(id, wake);
}
void onReceived(int id) {
    CSyncRecvMgr::instance().onReceived(id);
}
bool isNeeded(int id) {
    return CSyncRecvMgr::instance().isNeeded(id);
}
bool isComplete() {
    return CSyncRecvMgr::instance().isComplete();
}
std::string pendingName() {
    return CSyncRecvMgr::instance().pendingName();
}
}  // namespace recvmgr

// Both managers are attached whatever the role, unlike most units below.
void attachSyncManagers(rt::CRTCommandChannel& communicator) {
    CSyncSendMgr::instance().attach(communicator);
    CSyncRecvMgr::instance().attach(communicator);
}

// No role is tested: each end both sends its identity and compares the partner's.
void registerRouteUnits(rt::CRTCommandChannel& communicator) {
    CRTRouteSender::instance().registerUnit(communicator);
    CRTRouteSync::instance().registerUnit(communicator);
}

// Two separate tests, not an else: a locomotive that is neither master nor slave registers
// nothing.
void registerTimeUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTTimeSender::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTTimeRcv::instance().registerUnit(communicator);
}

void registerTrainUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTTrainSender::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTTrainRcv::instance().registerUnit(communicator);
}

void registerSautDbZeroUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isMaster()) CRTSautDbZeroSender::instance().registerUnit(communicator);
    if (rt::isSlave()) CRTSautDbZero::instance().registerUnit(communicator);
}

// The direction is reversed here: the slave reports and the master listens.
void registerRouteLoadInfoUnit(rt::CRTCommandChannel& communicator) {
    if (rt::isSlave()) CRTRouteLoadInfoSender::instance().registerUnit(communicator);
    if (rt::isMaster()) CRTRouteLoadInfo::instance().registerUnit(communicator);
}

void requestAllParams() {
    CSyncRecvMgr::instance().requestAll();
}

// Covers the sending side only; parameters still awaited from the partner are in
// recvmgr::pendingName.
std::string syncStateText() {
    return CSyncSendMgr::instance().pendingName();
}

// The coordinate and maximum-speed senders mark their parameters in the send manager; a locomotive whose role is off
// has not registered them, which the manager logs.
void markCoordChanged() {
    CSyncSendMgr::instance().setChanged(id(rt::Cmd::SyncCoord), true);
}

void markMaxVlimChanged() {
    CSyncSendMgr::instance().setChanged(id(rt::Cmd::SyncMaxVlim), true);
}

void markTimeChanged() {
    CRTTimeSender::markChanged();
}

void markRouteChanged() {
    CRTRouteSender::markChanged();
}

// The offset then reads 0 until the slave accepts another pair from the master.
void resetSautDbZero() {
    CRTSautDbZero::instance().clear();
}

// Equal is also the answer when the protocol is too old or the route check is off, so it does not
// prove that identifiers were compared. Unknown means that no identity has arrived yet.
rt::RtRouteStatus routeStatus() {
    return CRTRouteSync::instance().status();
}

// The copy is taken under the receiver's lock, but separately from routeStatus, so a new identity
// may arrive between the two calls.
void remoteRouteId(storage::LoadedRouteId& id) {
    id = CRTRouteSync::instance().remoteRoute();
}

// The receiver is registered here only on the master; without reports its phase stays 0 and the
// text is empty.
std::string routeLoadText() {
    return CRTRouteLoadInfo::instance().text();
}

}  // namespace links
