/*
 * Packs a locomotive's equipment state into two commands, sends them when they change and turns
 * them back into text at the other end. Each sending part rebuilds its command from live values
 * whenever the channel asks, compares it with the last acknowledged one and lets the send manager
 * decide whether it goes out. The receiver stores the latest command of each kind, and the view
 * decodes a copy of both. The bit positions are written in firstState and secondState and read
 * again in view, so the two sides must change together.
 */
#include "links/sync/units/failures_sync.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string_view>

#include "drivers/vora/vora_state.h"
#include "facades/drivers.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "links/sync/sync_unit.h"
#include "links/sync/units/wire.h"
#include "rt/connection/connection.h"
#include "sensors/sensors.h"

namespace links {

using wire::log;
using wire::recvMgr;
using wire::sendMgr;

namespace {

// The results are joined with OR into one byte, so the bit must lie in 0 to 7; a higher one would
// be lost in the cast.
std::uint8_t bitIf(bool on, int bit) {
    return static_cast<std::uint8_t>(on ? 1u << bit : 0u);
}

/// What the locomotive control system reports; the emulator's fixed values while it is active and no unit exists.
struct VoraFlags {
    // Bit k belongs to the number 2k + 1 in the view.
    std::uint8_t motorsOff = 0;
    bool control = false;  ///< byte 3 bit 3 of its state
    bool speed = false;    ///< byte 0 bit 5
    bool autoRegulation = false;
    std::uint8_t convertersOff = 0;

    static VoraFlags present() {
        driver::VORAState* vora = driver::VORAState::instance();
        // A present unit takes precedence over the emulator. With neither, the three flags are
        // false, and since firstState inverts them, its bits 0 to 2 are all set.
        if (vora == nullptr) {
            const bool emulated = TrainEmu::isActive();
            return {0, emulated, emulated, emulated, 0};
        }
        return {vora->getTdOffMask(), vora->isMaxTraction(), vora->isZeroSpeed(), vora->isAutoRegulationOn(),
                vora->getVipOffMask()};
    }
};

rt::CmdId firstState() {
    namespace misc = sensors::misc;
    const VoraFlags vora = VoraFlags::present();
    // The first three bits report a missing condition, hence the negations. If only control is
    // missing, isGV() is false and convertersOff is 0x05, the byte is 0x01 | 0x50 = 0x51. Only the
    // low four converter bits are carried.
    const auto flags =
        static_cast<std::uint8_t>(bitIf(!vora.control, 0) | bitIf(!vora.speed, 1) | bitIf(!vora.autoRegulation, 2) |
                                  bitIf(misc::isGV(), 3) | ((vora.convertersOff & 0x0F) << 4));
    const auto inputs =
        static_cast<std::uint8_t>(bitIf(misc::isVIP(), 0) | bitIf(misc::isVUV(), 1) | bitIf(misc::isFan1Off(), 2) |
                                  bitIf(misc::isFan2Off(), 3) | bitIf(misc::isFan3Off(), 4) | bitIf(misc::isMK(), 5) |
                                  bitIf(misc::isM15Off(), 6) | bitIf(misc::isDPState(), 7));
    return rt::makeCmdId(rt::Cmd::LocoState1, vora.motorsOff, flags, inputs);
}

rt::CmdId secondState() {
    namespace misc = sensors::misc;
    const auto inputs = static_cast<std::uint8_t>(bitIf(misc::isRZKV1(), 0) | bitIf(misc::isRelayKV4(), 1) |
                                                  bitIf(misc::isBatteryDischarge(), 2) | bitIf(misc::isTC(), 3) |
                                                  bitIf(misc::isFire(), 4) | bitIf(misc::isDM(), 5));
    // The unused bits and bytes stay zero, so that two commands differ only when one of the six
    // inputs does.
    return rt::makeCmdId(rt::Cmd::LocoState2, inputs, 0, 0);
}

}  // namespace

// --- the slave's sender ---

rt::CmdId CRTFailuresPart::build() const {
    return _param.id == CRTFailuresSender::kParam1.id ? firstState() : secondState();
}

// Only raises the mark and never clears it: a state equal to the acknowledged one still goes out
// if the manager already holds it as changed. The part's lock is released before the manager is
// called, so the two are not nested.
void CRTFailuresPart::_markIfChanged(const rt::CmdId& present) {
    bool changed = false;
    {
        os::Lock lock(_lock);
        changed = present != _lastAcked;
    }
    if (changed) sendMgr().setChanged(_param.id, false);
}

bool CRTFailuresPart::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstVersion) return false;
    msg.id = build();
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    // Must come before the question to the manager, which would otherwise not yet know of the
    // difference just found.
    _markIfChanged(msg.id);
    if (!sendMgr().isChanged(_param.id)) return false;
    // checkCurrentCommand keeps the command only while the parameter is in this sending state.
    sendMgr().setSending(_param.id);
    return true;
}

void CRTFailuresPart::logSent(const rt::CmdId& id) {
    log() << logs::Info << "[sync.failures.sent] " << id << std::endl;
}

// A change of state cancels the outdated command; the next offer carries the new state.
rt::CRTMsgSource::Check CRTFailuresPart::checkCurrentCommand(rt::CmdId& id, int&) {
    if (build() != id) sendMgr().setChanged(_param.id, false);
    // The manager's state decides, so a parameter taken out of the sending state elsewhere cancels
    // the command too.
    return sendMgr().isSending(_param.id) ? Check::Keep : Check::Cancel;
}

