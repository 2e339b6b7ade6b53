/*
 * Measures how far apart the coordinate zeros of two route databases lie by comparing the position
 * of one SAUT generator in both. On the master, buildSequence picks a generator near the train and
 * packs it into two commands; their acknowledgement starts the pause before the next pair. On the
 * slave, onSequence looks the generator up and stores the difference, which zero hands out while
 * the protocol condition holds. A refused pair leaves the earlier offset in place.
 */
#include "links/sync/saut_db_zero.h"

#include <cstdint>
#include <ostream>

#include "facades/links.h"
#include "facades/sensors.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/to_int.h"
#include "links/sync/sync_unit.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"

namespace links {

namespace {

// Sender and receiver must use the same step; in 16 bits it reaches 65535 * 50 = 3276750 m.
constexpr double kCoordinateStep = 50.0;  // m
// Passed to byNum for the fields that the commands do not carry.
constexpr int kAny = -1;

std::atomic<bool> gAnyProtocol{false};

logs::CLogStream& log() {
    return logs::get(logs::Stor);
}

std::uint8_t low(std::uint32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::uint8_t high(std::uint32_t value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

bool isSautDbZeroActive() {
    const int version = protocolVersion();
    // Version 6 is active whatever the switch says, version 8 only with the switch on, and version
    // 5 in neither case.
    return version == CRTSautDbZero::kFirstVersion || (gAnyProtocol && version >= CRTSautDbZero::kFirstVersion);
}

bool isSyncDbZeroAnyProtocol() {
    return gAnyProtocol;
}

void setSyncDbZeroAnyProtocol(bool on) {
    gAnyProtocol = on;
}

// --- the master's sender ---

CRTSautDbZeroSender& CRTSautDbZeroSender::instance() {
    static CRTSautDbZeroSender sender;
    return sender;
}

void CRTSautDbZeroSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
}

void CRTSautDbZeroSender::reset(const rt::SRTPartner& partner) {
    CRTCommandSequenceSource::reset(partner);
    // Minus infinity makes the elapsed time infinite, so the repeat check lets the next sequence
    // through at once.
    _lastAttempt = -std::numeric_limits<double>::infinity();
}

bool CRTSautDbZeroSender::buildSequence(std::vector<rt::CmdId>& sequence) {
    if (!isSautDbZeroActive()) return false;
    if (storage::getRouteId().type() != storage::DatabaseId::MpsuId || os::timeSince(_lastAttempt) < kRepeatInterval)
        return false;
    const double x = sensors::dps::x();
    storage::tr_gener_saut::elem generator = storage::tr_gener_saut::findNearestForward(x);
    // A coordinate of 0 stands for "not found", so the search backward runs only when nothing lies
    // ahead.
    if (generator.x == 0.0) generator = storage::tr_gener_saut::findNearestBackword(x);
    if (generator.x == 0.0) {
        log() << logs::Warn << "Saut generators not found" << std::endl;
        // A failed search starts the pause too; otherwise the search and its warning would repeat
        // at every poll.
        _lastAttempt = os::time();
        return false;
    }
    const auto span = static_cast<std::uint32_t>(generator.spanNum);
    const auto coordinate =
        static_cast<std::uint32_t>(util::toInt<std::int64_t>(generator.x / kCoordinateStep + 0.5)) & 0xFFFF;
    // Span 0x0123 with generator 5 gives the data bytes 23 01 05 in the first command. The second
    // carries the coordinate and again the span's low byte, 23, by which the receiver checks that
    // the two belong together.
    sequence = {rt::makeCmdId(rt::Cmd::SyncDbZero1, low(span), high(span), low(generator.genNum)),
                rt::makeCmdId(rt::Cmd::SyncDbZero2, low(coordinate), high(coordinate), low(span))};
    priority = kPriority;
    holdPriority = kWaitPriority;
    return true;
}

void CRTSautDbZeroSender::onSequenceAcked() {
    // The pause counts from the acknowledgement, so a sequence that was not acknowledged does not
    // start it.
    _lastAttempt = os::time();
}

// --- the slave's receiver ---

CRTSautDbZero& CRTSautDbZero::instance() {
    static CRTSautDbZero receiver;
    return receiver;
}

CRTSautDbZero::CRTSautDbZero() {
    setTimeout(kTimeout);
}

void CRTSautDbZero::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this, this);
}

double CRTSautDbZero::zero() const {
    // The stored offset survives while the condition is off and counts again once it holds.
    return isSautDbZeroActive() ? _offset.load() : 0.0;
}

void CRTSautDbZero::clear() {
    _offset = 0.0;
}

// Any version from 6 is taken here; the switch decides only whether the offset is used.
int CRTSautDbZero::positionOf(const rt::CmdId& id, std::size_t, bool& last) {
    if (protocolVersion() < kFirstVersion) return -1;
    return pairPosition(id, rt::Cmd::SyncDbZero1, rt::Cmd::SyncDbZero2, last);
}

void CRTSautDbZero::onSequence(const std::vector<rt::CmdId>& received) {
    // The low 16 bits are the span and the next 8 the generator number: 23 01 05 reads as
    // 0x050123.
    const std::uint32_t named = rt::getBytes24(received.at(0));
    const rt::CmdId& coordinate = received.at(1);
    if (named == 0 || low(named) != coordinate.bytes[3]) {
        log() << logs::Warn << "Received cmd_sync_sautdb_zero2 with wrong cmd_sync_sautdb_zero1" << std::endl;
        return;
    }
    const auto generator = storage::tr_gener_saut::byNum(kAny, static_cast<int>(named & 0xFFFF),
                                                         static_cast<int>(named >> 16), kAny, kAny);
    if (generator.x == 0.0) {
        log() << logs::Warn << "RT saut gen not found: " << named << std::endl;
        return;
    }
    // Master's coordinate minus own: a received 25 means 1250 m, and with the generator at 1000 m
    // here the offset is 250 m.
    _offset = coordinate.value16() * kCoordinateStep - generator.x;
}

}  // namespace links
