/*
 * Runs the task that exchanges cyclic state messages with the partner train and tells the links
 * how much exchange is wanted. An incoming message is decoded and stored by storeMsgReceived; the
 * loop in code() later takes it, publishes it as the partner's state, hands its command and
 * acknowledgement to the command channel and then releases the replies, which getMsgToSend fills.
 * The same loop watches for a lost connection and restarts the search window that neededLinkHealth
 * reads. On the train that does not lead, a processed message may also refresh the emulated cab
 * signal.
 */
#include "virtrt/coupling/virtual_communicator.h"

#include <algorithm>
#include <cmath>

#include "controller/functions.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/system.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "rt/connection/connection.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"
#include "virtrt/coupling/coupling.h"

namespace virtrt {

namespace {

logs::CLogStream& log() {
    return logs::get(logs::Virtrt);
}

bool isSulr(CRTLink& link) {
    return links::linkId(&link) == static_cast<int>(links::LinkId::Sulr);
}

/// The light one block further from the train ahead: red, red-yellow, yellow, green.
sensors::alsn::Light nextBlockLight(sensors::alsn::Light light) {
    // Green and the codes not listed come back unchanged, so starting from red three steps reach
    // green, where the loop in emulateAlsn ends.
    switch (light) {
        case sensors::alsn::Red:
            return sensors::alsn::RedYellow;
        case sensors::alsn::RedYellow:
            return sensors::alsn::Yellow;
        case sensors::alsn::Yellow:
            return sensors::alsn::Green;
        default:
            return light;
    }
}

}  // namespace

CVirtualRtCommunicator& CVirtualRtCommunicator::instance() {
    static CVirtualRtCommunicator communicator;
    return communicator;
}

CVirtualRtCommunicator::CVirtualRtCommunicator() : LoopProcess(0, "VirtRTComm", kStackSize) {}

void CVirtualRtCommunicator::start() {
    // The flag outlives shutdown(), so a later start() does not add the object to the connection a
    // second time.
    if (!_registered) {
        rt::CRTConnection::instance().addSyncObject(this);
        _registered = true;
    }
    if (!isRunning()) LoopProcess::start();
}

void CVirtualRtCommunicator::shutdown() {
    if (!isRunning()) return;
    // The request has to precede the event. The other way round the loop could wake, find no
    // request, reset the event and sit out another full wait before it ends.
    stop();
    _msgEvent.set();
    join(-1.0);
}

bool CVirtualRtCommunicator::_leads() {
    return netAddress().kind == rt::kMasterKind;
}

void CVirtualRtCommunicator::setNetAddress(const rt::NetAddress& address) {
    log() << logs::Info << "Virtual RT net address " << address << std::endl;
    {
        // The lock is released before applyNetAddress(), which takes it again through
        // netAddress().
        os::Lock lock(_addressLock);
        _address = address;
    }
    applyNetAddress();
}

rt::NetAddress CVirtualRtCommunicator::netAddress() {
    os::Lock lock(_addressLock);
    return _address;
}

// Returns a copy, as processReceived() may replace the record at any moment.
CVirtualRtState CVirtualRtCommunicator::partnerState() {
    os::Lock lock(_partnerLock);
    return _partner;
}

void CVirtualRtCommunicator::reset(const rt::SRTPartner& partner) {
    CRTCommandChannel::reset(partner);
    // States stored but not yet processed are dropped too, so they are not taken for messages of
    // the new partner.
    _received.clear();
}

void CVirtualRtCommunicator::applyNetAddress() {
    const rt::NetAddress address = netAddress();
    applyAddress(address, address.kind == rt::kMasterKind);
}

int CVirtualRtCommunicator::linkHealth() {
    return os::timeSince(_lastReceiveCh1) < kHealthyAfterMessage ? kFullHealth : kNoHealth;
}

int CVirtualRtCommunicator::neededLinkHealth() {
    if (isExtraChannelOn()) return kFullDemand;
    const bool moving = sensors::dps::v() != 0.0;
    // The train that does not lead goes by its own movement alone; the connection state matters
    // just for the leading one. Any speed other than exactly zero counts as moving, backwards too.
    if (!_leads()) return moving ? kMovingDemand : kNoDemand;
    switch (rt::CRTConnection::instance().syncroState()) {
        // A leading train standing under manual control outside shunting asks for full exchange
        // during kSearchBurst, then for none until code() opens the next window. Braking, movement
        // or automatic control keep the demand full between bursts, while shunting silences both.
        case rt::CRTConnection::NoPartner:
            // While no partner is known, a burst of fast exchange at the start of every search window.
            if (os::timeSince(_searchStart) <= kSearchBurst && !controller::isShuntingMode()) return kFullDemand;
            if (controller::isShuntingMode()) return kNoDemand;
            if (controller::isExtrimBraking() || moving || controller::isAuto()) return kFullDemand;
            return kNoDemand;
        case rt::CRTConnection::Ready:
        case rt::CRTConnection::AddressClash:
        case rt::CRTConnection::Incompatible:
            return kFullDemand;
        case rt::CRTConnection::Working:
            if (controller::isShuntingMode()) return kNoDemand;
            return moving ? kMovingDemand : kNoDemand;
        default:
            // A state added to the connection needs its own case above, or it ends here.
            throw kernel::Error("Invalid RT syncro state");
    }
}

int CVirtualRtCommunicator::exchangeRate() {
    if (isExtraChannelOn()) return 100;
    // The nearer of the two neighbours sets the rate. The bounds are strict: a gap of exactly
    // kNearGap already gets 70.
    const double gap = std::min(forwardTrainLastKnownDist(), backwordTrainLastKnownDist());
    if (gap < kNearGap) return 100;
    if (gap < kMiddleGap) return 70;
    if (gap < kFarGap) return 50;
    return 10;
}

void CVirtualRtCommunicator::getMsgToSend(int channel, std::vector<std::uint8_t>& bytes, std::uint8_t) {
    std::vector<rt::CmdId> cmds;
    std::vector<int> counters;
    retrieveSlots(sendCommandCount(), cmds, counters, logs::Virtrt);

    CVirtualRtState state;
    // Filled first, so that the command and counters set below stand whatever fill() puts there.
    state.fill();
    // The message has a single command slot, so the first entry is used, and retrieveSlots must
    // deliver at least one.
    state.cmd = cmds.front();
    state.reqCounter = counters.front();
    const std::vector<int> accepted = acceptedCounters();
    state.ackCounter = accepted.empty() ? 0 : accepted.front();
    log() << logs::Trace << "[send.fill]" << state << std::endl;
    state.write(bytes, isSulr(channelLink(channel)));
}

void CVirtualRtCommunicator::storeMsgReceived(const std::vector<std::uint8_t>& bytes, int channel) {
    // Time and own position are taken before decoding, so its duration does not shift them, and
    // written to the record after read(), which therefore cannot overwrite them.
    const double now = os::time();
    const double ownX = sensors::dps::x();
    CVirtualRtState record;
    record.read(bytes);
    record.rxTime = now;
    record.ownXAtRx = ownX;

    if (!_received.store(record, channel))
        log() << logs::Warn << "CVirtualRtCommunicator::storeMsgReceived: invalid channel id" << std::endl;
    log() << logs::Trace << "[rec]" << record << std::endl;
}

void CVirtualRtCommunicator::onObsoleteMsg(const std::vector<std::uint8_t>&) {
    // The bytes are not looked at; what counts is that a copy came on the second channel. Its
    // reply is released here or, through lateSecondary, at the end of processReceived().
    if (_received.noteObsoleteSecondary()) channelLink(2).markReplyReady();
}

void CVirtualRtCommunicator::processReceived() {
    auto& connection = rt::CRTConnection::instance();
    // Held for reading to the end of the method, so the connection's state cannot be changed under
    // its write lock halfway through a message.
    os::ReadLock sync(connection.syncLock());
    // The callback publishes the record under the partner lock, so partnerState() already shows it
    // when the command that came with it is carried out.
    const auto taken = _received.take([this](const CVirtualRtState& record) {
        os::Lock partner(_partnerLock);
        _partner = record;
    });
    if (!taken) return;
    const CVirtualRtState& record = taken->record;
    log() << logs::All << "[rec.process]" << record << std::endl;
    receiveCommand(0, record.cmd, record.reqCounter, taken->channel);
    onCommandAck(0, record.ackCounter);

    // Replies are released after the command and acknowledgement have been handled, so the answer
    // can already acknowledge this command and carry the next one.
    const bool lateSecondary = _received.finish();
    if (taken->channel1) channelLink(1).markReplyReady();
    if (taken->channel2 || lateSecondary) channelLink(2).markReplyReady();
    if (!_leads() && sensors::alsn::isEmulation()) emulateAlsn();
}

void CVirtualRtCommunicator::code() {
    // A wait that times out runs the round as well, which keeps the connection check going when
    // nothing arrives.
    _msgEvent.waitFor(kStepWait);
    // Reset before the work, so an event set during the round wakes the next one instead of being
    // lost.
    _msgEvent.reset();
    if (isStopRequested()) return;
    // A communicator left behind by another choice of mode keeps quiet.
    if (rt::communicator() != this || !kernel::isStartComplete()) return;
    processReceived();
    initReceiveTimes();
    checkNoConnection();
    // Each restart gives neededLinkHealth() a new burst; with a partner known the window stays as
    // it is.
    if (rt::CRTConnection::instance().syncroState() == rt::CRTConnection::NoPartner &&
        os::timeSince(_searchStart) > kSearchWindow)
        _searchStart = os::time();
}

// Works out the light by counting signals from the rear of the train ahead back to the own train.
// With the rear at 10000 m, the own train at 7000 m and signals at 9500, 8000 and 6500 m, the
// first two turn red into red-yellow and then yellow; the third is already passed and ends the
// count at yellow.
void emulateAlsn() {
    if (!isAlsnByVirtrt()) return;
    double tail = forwardTrainX() - forwardTrainLen();
    // Also while nothing is known of the train ahead: its rear is then at plus infinity.
    if (!(tail <= storage::dataBaselength())) return;
    constexpr double kBehindTheRear = 1.0;  // m: a signal at the rear itself stands behind it
    const double own = sensors::dps::x();
    sensors::alsn::Light light = sensors::alsn::Red;
    while (light != sensors::alsn::Green) {
        const double signal = storage::svetofor::findNearestBackword(tail - kBehindTheRear);
        // No signal between the trains means a shared block, and the light stays red. A signal
        // exactly at the own position still counts.
        if (signal < own) break;
        light = nextBlockLight(light);
        // The next search starts a metre behind this signal, so it is not found and counted twice.
        tail = signal;
    }
    sensors::alsn::emuSetLight(light);
}

}  // namespace virtrt
