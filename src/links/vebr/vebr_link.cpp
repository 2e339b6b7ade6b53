/*
 * Runs the VEBR modem link over a serial port, for both the radio and the CQPSK instance. Each
 * pass of the loop sets the modem up step by step, decides what may be sent, writes at most one
 * command, message or block frame, and then reads one line of input. Replies from the modem move
 * its state and let the set-up go on, while radio data is checked and delivered. Passes are tied
 * together by time stamps: whether the last data message is newer than the last own one decides
 * much of what may go next.
 */
#include "links/vebr/vebr_link.h"

#include <algorithm>
#include <cstdio>

#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/serial/com_errors.h"
#include "kernel/serial/com_port.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "kernel/util/text.h"
#include "kernel/util/to_int.h"
#include "links/transports/link_address.h"
#include "links/transports/link_objects.h"
#include "links/transports/link_tuning.h"
#include "links/transports/retrieve_message.h"
#include "links/transports/serial_frames.h"
#include "platform/thread.h"
#include "rt/connection/connection.h"

namespace {

using links::ReadResult;
namespace vebr = links::vebr;

constexpr double kActiveWait = 3.0;           // s
constexpr double kEventTest = 0.03;           // s: a look at the set-up events
constexpr double kLineBusyAfterSend = 0.1;    // s: the modem may still be transmitting
constexpr double kLineBusyAfterFrame = 0.05;  // s: more of the modem's bytes may follow
constexpr double kReplyWait = 1.0;            // s for the answer to a set-up command
constexpr double kJitterLow = -0.05;          // s
constexpr double kJitterHigh = 0.15;          // s
constexpr double kSilentPartnerExtra = 2.0;   // s added to the period in adaptive mode
constexpr double kUrgentAfter = 0.5;          // s since the last message before an urgent one may go
constexpr double kLatestReply = 0.7;          // s
constexpr double kOwnTransferHold = 10.0;     // s a block transfer holds working messages back
constexpr double kSlaveBlockHold = 9.6;       // s: the hold less one gap
constexpr double kAddressErrorHold = 3.0;     // s own block frames wait after a foreign one
constexpr double kSendGap = 0.2;              // s after the own transmission
constexpr double kSlowSendGap = 0.5;          // s at the slowest CQPSK rate
constexpr double kBlockGap = 0.4;             // s after a block frame or acknowledgement received
constexpr double kDataGap = 0.4;              // s after a data message
constexpr double kCqpskDataGap = 0.1;         // s
constexpr double kCommandGap = 0.4;           // s after an unanswered command
constexpr double kTestAfterSilence = 5.5;     // s without a data message
constexpr double kSlaveGapMargin = 0.2;       // s before the master's next message
constexpr double kFirstByteTimeout = 0.0;     // s
constexpr double kNextByteTimeout = 2.0;      // s
constexpr double kStatusSpan = 1.5;           // periods and time-outs of the status
constexpr std::size_t kLineBuffer = 48;       // bytes of one modem line
constexpr std::uint8_t kCarriageReturn = 0x0D;
// Layout of a numbered message frame: type, data length, address in bytes 2 to 4, counter in byte
// 5, data from byte 6. With 12 data bytes the CRC lands in bytes 18 and 19, or in 26 and 27 when
// the CQPSK padding is put in between.
constexpr std::size_t kAddressAt = 2, kCounterAt = 5, kDataAt = 6;
constexpr std::size_t kCqpskPadding = 8;  // zero bytes between the data and the CRC

logs::CLogStream& log() {
    return logs::get(logs::Vebr);
}

// The texts become part of the counter labels that stateText builds, so changing one makes the
// same event count under a different label.
const char* stateName(int state) {
    switch (state) {
        case vebr::Transmitting:
            return "передача"_cp.data();
        case vebr::Receiving:
            return "прием"_cp.data();
        case vebr::Testing:
            return "тест"_cp.data();
        case vebr::ChannelSet:
            return "уст.канала"_cp.data();
        case vebr::AdaptiveSet:
            return "уст.адапт"_cp.data();
        case vebr::ProtocolConfirmed:
            return "уст.подтв"_cp.data();
        case vebr::Restarted:
            return "перезагр"_cp.data();
        case vebr::VswrRead:
            return "КСВ"_cp.data();
        case vebr::ModeConfirmed:
            return "протокол"_cp.data();
        case vebr::RssiRead:
            return "RSSI";
        default:
            return "неизвестная"_cp.data();
    }
}

/// The port of the link's channel.
class ChannelLine final : public links::ModemLine {
public:
    ChannelLine(int channel, const void* owner) : _channel(channel), _owner(owner) {}
    ReadResult read(std::uint8_t* into, std::uint32_t count, double timeout) override {
        // Port exceptions become results here, because readInput must tell a quiet line, which is
        // normal, from a failed port, which it logs differently.
        try {
            rt::channelPort(_channel).read(_owner, into, count, timeout);
            return ReadResult::Ok;
        } catch (const os::EComPortTimeout&) {
            return ReadResult::Timeout;
        } catch (const os::EComPort&) {
            return ReadResult::PortError;
        }
    }
    bool write(const std::uint8_t* bytes, std::size_t count) override {
        try {
            rt::channelPort(_channel).write(_owner, bytes, static_cast<std::uint32_t>(count));
            return true;
        } catch (const os::EComPort&) {
            return false;
        }
    }

private:
    int _channel;
    const void* _owner;
};

/// "{[read]{" count "} \"" printable bytes "\" {" each byte in hex "}".
std::string readText(const std::uint8_t* bytes, std::size_t count) {
    std::string text = "{[read]{" + std::to_string(count) + "} \"";
    // Control characters are left out of the quoted part but stay in the count and the hex part,
    // so the carriage return remains visible there. The bytes 4F 4B 0D give {[read]{3} "OK" {4f 4b
    // 0d }.
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] >= 32) text += static_cast<char>(bytes[i]);
    text += "\" {";
    char hex[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%02x ", bytes[i]);
        text += hex;
    }
    return text + "}";
}

}  // namespace

