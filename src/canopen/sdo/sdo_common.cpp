#include "canopen/sdo/sdo_common.h"

#include "canopen/sdo/cano_sdo.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/runtime_check.h"

namespace canopen {

namespace {

// Passed to the stack's send by every SDO frame.
constexpr int kSendFlag = 1;

logs::CLogStream& cosdo() {
    return logs::get(logs::Cosdo);
}

}  // namespace

CSdoCobHandler::CSdoCobHandler(CCanoSdo& owner, CanId txCobId, CanId rxCobId)
    : _owner(owner), _txCobId(txCobId), _rxCobId(rxCobId) {
    _owner.registerHandler(this);
}

CSdoCobHandler::~CSdoCobHandler() {
    _owner.unregisterHandler(this);
}

CSdoCommon::CSdoCommon(CCanoSdo& owner, std::string name, std::uint32_t node, CanId txCobId, CanId rxCobId)
    : CSdoCobHandler(owner, txCobId, rxCobId), _name(std::move(name)), _node(node), _lastActivity(os::time()) {}

canopen_errors CSdoCommon::publish(const sdo::Bytes& bytes) {
    CanObj frame;
    frame.canid = _txCobId;
    frame.candata.len = 8;
    std::copy(bytes.begin(), bytes.end(), frame.candata.data);
    cosdo() << logs::All << _name << " " << _node << " TX " << sdo::FrameText{frame} << std::endl;
    for (int attempt = 0; attempt < kSendTries; ++attempt) {
        if (_owner.stack().send(frame, kSendFlag)) return canopen_errors::Done;
        os::delay(kSendRetryPause);
    }
    cosdo() << logs::Warn << "Cannot publish COB" << std::endl;
    return canopen_errors::CannotSend;
}

canopen_errors CSdoCommon::receive(CanObj& frame, double limit) {
    const double remaining = limit + _lastActivity - os::time();
    const bool got = remaining > 0.0 ? _queue.getFor(frame, remaining) : _queue.tryGet(frame);
    if (!got) return canopen_errors::Timeout;
    cosdo() << logs::All << _name << " " << _node << " RX " << sdo::FrameText{frame} << std::endl;
    if (frame.canid == _txCobId) return canopen_errors::ChannelCollision;
    // The handler takes only such frames; the texts are those the service staff know.
    if (frame.canid.id != _rxCobId.id)
        util::runtimeCheckFailed("canobj.canid.id==rxCobId", __FILE__, __LINE__, "canobj.canid.id==rxCobId failed");
    if (frame.rtr) util::runtimeCheckFailed("!canobj.rtr", __FILE__, __LINE__, "!canobj.rtr failed");
    if (frame.candata.len != 8)
        util::runtimeCheckFailed("canobj.candata.len==8", __FILE__, __LINE__, "canobj.candata.len==8 failed");
    return canopen_errors::Done;
}

void CSdoCommon::touch() {
    _lastActivity = os::time();
}

canopen_errors CSdoCommon::checkStray() {
    CanObj frame;
    const canopen_errors result = receive(frame, 0.0);
    if (result == canopen_errors::Timeout) return canopen_errors::Done;
    if (result != canopen_errors::Done) return result;
    cosdo() << logs::Info << "Non requested " << _name << " " << _node << " RX " << sdo::FrameText{frame} << std::endl;
    return canopen_errors::ProtocolError;
}

canopen_errors CSdoCommon::flushStray() {
    canopen_errors result;
    while ((result = checkStray()) == canopen_errors::ProtocolError) {
    }
    return result;
}

void CSdoCommon::publishAbort(const SdoAbortCode& abort) {
    cosdo() << logs::Info << "Publish SDO Abort " << _node << " " << addressText() << ": " << abort << std::endl;
    sdo::Bytes bytes =
        sdo::addressed(sdo::command::kAbort, static_cast<std::uint32_t>(_index), static_cast<std::uint32_t>(_subIndex));
    abort.encode(bytes);
    publish(bytes);
}

canopen_errors CSdoCommon::receivedAbort(const CanObj& frame) {
    const SdoAbortCode abort = SdoAbortCode::decode(frame.candata.data);
    const bool protocol = abort.result() == canopen_errors::RemoteProtocolError;
    cosdo() << (protocol ? logs::Info : logs::Warn) << "Received SDO Abort from node " << _node << " in SDO query "
            << addressText() << ": " << abort << std::endl;
    return abort.result();
}

canopen_errors CSdoCommon::awaitInitiateAnswer(CanObj& answer, bool (*accepted)(std::uint8_t command)) {
    for (;;) {
        const canopen_errors result = receive(answer, sdo::kAnswerTimeout + _timeout);
        if (result != canopen_errors::Done) {
            cosdo() << logs::Info << "SDO Timeout " << _node << " " << addressText() << std::endl;
            return result;
        }
        const std::uint8_t command = answer.candata.data[0];
        const bool sameObject = sdo::indexOf(answer) == static_cast<std::uint32_t>(_index) &&
                                sdo::subIndexOf(answer) == static_cast<std::uint32_t>(_subIndex);
        if (accepted(command) && sameObject) return canopen_errors::Done;
        if (sdo::is(command, sdo::ServerCommand::Abort)) return receivedAbort(answer);
        cosdo() << logs::Info << "Unknown SDO confurm: " << sdo::FrameText{answer} << std::endl;
    }
}

canopen_errors CSdoCommon::exchangeSegment(const sdo::Bytes& request, CanObj& answer, sdo::ServerCommand expected,
                                           std::uint32_t toggle, const char* confirmText) {
    if (const canopen_errors sent = publish(request); sent != canopen_errors::Done) return sent;
    touch();
    if (const canopen_errors result = receive(answer, sdo::kAnswerTimeout); result != canopen_errors::Done) {
        cosdo() << logs::Info << "SDO Timeout " << _node << " " << addressText() << std::endl;
        return result == canopen_errors::Timeout ? canopen_errors::ProtocolError : result;
    }
    const std::uint8_t command = answer.candata.data[0];
    if (!sdo::is(command, expected)) {
        if (sdo::is(command, sdo::ServerCommand::Abort)) return receivedAbort(answer);
        cosdo() << logs::Warn << "Unknown SDO confurm: " << sdo::FrameText{answer} << std::endl;
        publishAbort(SdoAbort::UnknownCommand);
        return canopen_errors::ProtocolError;
    }
    cosdo() << logs::Trace << confirmText << addressText() << std::endl;
    if (((command >> 4) & 0x01u) != toggle) {
        cosdo() << logs::Info << "SDO toggle bit not alternated " << _node << " " << addressText() << std::endl;
        publishAbort(SdoAbort::ToggleNotAlternated);
        return canopen_errors::ProtocolError;
    }
    return canopen_errors::Done;
}

}  // namespace canopen
