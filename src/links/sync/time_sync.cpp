/*
 * Carries the master's clock to the slaves as a date command followed by a time command. The
 * sender steps from Date to Time on the first acknowledgement and reports the parameter
 * synchronised on the second; if midnight passes or the clock is set in between, it starts again
 * with the date, so that both halves belong together. The receiver unpacks the pair, checks it,
 * and only then clears the need and sets both clocks.
 */
#include "links/sync/time_sync.h"

#include <ostream>

#include "drivers/layer/driver_facade.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "links/sync/sync_unit.h"

namespace links {

namespace {

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

constexpr int kParamId = CRTTimeSender::kParam.id;

constexpr std::uint32_t kMsPerHour = 3600000;
constexpr std::uint32_t kMsPerMinute = 60000;

CSyncSendMgr& sendMgr() {
    return CSyncSendMgr::instance();
}

// Marked noreturn so that checkCurrentCommand can end in a switch without a return value after it.
[[noreturn]] void invalidState() {
    throw kernel::Error("Invalid CRTTimeSender state");
}

/// A time of day as the time command carries it.
struct Hms {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int tenths = 0;
};

}  // namespace

// --- the master's sender ---

CRTTimeSender& CRTTimeSender::instance() {
    static CRTTimeSender sender;
    return sender;
}

void CRTTimeSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
    // kParam has `onReset` set, so the time is pending from registration on, without a call of
    // markChanged.
    sendMgr().addParam(kParam);
}

void CRTTimeSender::markChanged() {
    sendMgr().setChanged(kParamId, true);
}

// The year takes twelve bits: the low eight fill the first byte and the upper four share the
// second with the month. Year value 0x7E8 with month 5 gives 0xE8 and 0x57.
rt::CmdId CRTTimeSender::dateCommand(std::uint32_t dayNumber) {
    int year = 0, month = 0, day = 0;
    os::dayNumberToDate(dayNumber, year, month, day);
    return rt::makeCmdId(rt::Cmd::SyncDate, static_cast<std::uint8_t>(year & 0xFF),
                         static_cast<std::uint8_t>(((year >> 8) & 0x0F) | ((month & 0x0F) << 4)),
                         static_cast<std::uint8_t>(day & 0xFF));
}

// Minutes and seconds are each split across two bytes, low bits first. For 49530200 ms, which is
// 13:45:30.2, the three bytes are 0xAD, 0xE5 and 0x11. `ms` must lie within one day, as the hour
// has only five bits.
rt::CmdId CRTTimeSender::timeCommand(std::uint32_t ms) {
    const Hms t{static_cast<int>(ms / kMsPerHour), static_cast<int>(ms % kMsPerHour / kMsPerMinute),
                static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000 / 100)};
    return rt::makeCmdId(rt::Cmd::SyncTime, static_cast<std::uint8_t>((t.hour & 0x1F) | ((t.minute & 0x07) << 5)),
                         static_cast<std::uint8_t>(((t.minute >> 3) & 0x07) | ((t.second & 0x0F) << 4)),
                         static_cast<std::uint8_t>(((t.second >> 4) & 0x03) | ((t.tenths & 0x0F) << 3)));
}

bool CRTTimeSender::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstSyncVersion) return false;
    if (!sendMgr().isChanged(kParamId)) {
        _state = State::Date;
        return false;
    }
    // A new change, a partner's request after a reset or the first cycle begins with the date.
    if (!sendMgr().isSending(kParamId)) _state = State::Date;

    switch (_state) {
        case State::Time: {
            const datetime::CSDateTime now = os::currentDateTime();
            // If the date was acknowledged just before midnight and the time is built just after
            // it, the pair would be a whole day behind; the date is sent again instead.
            if (now.day == _sentDate) {
                // The first time command of a cycle carries no tenths; its replacements carry the present ones.
                msg.id = timeCommand(now.milliseconds / 1000 * 1000);
                break;
            }
            log() << logs::Info << "[sync.time] Date changed during date ack" << std::endl;
            _state = State::Date;
            [[fallthrough]];
        }
        case State::Date:
            sendMgr().setSending(kParamId);
            _sentDate = datetime::todayJulianDay();
            msg.id = dateCommand(_sentDate);
            break;
        default:
            invalidState();
    }
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTTimeSender::logSent(const rt::CmdId& id) {
    log() << logs::Debug << "[sync.time.sent] " << id << std::endl;
}