namespace links {
CRTLink& vebrLink() {
    return CVebrLink::instance();
}
CRTLink& cqpskLink() {
    return CVebrLink::cqpskInstance();
}

// Only stores the pair. The modem gets the new command when the set-up next reaches its mode step,
// but the period and the send gap follow the stored command at once.
void setCqpskMode(std::string_view command, std::string_view reply) {
    CVebrLink::cqpskInstance().setMode(command, reply);
}
std::string cqpskModeCommand() {
    return CVebrLink::cqpskInstance().modeCommand();
}
std::string cqpskModeReply() {
    return CVebrLink::cqpskInstance().modeReply();
}

// "Прд.данных РТ" of the service switches: an empty block over the radio, which the partner acknowledges.
void sendRadioLinkData() {
    CVebrLink::instance().sendDataBlock(0, nullptr, 0);
}
}  // namespace links

CVebrLink& CVebrLink::instance() {
    static CVebrLink link("vebrProcess", "", "", false);
    return link;
}

CVebrLink& CVebrLink::cqpskInstance() {
    static CVebrLink link("cqpskProcess", "+cpmh", "CPMH OK", true);
    return link;
}

CVebrLink::CVebrLink(std::string_view processName, std::string_view modeCommand, std::string_view modeReply, bool cqpsk)
    : LoopProcess(0, std::string(processName), 163840),
      CRTLinkBase("ВЕБР"_cp),
      _cqpsk(cqpsk),
      _modeCmd(modeCommand),
      _modeRsp(modeReply),
      _prxt(cqpsk) {
    // The partner's messages come at least a period less the jitter apart, and may stay away without bound.
    constexpr double kPartnerShortest = 1.0 + kJitterLow;
    // The shortest distance comes to 1.0 - 0.05 = 0.95 s.
    _messageCounters = rt::makeLinkCounters(processName, kPartnerShortest, kNever);
    counters().redirect("посл. в радио"_cp, "[из]передача"_cp);
    counters().redirect("прин.от радио"_cp, "[вх]прием"_cp);
}

void CVebrLink::start() {
    Task::start();
    rt::CRTConnection::instance().addSyncObject(this);
    _messageCounters->attach(*this);
}

os::CComPortSettings CVebrLink::portSettings() const {
    os::CComPortSettings settings;
    settings.baudRate = 9600;
    settings.dataBits = 8;
    settings.parity = 0;
    settings.stopBits = 0;
    settings.readPerByte = 0.0;
    settings.readConstant = 0.05;
    return settings;
}

