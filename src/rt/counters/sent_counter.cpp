/*
 * Hands out the counter bytes of a link's outgoing messages and offers the last one to the partner
 * as a synchronisation command. getMsgToSend starts an offer when the send manager reports the
 * parameter as changed, and marks it as sending. checkCurrentCommand keeps the pending command
 * while that mark stands, and onCommandAcked marks the parameter synchronised. The dummy variant
 * runs the same cycle with a constant value.
 */
#include "rt/counters/sent_counter.h"

#include <ostream>

#include "facades/links.h"
#include "kernel/logs/log_stream.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/counters/counter_values.h"

namespace rt {

namespace {

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

/// The counter parameter that this link's counter may offer now: none below the first counted version, on a link
/// that serves no channel, or while the send manager does not report the parameter as changed.
std::optional<std::uint8_t> changedParamOf(const CRTLink* link) {
    if (CRTConnection::instance().protocolVersion() < CRTConnection::kFirstCountedVersion) return std::nullopt;
    const auto param = counterParamOf(link);
    if (!param || !links::sendmgr::isChanged(*param)) return std::nullopt;
    return param;
}

/// Offers the counter value `value` for the parameter, marking it as being sent.
bool offerCounter(std::uint8_t param, std::uint8_t value, SRTMsgToSend& msg) {
    links::sendmgr::setSending(param);
    msg.id = makeCmdId(param, value, 0, 0);
    msg.priority = kCounterSyncPriority;
    msg.pendingPriority = kCounterSyncPendingPriority;
    return true;
}

}  // namespace

CRTMsgCntrSent::CRTMsgCntrSent(std::string name) : _name(std::move(name)) {}

void CRTMsgCntrSent::attach(CRTLink& link) {
    // Stored before registering, so that a source call arriving right after addSender finds the
    // link; with a null link nothing is offered.
    _link = &link;
    CRTConnection::instance().addSyncObject(this);
    if (CRTCommunicator* current = communicator()) current->addSender(this);
}

std::uint8_t CRTMsgCntrSent::next(bool withoutCounter) {
    if (withoutCounter) return kWithoutCounter;
    const std::uint8_t value = _counter;
    // Load and store are separate steps: a second numbering task could repeat a value, and a reset
    // in between would be overwritten.
    _counter = value == kLastCounter ? 0 : value + 1;
    return value;
}

std::uint8_t CRTMsgCntrSent::lastValue() const {
    const std::uint8_t counter = _counter;
    // 0 follows both a reset and the wrap, so its predecessor is 247; plain subtraction would give
    // 255, which is no counter value.
    return counter == 0 ? kLastCounter : counter - 1;
}

void CRTMsgCntrSent::reset(const SRTPartner&) {
    _counter = 0;
}

bool CRTMsgCntrSent::getMsgToSend(SRTMsgToSend& msg) {
    const auto param = changedParamOf(_link);
    // With _counter at 5 the partner is offered 4, so the next message, 5, is an advance of 1.
    return param && offerCounter(*param, lastValue(), msg);
}

void CRTMsgCntrSent::logSent(const CmdId& id) {
    log() << logs::Debug << "[sync.msgcntr.sent] " << _name << ":" << id << std::endl;
}

CRTMsgSource::Check CRTMsgCntrSent::checkCurrentCommand(CmdId& id, int&) {
    if (!links::sendmgr::isSending(id.code())) return Check::Cancel;
    // A pending synchronisation message always carries the latest value.
    id.bytes[1] = lastValue();
    return Check::Replace;
}

void CRTMsgCntrSent::onCommandAcked(const CmdId& id) {
    links::sendmgr::setSynchronized(id.code());
}

void CRTMsgCntrSent::registerParams() {
    registerCounterParams(true);
}

void CRTDummyCntrSent::attach(CRTLink& link) {
    _link = &link;
    if (CRTCommunicator* current = communicator()) current->addSender(this);
}

bool CRTDummyCntrSent::getMsgToSend(SRTMsgToSend& msg) {
    const auto param = changedParamOf(_link);
    return param && offerCounter(*param, kWithoutCounter, msg);
}

void CRTDummyCntrSent::logSent(const CmdId& id) {
    log() << logs::Debug << "[sync.msgcntr.sent.dummy] "
          << ":" << id << std::endl;
}

CRTMsgSource::Check CRTDummyCntrSent::checkCurrentCommand(CmdId& id, int&) {
    // The offered value is constant, so a pending command needs no refresh.
    return links::sendmgr::isSending(id.code()) ? Check::Keep : Check::Cancel;
}

void CRTDummyCntrSent::onCommandAcked(const CmdId& id) {
    links::sendmgr::setSynchronized(id.code());
}

}  // namespace rt