rt::CRTMsgSource::Check CRTTimeSender::checkCurrentCommand(rt::CmdId& id, int&) {
    // markChanged clears `sending`, which withdraws the command; getMsgToSend then starts over
    // from the date.
    if (!sendMgr().isSending(kParamId)) return Check::Cancel;
    switch (_state) {
        case State::Date:
            if (datetime::todayJulianDay() == _sentDate) return Check::Keep;
            log() << logs::Info << "[sync.time] Date changed during date send" << std::endl;
            return Check::Cancel;
        case State::Time: {
            const datetime::CSDateTime now = os::currentDateTime();
            if (now.day == _sentDate) {
                // A time command still waiting is rewritten with the present time, so that the
                // wait does not make it stale.
                id = timeCommand(now.milliseconds);
                return Check::Replace;
            }
            log() << logs::Info << "[sync.time] Date changed during time send" << std::endl;
            _state = State::Date;
            return Check::Cancel;
        }
        default:
            invalidState();
    }
}

void CRTTimeSender::onCommandAcked(const rt::CmdId&) {
    switch (_state) {
        case State::Date:
            _state = State::Time;
            break;
        case State::Time:
            // Without effect if the clock was set while the time command was out: the parameter
            // then stays pending and the next cycle starts with the date.
            sendMgr().setSynchronized(kParamId);
            _state = State::Date;
            break;
        default:
            invalidState();
    }
}

void CRTTimeSender::reset(const rt::SRTPartner&) {
    // Only the step is reset here; the send manager's own reset clears `sending`.
    _state = State::Date;
}

// --- the slave's receiver ---

CRTTimeRcv& CRTTimeRcv::instance() {
    static CRTTimeRcv receiver;
    return receiver;
}

void CRTTimeRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this, this);
    CSyncRecvMgr::instance().addParam(CRTTimeSender::kParam);
}

bool CRTTimeRcv::isSynchronized() {
    return protocolVersion() >= kFirstSyncVersion && !CSyncRecvMgr::instance().isNeeded(kParamId);
}

int CRTTimeRcv::positionOf(const rt::CmdId& id, std::size_t, bool& last) {
    if (protocolVersion() < kFirstSyncVersion) return -1;
    return pairPosition(id, rt::Cmd::SyncDate, rt::Cmd::SyncTime, last);
}

void CRTTimeRcv::onSequence(const std::vector<rt::CmdId>& received) {
    const auto& date = received.at(0).bytes;
    const auto& time = received.at(1).bytes;
    // Reverses timeCommand: the bytes 0xAD, 0xE5 and 0x11 give hour 13, minute 5 + 40 = 45, second
    // 14 + 16 = 30 and 2 tenths.
    const Hms t{time[1] & 0x1F, (time[1] >> 5) | ((time[2] & 0x0F) << 3), (time[2] >> 4) | ((time[3] & 0x07) << 4),
                (time[3] >> 3) & 0x0F};
    datetime::CSTime timeOfDay;
    // The sender cuts the time down to tenths, so the middle of the tenth is taken: 2 tenths stand
    // for 200 to 299 ms and become 250 ms.
    const bool validTime = timeOfDay.setHMS(t.hour, t.minute, t.second, t.tenths * 100 + 50);
    datetime::CSDateTime value;
    const bool validDate = value.setDate(date[1] | ((date[2] & 0x0F) << 8), date[2] >> 4, date[3] & 0x1F);
    // A wrong time or date from the wire would set the clocks to 24:00 or to no day at all: neither clock is set and
    // the value stays needed, so the partner is asked again.
    if (!validTime || !validDate) {
        log() << logs::Warn << "[sync.time] Invalid date or time received: " << received[0] << ", " << received[1]
              << std::endl;
        return;
    }
    value.milliseconds = timeOfDay.ms();
    CSyncRecvMgr::instance().onReceived(kParamId);
    log() << logs::Debug << "[sync.time] "
          << "Received date and time: " << value << std::endl;
    driver::setDeviceTime(value.day, value.milliseconds);
    os::setDayTime(static_cast<double>(value.milliseconds / 1000) + (value.milliseconds % 1000) * 0.001);
}

}  // namespace links