// Clearing the event alone would not be enough: with the state still at ChannelSet or AdaptiveSet,
// _queueSetUpCommand would set the event again at once without sending anything. Moving the state
// to Restarted makes the set-up begin with its first step.
void CVebrLink::reconfigure() {
    _setModemState(vebr::Restarted);
    _initialized.reset();
}

// The CQPSK instance never offers blocks, whatever the protocol version of the connection.
bool CVebrLink::supportsDataBlocks() const {
    return !_cqpsk && rt::CRTConnection::instance().protocolVersion() >= links::kFirstCountedVersion;
}

CRTLinkParams CVebrLink::params() const {
    constexpr double kSlowPeriod = 1.5;  // s at the slowest CQPSK rate
    return {.aux0 = 2,
            .aux1 = 12,
            .maxData = kMessageLength,
            .period = _isSlowCqpsk() ? kSlowPeriod : 1.0,
            .timeout = 5.0,
            .auxTime = 60.0,
            .auxFlag = 1};
}

// The rate is recognised by the mode command now stored, so a call of setMode changes the timing
// while the link runs. The lock is needed because the text may be replaced from elsewhere during
// the comparison.
bool CVebrLink::_isSlowCqpsk() const {
    constexpr std::string_view kSlowestRate = "+cpml";
    if (!_cqpsk) return false;
    os::Lock lock(_modeLock);
    return _modeCmd == kSlowestRate;
}

// A tuned period of zero means that none is set, and the default of 1.0 s, or 1.5 s at the slowest
// rate, applies. The measurements in _measure keep to params().period and do not follow the
// tuning.
double CVebrLink::period() const {
    const double tuned = links::seconds(links::tuning().vebrPeriod);
    return tuned != 0.0 ? tuned : params().period;
}

int CVebrLink::status() const {
    // The modem counts as absent when the last transmission is at least 1.5 * 5.0 = 7.5 s newer
    // than the last accepted input. Failed writes move _lastSendTime too, so a dead port also ends
    // up here.
    if (_lastSendTime - _lastFrameReceiveTime >= kStatusSpan * params().timeout) return kNoModem;
    const double span = kStatusSpan * period();
    // Both conditions are needed: the first says that the partner kept up with our messages, the
    // second that we are still sending at all. Without the second, a link that stopped right after
    // an exchange would stay connected for good. At a period of 1.0 s the span is 1.5 s.
    if (_lastCycleSendTime - _lastDataReceiveTime < span && os::timeSince(_lastCycleSendTime) < span) return kConnected;
    // While a block transfer holds the working messages back the link is idle by choice.
    return os::timeSince(_blockActivityTime) >= span ? kConnectionLost : kDeactivated;
}

void CVebrLink::lastCounters(std::uint32_t& sent, std::uint32_t& received) const {
    sent = _messageCounters->lastSent();
    received = _messageCounters->lastReceived(isMaster());
}

std::string CVebrLink::stateText(int state, bool outgoing) {
    return links::counterName(outgoing, stateName(state));
}

// Command and reply are replaced under one lock, since the reply is what the modem's answer to
// this command is recognised by.
void CVebrLink::setMode(std::string_view command, std::string_view reply) {
    os::Lock lock(_modeLock);
    _modeCmd = command;
    _modeRsp = reply;
}

std::string CVebrLink::modeCommand() const {
    os::Lock lock(_modeLock);
    return _modeCmd;
}

std::string CVebrLink::modeReply() const {
    os::Lock lock(_modeLock);
    return _modeRsp;
}

namespace {
/// The running sums of the cycle-time statistics, which both instances share.
struct SharedCycleTimes {
    os::CMutex lock{"VebrCycleTimes"};
    std::array<links::CycleTime, 5> sums;  // guarded by lock
};
SharedCycleTimes& sharedCycleTimes() {
    static SharedCycleTimes times;
    return times;
}
}  // namespace

// Both instances add to one set of running sums; each writes the means into its own counters.
void CVebrLink::_count(Statistic statistic) {
    // Indexed by Statistic, as are the shared sums, so the order of the labels must match the
    // enumeration.
    static const std::array<std::string_view, 5> kLabels = {"Цикл"_cp, "Цикл.прд"_cp, "Цикл.прм"_cp, "Цикл.прм!"_cp,
                                                            "Т.прм-прд"_cp};
    auto& shared = sharedCycleTimes();
    os::Lock lock(shared.lock);
    accumulateCycleTime(shared.sums[statistic], kLabels[statistic]);
}

