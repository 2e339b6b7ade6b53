#include "kernel/logs/log_stream.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/transports/link_address.h"
#include "links/transports/link_base.h"
#include "links/transports/link_tuning.h"
#include "links/transports/retrieve_message.h"
#include "links/transports/serial_frames.h"
#include "rt/connection/connection.h"

void CRTLinkBase::deliverData(bool oldProtocol, std::uint8_t counter, std::vector<std::uint8_t> data,
                              std::uint8_t sourceKind) {
    constexpr double kNoReply = 0.001;  // s: moves the last send past the message, so that none answers it
    auto& connection = rt::CRTConnection::instance();
    if (oldProtocol) {
        connection.onOldProtocolMessage(links::kOldProtocolVersion, sourceKind);
        os::ReadLock lock(connection.syncLock());
        if (connection.protocolVersion() == links::kOldProtocolVersion) {
            rt::processReceivedMsg(*this, std::move(data));
        } else {
            _counters.add("[вх]ош.вер."_cp);
            markReplyReady();
        }
        return;
    }
    connection.onNewProtocolMessage();
    // The counter is checked before the read lock is taken: a first counted message may switch a slave to the work
    // mode, which takes the lock for writing.
    const bool master = isMaster();
    bool withoutCounter = false;
    if (!_messageCounters->check(master, counter, withoutCounter)) {
        _counters.add("[вх]ош.счетч"_cp);
        markReplyReady();
    } else if (withoutCounter) {
        _counters.add("[вх] поиск"_cp);
        const bool answerNow = rt::processSyncroMsg(*this, std::move(data), sourceKind);
        if (!master && !answerNow) _lastCycleSendTime = _lastDataReceiveTime + kNoReply;
        markReplyReady();
    } else {
        os::ReadLock lock(connection.syncLock());
        if (connection.protocolVersion() >= links::kFirstCountedVersion)
            rt::processReceivedMsg(*this, std::move(data));
        else
            _counters.add("[вх]ош.вер."_cp);
    }
}

bool CRTLinkBase::isSlaveReplyDue(int category, double latest) {
    const double lastData = _lastDataReceiveTime, lastSent = _lastCycleSendTime;
    if (lastData <= _replyReadyTime) return lastData > lastSent;
    if (lastData > lastSent && os::timeSince(lastData) > latest) {
        logs::get(category) << "Sending response before received msg handled" << std::endl;
        return true;
    }
    return false;
}

bool CRTLinkBase::isMasterSendDue(double period, double urgentAfter) {
    const double since = os::timeSince(_lastCycleSendTime);
    if (_lastDataReceiveTime > _lastCycleSendTime)
        return since > period || (_urgentEvent.test() && since > urgentAfter);
    return since > period + _sendJitter;
}

bool CRTLinkBase::sendCycleMessage(double jitterLow, double jitterHigh) {
    accumulateCycleTime(_sendCycle, "Цикл.прд"_cp);
    os::ReadLock lock(rt::CRTConnection::instance().syncLock());
    _urgentEvent.reset();
    _sendJitter = drawJitter(jitterLow, jitterHigh);
    CRTMessage message;
    rt::retrieveMsgToSend(*this, message);
    if (!transmit(message)) return false;
    accumulateCycleTime(_replyDelay, "Т.прм-прд"_cp);
    _lastCycleSendTime = os::time();
    pause(links::tuning().pauseAfterSend);
    return true;
}

void CRTLinkBase::noteDataMessage() {
    _lastDataReceiveTime = os::time();
    _replyDelay.last = _lastDataReceiveTime;
    accumulateCycleTime(_dataCycle, "Цикл.прм!"_cp);
    ++_receivedDataCount;
}

bool CRTLinkBase::isAddressedToUs(int category, const std::uint8_t* field, rt::NetAddress& source) {
    rt::NetAddress destination;
    rt::unpackAddress({field[0], field[1], field[2]}, source, destination);
    const auto own = getNetAddress();
    if (rt::isForUs(own, source, destination)) return true;
    _counters.add("[вх]ош.адрес"_cp);
    logs::get(category) << logs::Debug << "[in.err.addr]" << rt::netAddressText(source) << "-"
                        << rt::netAddressText(destination) << "-" << rt::linkAddressText(own) << std::endl;
    return false;
}

void CRTLinkBase::logReadError(int category, links::ReadResult result, const char* where, int timeoutLevel,
                               int errorLevel) {
    if (result == links::ReadResult::Timeout)
        logs::get(category) << logs::Level(timeoutLevel) << "RECEIVE {Error:ComTimeOut:" << where << "}" << std::endl;
    else if (result == links::ReadResult::PortError)
        logs::get(category) << logs::Level(errorLevel) << "RECEIVE {Error:ComPort:" << where << "}" << std::endl;
}
