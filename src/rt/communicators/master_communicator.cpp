/*
 * Runs the master's side of distributed traction: it builds the messages to the slave, decodes and
 * processes the slave's answers, and tells the links how much health the situation needs. A link's
 * task leaves the newest answer in a pending slot, and the communicator's task takes it from
 * there. Sensor events, commands and the supervision step push four deadlines into the future, and
 * the needed health is read off these and the present state. For partners of the older protocol it
 * also queues a traction reset once the slave has been unheard too long. Separate locks guard the
 * pending answer, the partner's state and the deadlines.
 */
#include "rt/communicators/master_communicator.h"

#include <algorithm>
#include <fmt/format.h>

#include "facades/condevs.h"
#include "facades/controller.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/util/bitstream.h"
#include "rt/commands/remote_extrim_braking.h"
#include "rt/communicators/rt_units.h"
#include "rt/connection/connection.h"
#include "rt/messages/train_make_up.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/pneumatic/kkm_sensor.h"
#include "sensors/sensors.h"

namespace rt {

namespace {
constexpr double kNoLimitAhead = 200.0 / 3.6;  // m/s: the speed limit seen before the first step
}  // namespace

CRTMasterCommunicator& CRTMasterCommunicator::instance() {
    static CRTMasterCommunicator communicator;
    return communicator;
}

CRTMasterCommunicator::CRTMasterCommunicator()
    : CRTTrainCommunicator("RTController"),
      _lastVLim(kNoLimitAhead),
      _lastNextVLim(kNoLimitAhead),
      _lastNextVLimX(0.0) {
    // The sender is a member, so the registered pointer stays valid as long as the communicator
    // itself.
    addSender(&_lossRelease);
}

void CRTMasterCommunicator::registerOnce() {
    sensors::theKkmSensor().addListener(this);
    sensors::theMiscSensor().addListener(this);
    sensors::alsn::addListener(this);
}

// Both sides of the exchange use this count: getMsgToSend() fills that many slots, and
// processReceived() reads that many acknowledgements. A change must suit both.
int CRTMasterCommunicator::sendCommandCount() {
    return CRTConnection::instance().protocolVersion() >= kSecondGeneration ? 2 : 1;
}

CRTSlaveState CRTMasterCommunicator::partnerState() {
    // The record is copied out under the lock, so a caller gets the fields of one message and not
    // a mixture of two.
    os::Lock lock(_partnerLock);
    return _partner;
}

void CRTMasterCommunicator::reset(const SRTPartner& partner) {
    CRTCommandChannel::reset(partner);
    {
        os::Lock lock(_receiveLock);
        // An answer still waiting from before the reset must not be processed as one of the new
        // partner.
        _pendingFlag = false;
    }
    // For a while after the work mode begins a standing master still asks for a steady link.
    _extend(_standingUntilB, kWorkModeStanding);
    _extend(_standingUntilA, kShuntingOffStandingShort);
}

void CRTMasterCommunicator::applyNetAddress() {
    applyAddress(CTrainRT::master().ownAddress(), true);
}

void CRTMasterCommunicator::storeMsgReceived(const std::vector<std::uint8_t>& bytes, int channel) {
    CRTSlaveState record;
    // Needs at least kMessageBodySize bytes, which onMessageReceived() checks; a shorter vector
    // would be read past its end. Decoding goes into a local record, so the lock is held for the
    // copy alone.
    std::vector<std::uint8_t> body(bytes.begin(), bytes.begin() + kMessageBodySize);
    util::bitstream stream{body.data(), static_cast<std::uint32_t>(body.size()), 0};
    record.read(stream, CRTConnection::instance().protocolVersion());
    {
        os::Lock lock(_receiveLock);
        _pending = record;  // a later message overwrites one not yet processed
        _pendingFlag = true;
        _pendingChannel = channel;
    }
    logs::get(logs::Rt) << logs::Trace << "[rec]" << record << std::endl;
}

void CRTMasterCommunicator::processReceived() {
    auto& connection = CRTConnection::instance();
    os::ReadLock sync(connection.syncLock());
    CRTSlaveState record;
    int channel = 1;
    {
        os::Lock lock(_receiveLock);
        // The event can be set once more for a message already taken; without the flag the old
        // record would be processed twice.
        if (!_pendingFlag) return;
        record = _pending;
        _pendingFlag = false;
        channel = _pendingChannel;
    }
    {
        // Stored before the reactions below, so that code they reach through partnerState() sees
        // the new record.
        os::Lock lock(_partnerLock);
        _partner = record;
    }
    logs::get(logs::Rt) << logs::All << "[rec.process]" << record << std::endl;
    {
        // A fresh answer of the slave ends the long deadlines.
        os::Lock lock(_healthLock);
        // Minus infinity is a deadline long past. The other two are left to run out by themselves,
        // so a need they express outlasts the slave's answer.
        _standingUntilB = -kNever;
        _highUntilD = -kNever;
    }
    checkRemoteExtrimBraking(record.main);
    receiveCommand(0, record.cmd, static_cast<int>(record.r), channel);
    // The older protocol has one command slot, so just the first acknowledgement is looked at
    // there; the size of the array bounds the loop as well.
    const int slots = std::min(sendCommandCount(), static_cast<int>(record.a.size()));
    for (int i = 0; i < slots; ++i) onCommandAck(i, static_cast<int>(record.a[static_cast<std::size_t>(i)]));
    // A slave that drives and pulls keeps a standing master asking for a steady link.
    const bool slaveTractionOff = record.tb.tractn <= 0.0;
    // Runs after the deadlines were cleared and extends one that the clearing leaves alone, so the
    // order of the two does not cancel the effect.
    if (record.main.a && !slaveTractionOff) _extend(_standingUntilA, kAutoDriveStanding);
}

void CRTMasterCommunicator::getMsgToSend(int, std::vector<std::uint8_t>& bytes, std::uint8_t) {
    const int n = sendCommandCount();
    std::vector<CmdId> cmds;
    std::vector<int> counters;
    retrieveSlots(n, cmds, counters, logs::Rt);

    CRTMasterState state;
    state.fill();
    for (std::size_t i = 0; i < std::min<std::size_t>(cmds.size(), state.cmd.size()); ++i) {
        state.cmd[i] = cmds[i];
        state.r[i] = static_cast<std::uint32_t>(counters[i]);
    }
    const std::vector<int> accepted = acceptedCounters();
    // processReceived() takes the slave's commands into slot 0, so the first counter is the one to
    // return to the slave.
    if (!accepted.empty()) state.a = static_cast<std::uint32_t>(accepted.front());
    logs::get(logs::Rt) << logs::Trace << "[send.fill]" << state << std::endl;

    // Zeroed first, so that bits which the record does not write for this protocol version go out
    // as zero.
    bytes.assign(kMessageBodySize, 0);
    util::bitstream stream{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    state.write(stream, CRTConnection::instance().protocolVersion());
}

int CRTMasterCommunicator::linkHealth() {
    // After a loss, a first message on channel 1 gives half health at once, because its receive
    // time is fresh again; full health waits until afterSupervision() has revived the channel.
    if (_ch1Alive) return kFullHealth;
    return os::timeSince(_lastReceiveCh1) < kFresherChannelGrace ? kHalfHealth : kNoHealth;
}

int CRTMasterCommunicator::neededLinkHealth() {
    // Comes before the state of the connection, so the link test gets the highest health even in
    // shunting mode.
    if (isExtraChannelOn()) return kHighestHealth;
    const double now = os::time();
    const bool moving = sensors::dps::v() != 0.0;
    switch (CRTConnection::instance().syncroState()) {
        // _searchRef is moved on by _keepDeadlines(), which opens a new burst each time the search
        // interval has passed. Outside a burst just braking to a stop, movement or automatic
        // driving asks for a link.
        case CRTConnection::NoPartner:
            // While no partner is heard, a burst of the highest health once a minute.
            if (now - _searchRef <= kSearchBurst && !controller::isShuntingMode()) return kHighestHealth;
            if (controller::isShuntingMode()) return kNoHealth;
            if (controller::isExtrimBraking() || moving || controller::isAuto()) return kHighestHealth;
            return kNoHealth;
        case CRTConnection::Ready:
        case CRTConnection::AddressClash:
        case CRTConnection::Incompatible:
            return kHighestHealth;
        case CRTConnection::Working:
            return _workModeHealth(now);
        default:
            throw kernel::Error("Invalid RT syncro state");
    }
}

// The first rule that fits decides, and the rules descend from the highest need to none. A new
// rule must go above those that ask for less, or it would have no effect.
int CRTMasterCommunicator::_workModeHealth(double now) {
    if (controller::isShuntingMode()) return kNoHealth;
    if (isPneumoMasterBusy()) return kHighestHealth;
    const bool extrimBraking = controller::isExtrimBraking();
    // Once the slave reports its own emcy flag this no longer holds, and the need falls to the
    // high level by the rule for braking below.
    if (extrimBraking && !partnerState().main.emcy) return kHighestHealth;
    // With an older partner the function ends here, so the deadlines and the standing rules below
    // count from the second generation on.
    if (CRTConnection::instance().protocolVersion() < kSecondGeneration) return kHighHealth;
    if (hasFreshNewControlCommand() || isPneumoMasterWaitingForRelease() || extrimBraking) return kHighHealth;
    const bool moving = sensors::dps::v() != 0.0;
    if (moving && sensors::alsn::light() == sensors::alsn::RedYellow) return kHighHealth;
    double standingA, standingB, highC, highD;
    {
        // The four are copied together, so that the comparisons below use values of one moment and
        // the lock is not held during them.
        os::Lock lock(_healthLock);
        standingA = _standingUntilA;
        standingB = _standingUntilB;
        highC = _highUntilC;
        highD = _highUntilD;
    }
    if (highC > now || highD > now) return kHighHealth;
    // Recent change alone is not enough: the need lasts while something is still to be sent or
    // received, and at most kChangeHigh after the change.
    if (now - _syncChangeAt < kChangeHigh && (!links::sendmgr::allSent() || !links::recvmgr::isComplete()))
        return kHighHealth;
    if (now - _ustEditAt < kChangeHigh && links::isSetpointEditing()) return kHighHealth;
    if (moving) return kStandingHealth;
    if (standingA > now || standingB > now) return kStandingHealth;
    if (hasFreshControlCommand() || controller::isAuto()) return kStandingHealth;
    if (now - _nextVLimChangedAt < kChangeHigh) return kStandingHealth;
    return kNoHealth;
}

// Moves a deadline outwards and never back: with 10 s still to run, 3 s change nothing and 15 s
// make it 15. The several causes that share a deadline can therefore not shorten each other's
// time.
void CRTMasterCommunicator::_extend(double& deadline, double seconds) {
    os::Lock lock(_healthLock);
    deadline = std::max(deadline, os::time() + seconds);
}

void CRTMasterCommunicator::onBrakeCommandSent() {
    _extend(_highUntilC, kBrakeCommandHigh);
}

// Two deadlines are set on purpose: processReceived() ends the first with the slave's next answer,
// while the second runs its own time. The same pairing is used for the changes watched in
// _keepDeadlines().
void CRTMasterCommunicator::onCounterExhausted() {
    _extend(_highUntilD, kChangeHigh);
    _extend(_highUntilC, kChangeHighShort);
}

void CRTMasterCommunicator::onShuntingModeOff() {
    _extend(_standingUntilB, kShuntingOffStanding);
    _extend(_standingUntilA, kShuntingOffStandingShort);
}

void CRTMasterCommunicator::onSensorEvent(int code) {
    switch (static_cast<sensors::SensorEvent>(code)) {
        case sensors::SensorEvent::CabSignalChanged:
            _extend(_highUntilD, kChangeHigh);
            _extend(_highUntilC, kChangeHighShort);
            break;
        case sensors::SensorEvent::BrakesActuated:
        case sensors::SensorEvent::BrakeValveMoved:
            _extend(_highUntilC, kBrakeCommandHigh);
            break;
        default:
            break;
    }
}

// Messages are counted just while channel 1 is held to be dead, so the count starts from zero at
// each loss.
void CRTMasterCommunicator::onChannel1Message() {
    if (!_ch1Alive)
        ++_ch1MsgCount;
    else
        _notRestoredLatch = false;
}

bool CRTMasterCommunicator::isLossLightGreen() {
    return sensors::alsn::light() == sensors::alsn::Green;
}

void CRTMasterCommunicator::afterSupervision(double t1) {
    // Channel 1 counts as alive again after two steps that saw a message on it.
    constexpr int kMessagesToRevive = 2;
    if (_ch1Alive) {
        // `t1` is the silence on channel 1. One step at or beyond the grace time ends the
        // channel's life, while the revival needs the counted messages, which keeps a single stray
        // message from restoring it.
        _ch1Alive = t1 < kFresherChannelGrace;
    } else if (_ch1MsgCount >= kMessagesToRevive) {
        _ch1Alive = true;
        _ch1MsgCount = 0;
    }
    _keepDeadlines();
    _releaseAnUnheardSlave(t1);
}

void CRTMasterCommunicator::_releaseAnUnheardSlave(double t1) {
    if (_lossEpisode) {
        // The episode ends with the first message of the slave after it began.
        if (std::max(_lastReceiveCh1.load(), _lastReceiveCh2.load()) <= _lossEpisodeSince) return;
        _lossEpisode = false;
        _lossRelease.disarm();
    }
    auto& connection = CRTConnection::instance();
    const double silence = silenceOnBoth(t1);
    // The reset is for work mode and the older protocol only; a silence exactly equal to the limit
    // does not yet count as a loss.
    if (silence <= tractionLossTime() || !connection.isWorkMode() || connection.protocolVersion() >= kSecondGeneration)
        return;
    _lossEpisode = true;
    _lossEpisodeSince = os::time();
    _lossRelease.arm();
    logs::get(logs::Rt) << logs::Warn << fmt::format("slave unheard for {:.1f} s: traction reset queued", silence)
                        << std::endl;
}

const CRTMsgSource* CRTMasterCommunicator::lastValueSender() const {
    return CRTConnection::instance().protocolVersion() < kSecondGeneration ? &_lossRelease : nullptr;
}

void CRTMasterCommunicator::LossRelease::arm() {
    // Cleared before the reset becomes due: with it still set, checkCurrentCommand() would cancel
    // the reset once it held the slot.
    _over = false;
    _due = true;
}

void CRTMasterCommunicator::LossRelease::disarm() {
    // First no further reset is offered, then `_over` makes checkCurrentCommand() withdraw one
    // that already holds the slot.
    _due = false;
    _over = true;
}

bool CRTMasterCommunicator::LossRelease::getMsgToSend(SRTMsgToSend& msg) {
    // From version 8 the slave releases on its own; a reset still due from an older partner is not sent.
    if (!_due || CRTConnection::instance().protocolVersion() >= kSecondGeneration) return false;
    // Above the traction commands and, once their young holding is over, the synchronised values; below the brake
    // commands, which the slave, still hearing its master, must get: the reset holds the slot against all but those.
    msg = {makeCmdId(Cmd::TractionReset, 0, 0, 0), kPriority, kPriority};
    return true;
}

void CRTMasterCommunicator::LossRelease::onCommandDropped(const CmdId&) {
    // A brake command took the slot: the reset takes it back once that is gone, while the slave stays unheard.
    if (!_over) _due = true;
}

void CRTMasterCommunicator::LossRelease::logSent(const CmdId&) {
    _due = false;
    ++_sent;
}

CRTMsgSource::Check CRTMasterCommunicator::LossRelease::checkCurrentCommand(CmdId&, int&) {
    // Heard again, the slave acknowledges it or never got it: either way the slot goes back to the other commands.
    return _over ? Check::Cancel : Check::Keep;
}

void CRTMasterCommunicator::_keepDeadlines() {
    const double now = os::time();
    // Restarts the one-minute search rhythm, and only while no partner is heard;
    // neededLinkHealth() measures its burst from this time.
    if (CRTConnection::instance().syncroState() == CRTConnection::NoPartner && now - _searchRef > kSearchInterval)
        _searchRef = now;

    const bool autoDrive = controller::isAuto();
    // Acts on the switching-on alone. While automatic driving lasts, _workModeHealth() asks for
    // the standing level by itself.
    if (autoDrive && !_wasAuto) _extend(_standingUntilA, kAutoDriveStanding);
    _wasAuto = autoDrive;

    // Repeated in each step while traction is not free, so both deadlines count from the last such
    // step and not from the first.
    if (!condevs::traction::isFree()) {
        _extend(_standingUntilB, kTractionStanding);
        _extend(_standingUntilA, kShortStanding);
    }

    const condevs::IPneumoBrk::State pneumo = condevs::pneumoBdu::stateEX();
    if (pneumo.state != _lastPneumoState.state) {
        _extend(_standingUntilB, kChangeHigh);
        _extend(_standingUntilA, kShortStanding);
    }
    _lastPneumoState = pneumo;

    const double vlim = ownVLimHere();
    // The starting value is 200 km/h (about 55.6 m/s), so any other limit found in the first step
    // counts as a change.
    if (vlim != _lastVLim) {
        _extend(_highUntilD, kChangeHigh);
        _extend(_highUntilC, kChangeHighShort);
        _lastVLim = vlim;
    }

    double next = 0.0, nextX = 0.0;
    links::getNextVLim(next, nextX);
    if (next != _lastNextVLim || nextX != _lastNextVLimX) {
        // Just the time is noted, with no deadline: a change of the limit ahead asks for the
        // standing level, unlike a change of the limit here, which asks for the high one.
        _nextVLimChangedAt = now;
        _lastNextVLim = next;
        _lastNextVLimX = nextX;
    }

    const bool tractionOff = !condevs::traction::isActive();
    // Switching traction on and switching it off both count as a change.
    if (tractionOff != _tractionOff) {
        _extend(_highUntilD, kChangeHigh);
        _extend(_highUntilC, kChangeHighShort);
        _tractionOff = tractionOff;
    }
}

}  // namespace rt

namespace rt {
// Goes to the master's instance whichever communicator is current, and creates it if it does not
// exist yet.
void onShuntingModeOff() {
    CRTMasterCommunicator::instance().onShuntingModeOff();
}
void onSyncParamChanged() {
    CRTMasterCommunicator::instance().onSyncParamChanged();
}
}  // namespace rt