void CVebrLink::_noteReplyDelayStart() {
    // "Т.прм-прд" measures from a received message to the next message sent.
    auto& shared = sharedCycleTimes();
    os::Lock lock(shared.lock);
    // Moving the start mark makes the next _count(kReplyDelay) in _sendMessage measure from this
    // reception and not from the previous message sent. As the sums are shared, a reception on one
    // instance also moves the mark for the other.
    shared.sums[kReplyDelay].last = os::time();
}

void CVebrLink::code() {
    int channel = 0;
    // Without a channel the pass still runs with no line, so that activation, block supervision
    // and the set-up timing go on. Commands are then used up without being written, and reading
    // ends at once.
    if (channelOf(channel)) {
        ChannelLine port(channel, portOwner());
        runStep(&port);
    } else {
        runStep(nullptr);
    }
    setLine(nullptr);  // the port line lives for the pass only
}

void CVebrLink::runStep(links::ModemLine* line) {
    _line = line;
    _count(kCycle);
    bool idle = true;
    // An inactive link spends its time in this wait, which is why the early return needs no pause
    // of its own.
    if (!_activeEvent.waitFor(kActiveWait)) {
        // The next activation sets the modem up again.
        reconfigure();
        return;
    }
    logStatus(logs::Vebr);
    {
        os::ReadLock lock(rt::CRTConnection::instance().syncLock());
        superviseBlocks();
    }
    _messageCounters->requestSync();

    auto& tune = links::tuning();
    // Both times must be recent: a transmission within 0.1 s and an accepted frame within 0.05 s.
    // During such a moment the pass sends and queues nothing but still reads, so the rest of the
    // modem's bytes is picked up.
    const bool lineBusy = os::timeSince(_lastSendTime) <= kLineBusyAfterSend &&
                          os::timeSince(_lastFrameReceiveTime) <= kLineBusyAfterFrame;
    if (!lineBusy) {
        // The set-up comes before the measurements because there is a single slot for a pending
        // command. _measure gives way when the slot is filled, so a set-up step is not overwritten
        // by a measurement.
        _setUp();
        bool sendNow = false, blockNow = false, testNow = false;
        if (_sendEnabledEvent.test() && tune.sendOn) _decideSending(sendNow, blockNow, testNow);
        _measure(testNow);
        // A command takes the pass from a message or block that is also due. Nothing is lost by
        // this: the time stamps of the message stay as they were, so a later pass finds it due
        // again. Messages and blocks also wait for a finished set-up, while commands must go
        // before it, as they carry it out.
        if (_writePendingCommand()) {
            if (_line) idle = false;
        } else if (_initialized.test()) {
            if (sendNow) {
                _sendMessage();
                idle = false;
            } else if (blockNow) {
                _sendBlock();
                idle = false;
            }
        }
    }
    if (_receiveEnabledEvent.test() && tune.receiveOn) {
        _count(kReceiveCycle);
        if (readInput() == kDone) idle = false;
    }
    // Only a pass that neither sent nor accepted anything sleeps, so waiting input and follow-up
    // work are handled without delay.
    if (idle) pause(tune.idlePause);
}

void CVebrLink::_setUp() {
    // A modem that reports a restart has lost its settings as far as this link is concerned, so
    // the set-up starts over even if it was complete.
    if (_modemState == vebr::Restarted) _initialized.reset();
    // One command at a time: the next step depends on the state that the answer brings. If no
    // answer comes within 1 s, the state has not moved and the same step is queued again.
    // _applyReply ends the wait early by setting _replyTime.
    const bool awaitingAnswer = _commandTime >= _replyTime && os::timeSince(_commandTime) <= kReplyWait;
    if (awaitingAnswer) return;
    // A requested reset goes before the set-up, since it would undo any step already taken.
    if (_needReset.waitFor(kEventTest)) {
        _resetModem();
        return;
    }
    if (_initialized.waitFor(kEventTest)) return;
    if (!links::tuning().vebrOn) {
        _initialized.set();  // the modem is used as it stands
        return;
    }
    _queueSetUpCommand();
}

