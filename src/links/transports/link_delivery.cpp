#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/util/cp1251.h"
#include "links/transports/link_base.h"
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
