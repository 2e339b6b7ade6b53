// The facade's doors to the managers of the synchronised parameters and to the triggers of distributed traction.
#include "facades/links.h"
#include "links/sync/sync_managers.h"
#include "rt/messages/cmd_id.h"

namespace links {

namespace {

constexpr int id(rt::Cmd code) {
    return static_cast<int>(code);
}

}  // namespace

namespace sendmgr {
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
void addParam(int id, std::uint32_t bit, std::uint32_t priority, bool requestOnReset, bool hiddenInStatus,
              int minProtocol) {
    CSyncRecvMgr::instance().addParam({id, bit, priority, requestOnReset, hiddenInStatus, minProtocol});
}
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

void attachSyncManagers(rt::CRTCommandChannel& communicator) {
    CSyncSendMgr::instance().attach(communicator);
    CSyncRecvMgr::instance().attach(communicator);
}

void requestAllParams() {
    CSyncRecvMgr::instance().requestAll();
}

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

}  // namespace links