void CVebrLink::_sendMessage() {
    _count(kSendCycle);
    os::ReadLock lock(rt::CRTConnection::instance().syncLock());
    // Cleared before the message is fetched, so an urgent request raised during the fetch or the
    // write is kept for the next message.
    _urgentEvent.reset();
    // A new jitter is drawn for each attempt and holds until the next one. _decideSending compares
    // against it on many passes, and a fresh value on every pass would favour the short waits.
    _sendJitter = drawJitter(kJitterLow, kJitterHigh);
    CRTMessage message;
    if (!rt::retrieveMsgToSend(*this, message)) {
        counters().add("[из]ош.хран"_cp);
        return;
    }
    // After a failed write _lastCycleSendTime stays old, so the message remains due. writeFrame
    // has set _lastSendTime, so the retry still keeps the send gap.
    if (send(message) != kDone) return;
    _count(kReplyDelay);
    _lastCycleSendTime = os::time();
    pause(links::tuning().pauseAfterSend);
}

void CVebrLink::_sendBlock() {
    os::ReadLock lock(rt::CRTConnection::instance().syncLock());
    // One frame goes out per pass, and an own header or data frame is chosen before an
    // acknowledgement.
    const int sending = _sendState, receiving = _recvState;
    if (sending == kHeaderDue || sending == kDataDue)
        sendBlockFrame(sending == kHeaderDue ? kHeader : kData);
    else if (receiving == kHeaderAckDue || receiving == kDataAckDue || receiving == kRepeatedAckDue)
        sendBlockFrame(receiving == kHeaderAckDue ? kHeaderAck : receiving == kDataAckDue ? kDataAck : kRepeatedAck);
    else
        log() << logs::Error << "Invalid m_dataBlockSendState state: " << sending << std::endl;
    pause(links::tuning().pauseAfterSend);
}

double CVebrLink::_sendGap() const {
    return _isSlowCqpsk() ? kSlowSendGap : kSendGap;
}

// Sets which of message, block and measurement may go in this pass; the flags arrive as false and
// are only raised where a case allows it. The master sets the pace by its period, and the slave
// fits its reply, blocks and measurements around the master's messages.
void CVebrLink::_decideSending(bool& sendNow, bool& blockNow, bool& testNow) {
    const double p = period();
    const double lastData = _lastDataReceiveTime, lastCycle = _lastCycleSendTime;
    const int sending = _sendState, receiving = _recvState;
    const bool ackDue = receiving == kHeaderAckDue || receiving == kDataAckDue || receiving == kRepeatedAckDue;
    const bool recentAddrErr = os::timeSince(_blockAddrErrTime) < kAddressErrorHold;
    // Acknowledgements go even shortly after a frame with a foreign address, because the partner
    // waits for them. Only own header and data frames are held back for 3 s.
    const bool blockWanted = ackDue || (!recentAddrErr && (sending == kHeaderDue || sending == kDataDue));
    const bool transfer = sending != kSendIdle || receiving != kRecvIdle;
    const bool master = isMaster();
    // The own transfer is the sending one for the master and the receiving one for the slave, so
    // both ends hold working messages back for the same direction.
    const bool transferOwn =
        transfer && (master ? sending != kSendIdle : receiving != kRecvIdle) && rt::isLinkHealthNotNeeded();
    const bool commandUnanswered = _commandTime > _replyTime && os::timeSince(_commandTime) < kCommandGap;
    // The line is free only when every recent event is far enough back: the own transmission, a
    // block frame or acknowledgement received, the last data message and a command still without
    // an answer.
    const bool gap = os::timeSince(_lastSendTime) > _sendGap() && os::timeSince(_ackRecvTime) >= kBlockGap &&
                     os::timeSince(_blockRecvTime) >= kBlockGap &&
                     os::timeSince(lastData) >= (_cqpsk ? kCqpskDataGap : kDataGap) && !commandUnanswered;

    if (master) {
        // The partner has answered the last message, so the next exchange may start.
        if (lastData > lastCycle) {
            if (transferOwn && os::timeSince(lastData) < kOwnTransferHold && !recentAddrErr) {
                // During an own transfer that the communicator does not need the channel for, only blocks go.
                blockNow = gap && blockWanted;
                _blockActivityTime = os::time();
            } else if (gap) {
                // At a period of 1.0 s a normal message goes after 1.0 s, an urgent one already
                // after 0.5 s. The room before that is given to a waiting block, or to a
                // measurement if there is none.
                sendNow =
                    os::timeSince(lastCycle) > p || (_urgentEvent.test() && os::timeSince(lastCycle) > kUrgentAfter);
                if (sendNow || !blockWanted)
                    testNow = true;
                else
                    blockNow = true;
                if (os::timeSince(_waitStartTime) < p) sendNow = testNow = false;
            }
        } else {
            // The partner has not answered. The message is repeated after the period plus the
            // jitter, 0.95 to 1.15 s at a period of 1.0 s, so that two ends sending at once drift
            // apart. In adaptive mode the wait is 3.0 s.
            const double extra = _adaptive ? kSilentPartnerExtra : _sendJitter;
            sendNow = gap && os::timeSince(lastCycle) > p + extra;
            testNow = gap && os::timeSince(lastData) > kTestAfterSilence;
        }
        return;
    }
    if (lastData > lastCycle) {
        // The reply follows its own timing in isSlaveReplyDue and is not tied to the gap computed
        // above.
        sendNow = isSlaveReplyDue(logs::Vebr, kLatestReply);
        testNow = gap && !sendNow;
    } else if (blockWanted) {
        blockNow = gap && ((transferOwn && os::timeSince(lastCycle) < kSlaveBlockHold) ||
                           os::timeSince(lastData) < p - kSlaveGapMargin || ackDue);
    } else {
        const double since = os::timeSince(lastData);
        // With the reply already sent, the line is quiet until the master's next message. At a
        // period of 1.0 s a measurement may start up to 0.8 s after the last one, then not again
        // until 5.5 s of silence show that the master is not sending.
        testNow = gap && (since < p - kSlaveGapMargin || since > kTestAfterSilence);
    }
    if (transferOwn && os::timeSince(lastCycle) < kOwnTransferHold) _blockActivityTime = os::time();
}

