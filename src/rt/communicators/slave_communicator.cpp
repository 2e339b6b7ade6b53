/*
 * Carries the slave's side of the exchange: a link's task decodes a message into `_received`, the
 * communicator's task takes it, applies it to the traction device and the command slots, and only
 * then marks the channels to reply on. The reply is built later, in `getMsgToSend`, from the slots
 * as they stand then. After the loss supervision the task also decides whether a silent or
 * unanswering master calls for a traction release; `_released` and `_heardSinceRelease` carry that
 * decision from step to step.
 */
#include "rt/communicators/slave_communicator.h"

#include <algorithm>
#include <fmt/format.h>

#include "facades/condevs.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/number_text.h"
#include "kernel/util/runtime_check.h"
#include "rt/commands/remote_extrim_braking.h"
#include "rt/connection/connection.h"
#include "rt/messages/train_make_up.h"
#include "rt/remote_control/cmd_delay.h"
#include "sensors/sensors.h"

namespace rt {

namespace {

void checkReceiveSlots(int count) {
    if (count > CRTSlaveCommunicator::kMasterToSlaveCommands)
        util::runtimeCheckFailed("rcmds<=MASTER_TO_SLAVE_COMMANDS_CNT", __FILE__, __LINE__,
                                 "rcmds<=MASTER_TO_SLAVE_COMMANDS_CNT failed");
}

}  // namespace

CRTSlaveCommunicator& CRTSlaveCommunicator::instance() {
    static CRTSlaveCommunicator communicator;
    return communicator;
}

CRTSlaveCommunicator::CRTSlaveCommunicator() : CRTTrainCommunicator("RTController") {}

int CRTSlaveCommunicator::recvCommandCount() {
    return CRTConnection::instance().protocolVersion() >= kSecondGeneration ? kMasterToSlaveCommands : 1;
}

CRTMasterState CRTSlaveCommunicator::partnerState() {
    os::Lock lock(_partnerLock);
    return _partner;
}

void CRTSlaveCommunicator::addMasterStateListener(IMasterStateListener& listener) {
    _masterStateListeners.add(&listener);
}

void CRTSlaveCommunicator::reset(const SRTPartner& partner) {
    CRTCommandChannel::reset(partner);
    // Drops a message that still waits, so that it is not processed after the reset. One already
    // taken runs on to its `finish`, as the clear leaves the processing mark alone.
    _received.clear();
}

void CRTSlaveCommunicator::applyNetAddress() {
    applyAddress(CTrainRT::slave().ownAddress(), false);
}

int CRTSlaveCommunicator::linkHealth() {
    return os::timeSince(_lastReceiveCh1) < kFresherChannelGrace ? kHalfHealth : kNoHealth;
}

int CRTSlaveCommunicator::neededLinkHealth() {
    // A standing slave needs no link, which also mutes the loss sounds of the base class, since
    // those ask for a need above zero.
    return sensors::dps::v() != 0.0 ? kMovingNeed : kNoHealth;
}

bool CRTSlaveCommunicator::isLossLightGreen() {
    return partnerState().light == sensors::alsn::Green;
}

namespace {

void logRelease(const char* what, double seconds) {
    logs::get(logs::Rt) << logs::Warn << fmt::format("{} for {:.1f} s: traction released", what, seconds) << std::endl;
}

}  // namespace

double CRTSlaveCommunicator::_unansweredLimit() {
    return 2.0 * tractionLossTime();
}

bool CRTSlaveCommunicator::isUnanswered() {
    return unansweredFor() > _unansweredLimit();
}

// `_released` opens an episode, which closes only when a message has been processed since, one of
// the channels is fresh again and the unanswered time is back within its limit. The flag starts
// out true, so nothing is released before the master is first heard.
void CRTSlaveCommunicator::afterSupervision(double t1) {
    const double silence = silenceOnBoth(t1);
    const double unanswered = unansweredFor();
    const bool unheard = silence > tractionLossTime();
    const bool unansweredLong = unanswered > _unansweredLimit();
    if (_released) {
        // An unheard master answers nothing either: the episode ends once it is heard and answers again.
        if (_heardSinceRelease && !unheard && !unansweredLong) _released = false;
        return;
    }
    // `releaseTraction` is called only when a cause is present. If it returns false the episode
    // stays unopened and the next step tries again.
    if (!(unheard || unansweredLong) || !CRTCmdDelay::instance().releaseTraction()) return;
    _released = true;
    _heardSinceRelease = false;
    ++_releases;
    if (unheard) {
        logRelease("master unheard", silence);
        return;
    }
    ++_unansweredReleases;
    logRelease("slave unanswered by the master", unanswered);
}

void CRTSlaveCommunicator::storeMsgReceived(const std::vector<std::uint8_t>& bytes, int channel) {
    CRTMasterState record;
    std::vector<std::uint8_t> body(bytes.begin(), bytes.begin() + kMessageBodySize);
    util::bitstream stream{body.data(), static_cast<std::uint32_t>(body.size()), 0};
    record.read(stream, CRTConnection::instance().protocolVersion());
    // A message with an invalid channel is stored and processed all the same, but marks no channel
    // for a reply.
    if (!_received.store(record, channel))
        logs::get(logs::Rt) << logs::Warn << "CRTSlaveCommunicator::storeMsgReceived: invalid channel id" << std::endl;
    logs::get(logs::Rt) << logs::Trace << "[rec]" << record << std::endl;
}

void CRTSlaveCommunicator::onObsoleteMsg(const std::vector<std::uint8_t>&) {
    if (_received.noteObsoleteSecondary()) channelLink(2).markReplyReady();
}

void CRTSlaveCommunicator::processReceived() {
    auto& connection = CRTConnection::instance();
    os::ReadLock sync(connection.syncLock());
    // From here to `finish` the slot counts as processing. The return for an empty slot comes
    // before that mark is set, so it needs no `finish`.
    const auto taken = _received.take();
    if (!taken) return;
    const CRTMasterState& record = taken->record;
    const int channel = taken->channel;
    _heardSinceRelease = true;
    {
        // The lock covers only the copy: the listeners run after it is released, so one of them
        // may call `partnerState` and gets this message's state.
        os::Lock lock(_partnerLock);
        _partner = record;
    }
    _masterStateListeners.notify([&record](IMasterStateListener& listener) { listener.onMasterState(record); });
    logs::get(logs::Rt) << logs::All << "[rec.process]" << record << std::endl;
    checkRemoteExtrimBraking(record.main);

    // The master's flag trac: its traction device is not active. The own one follows.
    const bool ownActive = condevs::traction::isActive();
    if (!record.main.trac && !ownActive)
        condevs::traction::activate();
    else if (record.main.trac && ownActive)
        condevs::traction::deactivate();

    // `_remoteVodadurar` still holds the flag of the previous message, as it is updated further
    // down, so this logs only on the change from set to clear: for a = 1, 1, 0, 0 it is the third
    // message that logs.
    if (!record.main.a && _remoteVodadurar.test())
        logs::get(logs::Tract) << logs::Info << util::signedTimeToString(os::dayTime(), 0, false, true, true)
                               << " CRTSlaveCommunicator "
                               << " remoteVodadurar.waitCond() "
                               << " tractor::operate(tractor::sbros) " << std::endl;

    const int slots = recvCommandCount();
    checkReceiveSlots(slots);
    for (int i = 0; i < slots; ++i) {
        const auto at = static_cast<std::size_t>(i);
        receiveCommand(i, record.cmd[at], static_cast<int>(record.r[at]), channel);
    }
    onCommandAck(0, static_cast<int>(record.a));

    if (record.main.a)
        _remoteVodadurar.set();
    else
        _remoteVodadurar.reset();

    // Picks up an obsolete duplicate dropped on channel 2 since `take`: a message that came on
    // channel 1 alone is then answered on both channels.
    const bool lateSecondary = _received.finish();
    // The answer is built when the link sends it, so it already acknowledges the commands just accepted.
    if (taken->channel1) channelLink(1).markReplyReady();
    if (taken->channel2 || lateSecondary) channelLink(2).markReplyReady();
}

// The channel and the size limit play no part: the body has kMessageBodySize bytes in either case,
// zeroed first so that bits the record does not write go out as 0.
void CRTSlaveCommunicator::getMsgToSend(int, std::vector<std::uint8_t>& bytes, std::uint8_t) {
    std::vector<CmdId> cmds;
    std::vector<int> counters;
    retrieveSlots(sendCommandCount(), cmds, counters, logs::Rt);

    CRTSlaveState state;
    state.fill();
    state.cmd = cmds.front();
    state.r = static_cast<std::uint32_t>(counters.front());
    const int slots = recvCommandCount();
    checkReceiveSlots(slots);
    const std::vector<int> accepted = acceptedCounters();
    for (std::size_t i = 0; i < static_cast<std::size_t>(slots) && i < accepted.size(); ++i)
        state.a[i] = static_cast<std::uint32_t>(accepted[i]);
    logs::get(logs::Rt) << logs::Trace << "[send.fill]" << state << std::endl;

    bytes.assign(kMessageBodySize, 0);
    util::bitstream stream{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    state.write(stream, CRTConnection::instance().protocolVersion());
}

}  // namespace rt