void CRTFailuresPart::onCommandAcked(const rt::CmdId& id) {
    {
        os::Lock lock(_lock);
        // Stores the command that was acknowledged, not a fresh build: a change that came in
        // between still shows as a difference at the next offer.
        _lastAcked = id;
    }
    sendMgr().setSynchronized(_param.id);
}

CRTFailuresSender& CRTFailuresSender::instance() {
    static CRTFailuresSender sender;
    return sender;
}

void CRTFailuresSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, _part1);
    registerSender(communicator, _part2);
    sendMgr().addParam(kParam1);
    sendMgr().addParam(kParam2);
}

// --- the master's receiver and its view ---

CRTFailuresRcv& CRTFailuresRcv::instance() {
    static CRTFailuresRcv receiver;
    return receiver;
}

void CRTFailuresRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this);
    recvMgr().addParam(CRTFailuresSender::kParam1);
    recvMgr().addParam(CRTFailuresSender::kParam2);
}

bool CRTFailuresRcv::process(const rt::CmdId& id) {
    const bool first = id.code() == CRTFailuresSender::kParam1.id;
    if (!first && id.code() != CRTFailuresSender::kParam2.id) return false;
    log() << logs::Info << (first ? "[sync.failures1.recv] " : "[sync.failures2.recv] ") << id << std::endl;
    // The manager is told before the receiver's own lock is taken, so the locks are not held
    // together.
    recvMgr().onReceived(id.code());
    os::Lock lock(_lock);
    (first ? _first : _second) = id;
    return true;
}

std::string CRTFailuresRcv::view() {
    // The view is built for a partner of the own series; other known series show nothing.
    constexpr int kOwnSeries = CLocomotiv::kOwnSeriesCode;
    constexpr int kHighestSeries = 9;
    const int series = rt::CRTConnection::instance().getRemoteLoco().seriesCode;
    if (series == kOwnSeries) {
        rt::CmdId first, second;
        {
            os::Lock lock(_lock);
            // Both commands are copied under one lock and formatted after it, so building the text
            // does not hold up reception. They arrive separately and may describe different
            // moments.
            first = _first;
            second = _second;
        }
        return view(first, second);
    }
    // Series 1 to 9 other than the own one give an empty text; a code outside that range, such as
    // 0 or 12, gives the question marks.
    if (series >= 1 && series <= kHighestSeries) return {};
    return "?????";
}

std::string CRTFailuresRcv::view(const rt::CmdId& first, const rt::CmdId& second) {
    std::string text;
    // A label when its bit is set, else blanks of its width in bytes: every field keeps its columns.
    const auto field = [&text](std::uint8_t byte, int bit, std::string_view label) {
        if (((byte >> bit) & 1u) != 0)
            text += label;
        else
            text.append(label.size(), ' ');
    };

    const std::uint8_t motors = first.bytes[1];
    // The line break below is added even without this title, so the number of lines does not
    // change.
    if (motors != 0) text += "Отключенные ТЭД:"_cp;
    text += '\n';
    for (int k = 0; k < 8; ++k) {
        const int number = 2 * k + 1;
        if (k > 0) text += ' ';
        // The temporary string lives until the call ends, long enough for the view passed to it. A
        // mask of 0x05 shows 1 and 5 with three blanks between them; the whole row is 18
        // characters wide.
        field(motors, k, std::to_string(number));
    }
    text += '\n';

    const std::uint8_t flags = first.bytes[2];
    const std::uint8_t inputs = first.bytes[3];
    const std::uint8_t more = second.bytes[1];
    struct Field {
        std::uint8_t byte;
        int bit;
        std::string_view label;
    };
    // The fields of one line, a blank between each two.
    const auto line = [&](std::initializer_list<Field> fields) {
        // The loop variable must be a reference: the test for the first field compares addresses,
        // and a copy would have an address of its own.
        for (const Field& f : fields) {
            if (&f != fields.begin()) text += ' ';
            field(f.byte, f.bit, f.label);
        }
    };
    // These bits were inverted by the sender, so a label appears when its condition is absent.
    line({{flags, 0, "КОНТР"_cp}, {flags, 1, "СКОР"_cp}, {flags, 2, "АВТРЕГ"_cp}});
    text += '\n';
    line({{flags, 3, "ГВ"_cp},
          {inputs, 0, "ВИП"_cp},
          {inputs, 1, "ВУВ"_cp},
          {inputs, 2, "В1"_cp},
          {inputs, 3, "В2"_cp},
          {inputs, 4, "В3"_cp}});
    text += '\n';
    line({{inputs, 5, "МК"_cp}, {inputs, 6, "Тр-р"_cp}, {inputs, 7, "ДП"_cp}, {more, 0, "РЗ"_cp}, {more, 1, "РКЗ"_cp}});
    text += '\n';
    line({{more, 2, "ЗБ"_cp}, {more, 3, "ТЦ"_cp}, {more, 4, "ПС"_cp}, {more, 5, "ДМ"_cp}});
    text += ' ';
    // The converters whose pulses are removed, after "СИ"; six blanks when none.
    if ((flags & 0xF0) == 0) {
        // Two letters and four converter places make the six blanks.
        text.append(6, ' ');
    } else {
        text += "СИ"_cp;
        // Flags of 0x50 have bits 4 and 6 set and give the digits 1 and 3, each in its own place
        // with a blank for 2 and for 4.
        for (int converter = 0; converter < 4; ++converter)
            text += ((flags >> (4 + converter)) & 1u) != 0 ? static_cast<char>('1' + converter) : ' ';
    }
    return text;
}

}  // namespace links