bool CVebrLink::_writePendingCommand() {
    std::string command;
    {
        // Taken and cleared in one step: a command queued meanwhile waits for the next pass.
        os::Lock lock(_commandLock);
        if (_pendingCommand.empty()) return false;
        std::swap(command, _pendingCommand);
    }
    command += static_cast<char>(kCarriageReturn);
    if (_line) {
        if (_line->write(reinterpret_cast<const std::uint8_t*>(command.data()), command.size()))
            log() << logs::Trace << "[vebr.debug][out]" << command << std::endl;
        pause(links::tuning().pauseAfterSend);
    }
    // Stamped even without a line, so the set-up waits its second before queueing the step again.
    // With a line the stamp follows the pause, and the wait for the answer counts from there.
    _lastSendTime = os::time();
    _commandTime = os::time();
    return true;
}

// Builds the bytes in a zeroed buffer of the longer CQPSK size and cuts it to the frame length at
// the end. The message counter is taken here, before the write, so a failed write leaves a gap in
// the numbers.
std::vector<std::uint8_t> CVebrLink::frame(const CRTMessage& message) {
    std::vector<std::uint8_t> bytes(kCqpskFrameLength, 0);
    // A message carries at most the 12 bytes that leave room for the CRC in the frame.
    const std::size_t n = std::min<std::size_t>(message.data.size(), kMessageLength);
    bytes[0] = message.type;
    bytes[1] = static_cast<std::uint8_t>(n);
    std::size_t h = kAddressAt;
    // Only messages with id 0 get an address and a counter. For others the data starts directly at
    // byte 2.
    if (message.id == 0) {
        const auto own = getNetAddress();
        const int version = rt::CRTConnection::instance().protocolVersion();
        const bool syncro = message.flag == 1;
        const auto field = rt::packAddress(own.net, {own.net.address, rt::destinationKind(own, syncro, version)});
        std::copy(field.begin(), field.end(), bytes.begin() + kAddressAt);
        h = kCounterAt;
        if (version >= links::kFirstVersionWithCounter) {
            bytes[kCounterAt] =
                version == links::kOldProtocolVersion ? links::kOldProtocol : _messageCounters->next(syncro);
            h = kDataAt;
        }
        _messageCounters->countSent();
    }
    std::copy_n(message.data.begin(), n, bytes.begin() + static_cast<std::ptrdiff_t>(h));
    h += n;
    if (_cqpsk) h += kCqpskPadding;
    // The CRC covers everything before it, including the zero padding, and is stored low byte
    // first.
    const std::uint16_t crc = util::crc16Arc(bytes.data(), static_cast<std::int32_t>(h), 0xFFFF);
    bytes[h] = static_cast<std::uint8_t>(crc & 0xFF);
    bytes[h + 1] = static_cast<std::uint8_t>(crc >> 8);
    bytes.resize(frameLength());
    return bytes;
}

