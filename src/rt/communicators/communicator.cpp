/*
 * Stands between the links of the two radio channels and the communicator that is current. A
 * received message is checked for length, work mode and channel, marks the receive times and
 * flags, and goes to the derived communicator's store before the event is set for its task.
 * Outgoing messages take the opposite way: the link is matched to its channel, and the derived
 * class builds the bytes. Changing a link needs a fixed order of deactivating, closing, storing,
 * opening and activating. The free functions at the end forward to the current communicator, or
 * give a neutral answer while none is set.
 */
#include "rt/communicators/communicator.h"

#include <atomic>
#include <iostream>

#include "controller/settings/controller_settings.h"
#include "facades/ui.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/serial/com_port.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/runtime_check.h"
#include "platform/thread.h"
#include "rt/communicators/rt_units.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"

namespace rt {

namespace {

constexpr std::uint8_t kRouteDatabaseBlock = 1;

// Not owned here. The release store and the acquire load let a task that reads the pointer see the
// communicator as it was built before it was set.
std::atomic<CRTCommunicator*> g_communicator{nullptr};

/// The mutex of a channel taken with a wait of at most 0.03 s, and given back at the end of the scope.
class TimedLock {
public:
    // The wait can run out, so held() must be asked before the guarded link is touched; the
    // destructor unlocks just what was really taken.
    explicit TimedLock(os::CMutex& mutex) : _mutex(mutex), _held(mutex.waitFor(CRTCommunicator::kChannelLockWait)) {}
    ~TimedLock() {
        if (_held) _mutex.unlock();
    }
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;
    bool held() const { return _held; }

private:
    os::CMutex& _mutex;
    bool _held;
};

bool isVebrLink(const CRTLink& link) {
    const int id = links::linkId(&link);
    return id == static_cast<int>(links::LinkId::Vebr) || id == static_cast<int>(links::LinkId::Cqpsk);
}

}  // namespace

CRTLink& emptyLink() {
    return links::linkById(static_cast<int>(links::LinkId::Empty));
}

CRTCommunicator* communicator() {
    return g_communicator.load(std::memory_order_acquire);
}

void setCommunicator(CRTCommunicator* current) {
    g_communicator.store(current, std::memory_order_release);
}

CRTCommunicator::CRTCommunicator() {
    for (Channel& channel : _channels) channel.link = &emptyLink();
}

void CRTCommunicator::onObsoleteMsg(const std::vector<std::uint8_t>&) {}

int CRTCommunicator::channelIndex(int channel) {
    if (channel == 1) return 0;
    if (channel == 2) return 1;
    throw kernel::Error("Invalid ERTChannel");
}

// The number is checked first because _channel() throws for anything but 1 and 2. The link
// returned is a snapshot: the lock is given back on return and the slot can change right after. To
// the caller a timeout looks the same as a channel without a link.
CRTLink& CRTCommunicator::channelLink(int channel) {
    if (channel != 1 && channel != 2) return emptyLink();
    Channel& slot = _channel(channel);
    TimedLock lock(slot.lock);
    if (!lock.held() || slot.link == nullptr) return emptyLink();
    return *slot.link;
}

bool CRTCommunicator::channelOfLink(int& channel, const CRTLink& link) {
    // The slots are read one after the other, each under its own lock, and `channel` is left as it
    // was when neither matches.
    for (const int candidate : {1, 2}) {
        if (&channelLink(candidate) == &link) {
            channel = candidate;
            return true;
        }
    }
    return false;
}

void CRTCommunicator::setChannelLink(CRTLink& requested, int channel) {
    auto& log = logs::get(logs::Rt);
    try {
        os::CComPort& port = channelPort(channel);
        // The old link stops using the port before it is closed.
        CRTLink& old = channelLink(channel);
        old.deactivate();
        port.close();

        CRTLink* link = &requested;
        // The slot still holds the old link here, so a link requested again for the channel it
        // already serves is found too and gives way to the empty link. The empty link is exempt
        // because it may serve both channels at once.
        if (int serving = 0; link != &emptyLink() && channelOfLink(serving, *link)) {
            link = &emptyLink();
            ui::message("Включение запрещено!"_cp, " Проверьте др.канал"_cp, 4, 1, 0, 0);
        }
        log << logs::Info << "[link.change.from] LINK:" << links::linkId(&old) << " CH:" << channel
            << " COM:" << port.port() << " RS:" << port.deviceType() << std::endl;

        Channel& slot = _channel(channel);
        // When the lock is not had in time, the slot keeps its old link and the change does not
        // take place.
        if (TimedLock lock(slot.lock); lock.held()) slot.link = link;

        // Read back from the slot instead of taken from `link`, so that the port settings and the
        // activation belong to the link the channel now reports, even if the store above was
        // skipped.
        CRTLink& now = channelLink(channel);
        const int portNumber = controller::rtChannelCom(channel);
        const int device = &now == &emptyLink() ? kEmptyLinkDevice : controller::rtChannelComType(channel);
        // A port that does not open is logged and no more: the link is activated all the same. At
        // the start, requireChannelPorts() decides whether the program may go on.
        if (!port.open(&now, portNumber, device, now.portSettings()))
            log << logs::Error << "[link.change.error] port not opened: CH:" << channel << " COM:" << portNumber
                << " RS:" << device << std::endl;
        now.activate();
        log << logs::Info << "[link.change.to] LINK:" << links::linkId(&now) << " CH:" << channel
            << " COM:" << port.port() << " RS:" << port.deviceType() << std::endl;
    } catch (...) {
        // Must come first in the handler, since catch (...) would otherwise swallow a cancellation
        // of the thread along with the ordinary failures.
        platform::rethrowIfCancelled();
        std::cout << "[link.change.error] unhandled exception" << std::endl;
    }
}

void CRTCommunicator::getMsgToSendForLink(const CRTLink& link, std::vector<std::uint8_t>& bytes, std::uint8_t maxData) {
    // `bytes` is left as it was when the link serves no channel, so a caller should pass it in
    // empty.
    if (int channel = 0; channelOfLink(channel, link)) getMsgToSend(channel, bytes, maxData);
}

void CRTCommunicator::onMessageReceived(CRTLink& link, const std::vector<std::uint8_t>& bytes) {
    // A short body would not decode: it must not count as a message heard either.
    if (bytes.size() < kMessageBodySize) return;
    auto& connection = CRTConnection::instance();
    // Held until the function returns, so that a writer of syncLock cannot come between the
    // work-mode check and the store of the message.
    os::ReadLock sync(connection.syncLock());
    if (!connection.isWorkMode()) return;
    int channel = 0;
    if (!channelOfLink(channel, link)) return;

    const double now = os::time();
    if (channel == 1) {
        // The times and the flag are set before the test for obsolete messages: a message of
        // channel 2 that is dropped below still proves that the partner is heard.
        _lastReceiveCh1 = now;
        setLastReceiveTime(now);
        _channelFlags.fetch_or(kChannel1Bit);
    } else {
        _lastReceiveCh2 = now;
        setLastReceiveTime(now);
        _channelFlags.fetch_or(kChannel2Bit);
        // The faster primary channel brought a message within its own period: this one carries nothing newer.
        CRTLink& primary = channelLink(1);
        const double primaryPeriod = primary.params().period;
        // With a primary period of 1 s and its last data at 10.0 s, a message of a slower
        // secondary link is dropped when its data came at 10.4 s (10.4 < 11.0) and kept at 11.2 s.
        // With equal periods nothing is dropped.
        if (primaryPeriod < link.params().period &&
            link.lastDataReceiveTime() < primary.lastDataReceiveTime() + primaryPeriod) {
            logs::get(logs::Rt) << logs::Debug << "[on.msg.update] Secondary channel message REJECTED (obsolete)"
                                << std::endl;
            onObsoleteMsg(bytes);
            return;
        }
    }
    // Stored before the event is set, so that the task it wakes finds the message already there.
    storeMsgReceived(bytes, channel);
    _msgEvent.set();
}

void CRTCommunicator::onDataBlock(CRTLink&, std::uint8_t kind, const std::uint8_t* data, std::uint32_t size) {
    if (kind == kRouteDatabaseBlock) onRouteDatabaseBlock(data, size);
}

double CRTCommunicator::lastReceiveTime() {
    os::Lock lock(_receiveTimeLock);
    return _lastReceive;
}

void CRTCommunicator::setLastReceiveTime(double time) {
    os::Lock lock(_receiveTimeLock);
    _lastReceive = time;
}

void CRTCommunicator::initReceiveTimes() {
    const double now = os::time();
    for (auto* time : {&_lastReceiveCh1, &_lastReceiveCh2}) {
        // Set anew for each channel, because a failed exchange writes the present value into it.
        // The exchange leaves alone a time that a link's task has stored in the meantime.
        // `_lastReceive` is not touched, so isConnected() stays false until a real message comes.
        double never = kNever;
        time->compare_exchange_strong(never, now);
    }
}

void CRTCommunicator::checkNoConnection() {
    const double silence = os::timeSince(_lastReceiveCh1);
    if (silence <= kNoConnectionReport) {
        _noConnectionLoggedAt = 0.0;
        return;
    }
    // The mark holds the silence at the last report: after a report at 15.4 s the next one comes
    // once the silence exceeds 30.7 s. A message on channel 1 sets the mark back to zero above.
    if (silence - _noConnectionLoggedAt <= kNoConnectionReport) return;
    logs::get(logs::Vebr) << logs::Debug << "No connection" << std::endl;
    _noConnectionLoggedAt = silence;
    if (!controller::isVerbAutoreset()) return;
    CRTLink* primary;
    {
        // Just the pointer is read under the lock; the modem is reset after it is given back, so
        // that the links' tasks do not wait for the reset.
        Channel& slot = _channel(1);
        os::Lock lock(slot.lock);
        primary = slot.link;
    }
    if (primary != nullptr && isVebrLink(*primary)) primary->resetModem();
}

void CRTCommunicator::sendAsSoonAsPossible() {
    logs::get(logs::Rt) << logs::Debug << "[link] Sending message as soon as possible" << std::endl;
    channelLink(1).requestUrgentSend();
    channelLink(2).requestUrgentSend();
}

void CRTCommunicator::setExtraChannel() {
    // The time goes in before the flag: a reader that saw the flag first could measure against an
    // old time and take the switch for expired.
    _extraChannelSince = os::time();
    _extraChannel = true;
}

void CRTCommunicator::clearExtraChannel() {
    _extraChannel = false;
}

bool CRTCommunicator::isExtraChannelOn() {
    // Expiry does not clear the flag, it merely makes the switch read as off; setting it again
    // starts a new 300 s.
    return _extraChannel && os::timeSince(_extraChannelSince) < kExtraChannelLifetime;
}

void CRTCommunicator::retrieveSlots(int count, std::vector<CmdId>& cmds, std::vector<int>& counters, int logCategory) {
    retrieveCommandsToSend(cmds, counters);
    if (cmds.size() != counters.size())
        util::runtimeCheckFailed("cmds.size() == req_counters.size()", __FILE__, __LINE__,
                                 "cmds.size() == req_counters.size() failed");
    auto& log = logs::get(logCategory);
    if (log.isEnabled(logs::All)) {
        log << logs::All << "[send.get]";
        for (std::size_t i = 0; i < cmds.size(); ++i)
            log << (i == 0 ? "" : ", ") << cmds[i] << "(r:" << counters[i] << ")";
        log << std::endl;
    }
    const auto n = static_cast<std::size_t>(count);
    // The callers index by slot and rely on exactly `count` entries. For a count of 2, a single
    // command gets kNoCommand with counter 0 beside it, and of three commands the last is cut off.
    if (cmds.size() != n || counters.size() != n) {
        log << logs::Warn << "Invalid command count " << cmds.size() << " and " << counters.size() << " instead of "
            << n << std::endl;
        cmds.resize(n, kNoCommand);
        counters.resize(n, 0);
    }
}

void CRTCommunicator::applyAddress(const NetAddress& address, bool master) {
    constexpr std::uint32_t kKslNodes = 2;
    constexpr std::uint8_t kKslFrequencyBits = 3;  // the address's low two bits choose the frequency
    const CRTLink::NetAddressRecord record{address, static_cast<std::uint8_t>(master ? 1 : 0)};
    for (const auto id : {links::LinkId::Sulr, links::LinkId::Vebr, links::LinkId::Cqpsk, links::LinkId::NullModem1,
                          links::LinkId::NullModem2})
        links::linkById(static_cast<int>(id)).setNetAddress(record);
    // The queues are emptied before the set-up starts, and the values must be given between
    // enterSetup() and applySetup(). Address 6, for example, gives frequency 6 & 3 = 2.
    ksl::clearQueues();
    ksl::enterSetup();
    ksl::setAddress({address.address, address.kind, record.master});
    ksl::setNodesCount(kKslNodes);
    ksl::setFrequency(static_cast<std::uint8_t>(address.address & kKslFrequencyBits));
    ksl::applySetup();
    // Comes last, so that the new search begins with the links and the modem already on the new
    // address.
    CRTConnection::instance().onNetAddressChanged();
    std::cout << "OK" << std::endl;
}

std::vector<int> CRTCommunicator::acceptedCounters() {
    std::vector<int> sent, acked, received;
    getCommandCounters(sent, acked, received);
    return received;
}

// The links' traffic and the queries of the rest of the system, on the current communicator. Without one no link
// serves a channel: nothing goes out, nothing is stored, no exchange is demanded and no partner is heard.

bool channelOfLink(const CRTLink& link, int& channel) {
    CRTCommunicator* current = communicator();
    return current != nullptr && current->channelOfLink(channel, link);
}

void requireChannelPorts() {
    for (const int channel : {1, 2})
        if (const std::string refusal = channelPort(channel).refusal(); !refusal.empty()) throw kernel::Error(refusal);
}

// The two ports are created on the first call and live as long as the program, whatever links come
// and go on them. Any number other than 1 gives the second port.
os::CComPort& channelPort(int channel) {
    static os::CComPort primary(2, os::SerialDevice);
    static os::CComPort secondary(1, os::SerialDevice);
    return channel == 1 ? primary : secondary;
}

void getMsgToSend(CRTLink& link, std::vector<std::uint8_t>& out, std::uint8_t maxData) {
    if (CRTCommunicator* current = communicator()) current->getMsgToSendForLink(link, out, maxData);
}

void processReceivedMsg(CRTLink& link, std::vector<std::uint8_t> bytes) {
    if (CRTCommunicator* current = communicator()) current->onMessageReceived(link, bytes);
}

void onDataBlock(CRTLink& link, std::uint8_t kind, const std::uint8_t* data, std::uint32_t size) {
    if (CRTCommunicator* current = communicator()) current->onDataBlock(link, kind, data, size);
}

bool isLinkHealthLow() {
    CRTCommunicator* current = communicator();
    // Equal values are not low: a health of 50 is low against a need of 75, but not against 50.
    return current != nullptr && current->linkHealth() < current->neededLinkHealth();
}

bool isLinkHealthNotNeeded() {
    CRTCommunicator* current = communicator();
    return current == nullptr || current->neededLinkHealth() <= 0;
}

int exchangeRate() {
    CRTCommunicator* current = communicator();
    return current == nullptr ? 0 : current->exchangeRate();
}

bool isConnected() {
    constexpr double kHeardWithin = 15.0;  // s
    CRTCommunicator* current = communicator();
    if (current == nullptr) return false;
    const double last = current->lastReceiveTime();
    // Plus infinity means that nothing was heard yet and is tested for itself, so that it does not
    // enter the time comparison.
    return last != std::numeric_limits<double>::infinity() && os::timeSince(last) < kHeardWithin;
}

void sendUrgent() {
    // Nothing is hurried on a side that is not the master, even with a communicator set.
    if (CRTCommunicator* current = communicator(); current != nullptr && isMaster()) current->sendAsSoonAsPossible();
}

int channelLinkStatus(int channel) {
    CRTCommunicator* current = communicator();
    return current == nullptr ? CRTLink::kDeactivated : current->channelLink(channel).status();
}

int radioReceivedCount(int channel) {
    CRTCommunicator* current = communicator();
    return current == nullptr ? 0 : current->channelLink(channel).counters().get("прин.от радио"_cp);
}

// The two quality marks of the main screen: the present and the needed link health.
int linkQualityCounter(int which) {
    CRTCommunicator* current = communicator();
    if (current == nullptr) return 0;
    return which == 1 ? current->linkHealth() : current->neededLinkHealth();
}

void onParametersUpdated() {
    if (CRTCommunicator* current = communicator()) current->applyNetAddress();
    logs::get(logs::Rt) << logs::Info << "RT parameters updated." << std::endl;
}

}  // namespace rt