int CVebrLink::send(const CRTMessage& message) {
    const auto bytes = frame(message);
    if (log().isEnabled(logs::Debug)) log() << logs::Debug << "[send] " << util::hexText(bytes) << std::endl;
    if (const int result = writeFrame(bytes); result != kDone) return result;
    counters().add("[из]передача"_cp);
    ++_sentDataCount;
    return kDone;
}

int CVebrLink::writeFrame(const std::vector<std::uint8_t>& frame) {
    int result = kFailed;
    if (!_line) {
        log() << logs::Debug << "[_sndmsg.err] link not connected" << std::endl;
    } else if (_line->write(frame.data(), std::min(frame.size(), frameLength()))) {
        result = kDone;
    } else {
        log() << logs::Debug << "[_sndmsg.err] port exception" << std::endl;
    }
    // Set after a failure as well: it spaces the retries and lets status() notice a port that no
    // longer works.
    _lastSendTime = os::time();
    if (result != kDone) counters().add("[из]ош.порт"_cp);
    return result;
}

int CVebrLink::readInput() {
    if (!_line) return kNoChannel;
    const bool prot = _prot;
    std::array<std::uint8_t, kLineBuffer> buffer{};
    std::size_t count = 0;
    bool complete = false;
    // Reads byte by byte, as the length is not known beforehand. The first byte is only polled
    // for, so an empty line does not hold up the loop, while later bytes may take 2 s each.
    // Without _prot a raw frame has no end mark, so its full length ends the line too.
    while (count < buffer.size()) {
        const ReadResult r = _line->read(&buffer[count], 1, count == 0 ? kFirstByteTimeout : kNextByteTimeout);
        if (r != ReadResult::Ok) {
            if (count > 0 && r == ReadResult::Timeout)
                log() << logs::Info << "RECEIVE {Error:ComTimeOut:b1-}" << std::endl;
            else if (r == ReadResult::PortError)
                log() << logs::Info << "RECEIVE {Error:ComPort}" << std::endl;
            break;
        }
        ++count;
        if (buffer[count - 1] == kCarriageReturn || (!prot && count == frameLength())) {
            complete = true;
            break;
        }
    }
    if (count == 0) return kRefused;
    if (log().isEnabled(logs::Trace)) log() << logs::Trace << readText(buffer.data(), count) << std::endl;
    // A line cut short by the port, or one that fills the buffer without ending, is no line.
    if (!complete) return kRefused;

    // A copy taken under the mode lock, so a call of setMode cannot change the text while the line
    // is being classified.
    const std::string reply = modeReply();
    const vebr::LineContext context{
        .prot = prot, .prxt = _prxt, .master = isMaster(), .modeReply = reply, .frameLength = frameLength()};
    const auto line = vebr::classifyLine({reinterpret_cast<const char*>(buffer.data()), count}, context);
    switch (line.kind) {
        case vebr::Reading::Kind::Refused:
            return kRefused;
        case vebr::Reading::Kind::Reply:
            _applyReply(line);
            return kDone;
        case vebr::Reading::Kind::RadioData:
            break;
    }
    if (line.signal) _signal = *line.signal;
    return _readRadioData(line, buffer.data(), count);
}

void CVebrLink::_applyReply(const vebr::Reading& reply) {
    if (reply.testResult) _testResult = *reply.testResult;
    if (reply.vswr) {
        _vswr = *reply.vswr;
        log() << logs::Debug << "SWR=" << util::toInt<int>(*reply.vswr * 10) << std::endl;
    }
    if (reply.noise) {
        // The hang watch compares successive noise readings, so each reading must reach it exactly
        // once; it runs for CQPSK only.
        _noise = static_cast<int>(*reply.noise);
        if (_cqpsk) checkHang(*reply.noise);
    }
    _setModemState(reply.value);
    pause(links::tuning().idlePause);
    // From here on _setUp sees the command as answered and may queue the next step.
    _replyTime = os::time();
    _lastFrameReceiveTime = os::time();
    counters().add(stateText(reply.value, false));
    // Again after the pause: the modem's answer outlives a reconfiguration asked meanwhile.
    _setModemState(reply.value);
}

int CVebrLink::_readRadioData(const vebr::Reading& data, const std::uint8_t* read, std::size_t readCount) {
    // The length comes from the received line, so it is limited to the size of the local buffer
    // before anything is copied.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(data.value), kCqpskFrameLength);
    std::array<std::uint8_t, kCqpskFrameLength> frame{};
    std::size_t have = 0;
    // Without _prot the bytes already read are the start of the frame itself. If a data byte equal
    // to the carriage return ended the line early, say after 7 bytes, those 7 are kept and only
    // the rest is read. With _prot the line merely announces the data, which is read in full.
    if (!_prot) {
        have = std::min(readCount, length);
        std::copy_n(read, have, frame.begin());
    }
    if (have < length) {
        log() << logs::All << "WAIT MSG" << std::endl;
        const ReadResult r = _line->read(&frame[have], static_cast<std::uint32_t>(length - have), kNextByteTimeout);
        if (r == ReadResult::Timeout) {
            log() << logs::Debug << "RECEIVE {Error:ComTimeOut:data}" << std::endl;
            return kRefused;
        }
        if (r == ReadResult::PortError) {
            log() << logs::Error << "RECEIVE {Error:ComPort:data}" << std::endl;
            return kRefused;
        }
    }
    const int result = dispatchFrame(frame.data(), length);
    // Only an accepted frame counts as a sign of life; a refused one leaves the receive time and
    // the modem state alone.
    if (result == kDone) {
        _lastFrameReceiveTime = os::time();
        _setModemState(vebr::Receiving);
    }
    return result;
}

int CVebrLink::dispatchFrame(const std::uint8_t* frame, std::size_t length) {
    if (dropEmulated()) {
        counters().add("[вх]эму.ош."_cp);
        log() << logs::Debug << "[emu.lost] " << util::hexText(frame, length) << std::endl;
        return kDropped;
    }
    // A frame of the other instance's length is refused before the handlers index into it.
    if (length != frameLength()) return kRefused;
    switch (frame[0]) {
        case kMessageFrame:
            return receiveMessage(frame);
        case kBlockHeader:
            return receiveBlockFrame(frame, kHeader);
        case kBlockHeaderAck:
            return receiveBlockFrame(frame, kHeaderAck);
        case kBlockData:
        case kBlockLastData:
            return receiveBlockFrame(frame, kData);
        case kBlockDataAck:
            return receiveBlockFrame(frame, kDataAck);
        default:
            return kRefused;
    }
}

int CVebrLink::receiveMessage(const std::uint8_t* frame) {
    if (!_line) return kNoChannel;
    int result = kDone;
    rt::NetAddress source;
    // A foreign address does not end the check at once, so that length and CRC errors are still
    // logged and counted; the refusal follows after them.
    if (!isAddressedToUs(logs::Vebr, &frame[kAddressAt], source)) result = kRefused;
    // The place of the CRC is worked out from the full data length, so a message with any other
    // length cannot be checked.
    if (frame[1] != kMessageLength) {
        if (log().isEnabled(logs::Debug))
            log() << logs::Debug << "[b2err] " << util::hexText(frame, frameLength()) << std::endl;
        return kRefused;
    }
    const std::size_t crcAt = kDataAt + kMessageLength + (_cqpsk ? kCqpskPadding : 0);
    if (!links::hasValidCrc(frame, crcAt)) {
        counters().add("[вх]ош.CRC"_cp);
        if (log().isEnabled(logs::Debug))
            log() << logs::Debug << "[crcerr] " << util::hexText(frame, frameLength()) << std::endl;
        return kRefused;
    }
    const CRTMessage message(kMessageFrame, 1, kMessageLength, &frame[kDataAt], 0);
    log() << logs::All << "[_waitmsg]" << message.print() << std::endl;
    if (result != kDone) return result;
    if (log().isEnabled(logs::Debug))
        log() << logs::Debug << "[recv] " << util::hexText(frame, frameLength()) << std::endl;

    // This stamp gives the turn back: once it is newer than _lastCycleSendTime, the master may
    // start the next exchange and the slave may reply. It is set only after address, length and
    // CRC have passed.
    _lastDataReceiveTime = os::time();
    _noteReplyDelayStart();
    _count(kDataCycle);
    counters().add("[вх]прием"_cp);
    ++_receivedDataCount;

    const std::uint8_t counter = frame[kCounterAt];
    deliverData(counter == links::kOldProtocol, counter,
                std::vector<std::uint8_t>(frame + kDataAt, frame + kDataAt + kMessageLength), source.kind);
    pause(links::tuning().pauseAfterReceive);
    return kDone;
}
