#include "links/sync/route_sync.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <string_view>

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "links/sync/sync_unit.h"
#include "storage/current/route_db.h"

namespace links {

namespace {

logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

constexpr int kParamId = CRTRouteSender::kParam.id;

/// The bit buffer of an identifier; blocks of the partner are read from no more than it holds.
constexpr std::uint32_t kBitBufferBytes = 1024;
constexpr std::uint8_t kCrcStart = 0;

constexpr std::uint8_t code(rt::Cmd cmd) {
    return static_cast<std::uint8_t>(cmd);
}
constexpr std::uint8_t kFirst = code(rt::Cmd::SyncRoute);
constexpr std::uint8_t kMiddle1 = code(rt::Cmd::SyncRoute1);
constexpr std::uint8_t kMiddle3 = code(rt::Cmd::SyncRoute3);
constexpr std::uint8_t kLast1 = code(rt::Cmd::SyncRouteLast1);
constexpr std::uint8_t kLast3 = code(rt::Cmd::SyncRouteLast3);
/// A middle code becomes the last one by this much.
constexpr std::uint8_t kLastOffset = kLast1 - kMiddle1;

/// The bits that the identifier of a database type takes in the bit form.
std::uint32_t bitsOfType(std::uint32_t type) {
    storage::LoadedRouteId id;
    id.words[0] = type;
    std::array<std::uint8_t, 64> buffer{};
    util::bitstream stream{buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0};
    id.print(stream);
    return stream.position;
}

/// Why the block's data bytes (the CRC excluded) hold no whole identifier of a known type: the start of the warning
/// line; empty when they hold one.
std::string identifierFault(const std::vector<std::uint8_t>& data) {
    constexpr std::uint32_t kTypeMask = 0x07;  // the type's three bits come first
    if (data.empty()) return "Empty identifier: ";
    const std::uint32_t type = data[0] & kTypeMask;
    if (type > storage::DatabaseId::Dummy) return "Unknown database type " + std::to_string(type) + ": ";
    const std::size_t bits = data.size() * 8;
    const std::uint32_t needed = bitsOfType(type);
    if (bits < needed)
        return "Identifier cut short: " + std::to_string(bits) + " of " + std::to_string(needed) + " bits: ";
    return {};
}

/// The warning line of a refused block: its fault, then every command of the sequence.
void logRefused(std::string_view fault, const std::vector<rt::CmdId>& received) {
    auto& line = log() << logs::Warn << "[sync.route] " << fault;
    for (const rt::CmdId& id : received) line << id << ", ";
    line << std::endl;
}

}  // namespace

// --- the identity's sender ---

CRTRouteSender& CRTRouteSender::instance() {
    static CRTRouteSender sender;
    return sender;
}

void CRTRouteSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
    CSyncSendMgr::instance().addParam(kParam);
}

void CRTRouteSender::markChanged() {
    CSyncSendMgr::instance().setChanged(kParamId, true);
}

std::vector<std::uint8_t> CRTRouteSender::identityBlock(const storage::LoadedRouteId& id) {
    std::vector<std::uint8_t> block(kBitBufferBytes, 0);
    util::bitstream stream{block.data(), kBitBufferBytes, 0};
    id.print(stream);
    block.resize(stream.filledBytes());
    while (block.size() < 3 || block.size() % 3 != 2) block.push_back(0);
    block.push_back(util::crc8(kCrcStart, block.data(), static_cast<std::uint32_t>(block.size())));
    return block;
}

std::vector<rt::CmdId> CRTRouteSender::commandsOf(const std::vector<std::uint8_t>& block) {
    std::vector<rt::CmdId> commands;
    std::uint8_t next = kFirst;
    for (std::size_t at = 0; at + 3 <= block.size(); at += 3) {
        const bool last = at + 3 == block.size();
        const std::uint8_t type = last && next != kFirst ? static_cast<std::uint8_t>(next + kLastOffset) : next;
        commands.push_back(rt::makeCmdId(type, block[at], block[at + 1], block[at + 2]));
        next = next == kFirst || next == kMiddle3 ? kMiddle1 : static_cast<std::uint8_t>(next + 1);
    }
    return commands;
}

std::vector<rt::CmdId> CRTRouteSender::commands() {
    return commandsOf(identityBlock(storage::getRouteId()));
}

// --- the partner's identity ---

CRTRouteSync& CRTRouteSync::instance() {
    static CRTRouteSync receiver;
    return receiver;
}

void CRTRouteSync::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this, this);
    CSyncRecvMgr::instance().addParam(CRTRouteSender::kParam);
}

// The middle codes repeat in cycles of three: a command's place follows from the number already held.
int CRTRouteSync::positionOf(const rt::CmdId& id, std::size_t collected, bool& last) {
    if (protocolVersion() < kFirstSyncVersion) return -1;
    const std::uint8_t type = id.code();
    if (type == kFirst) return 0;
    if (type < kMiddle1 || type > kLast3) return -1;
    // A partner that cycles for ever must not grow the collection: more than an identity can take is dropped as out
    // of order, and the identity asked for again.
    if (collected >= kMaxCommands) {
        CSyncRecvMgr::instance().needSync(kParamId, false);
        return static_cast<int>(collected) + 1;
    }
    const int base = static_cast<int>((std::max<std::size_t>(collected, 1) - 1) / 3 * 3);
    last = type >= kLast1;
    return base + 1 + (last ? type - kLast1 : type - kMiddle1);
}

void CRTRouteSync::onSequence(const std::vector<rt::CmdId>& received) {
    std::vector<std::uint8_t> data;
    for (const rt::CmdId& id : received) data.insert(data.end(), id.bytes.begin() + 1, id.bytes.end());
    const std::uint8_t crc = data.back();
    data.pop_back();
    // A block too short for its type, or of a type that has no identifier, is refused as a corrupted one is, and the
    // line says which: reading it would fail on this thread, and storing it would fail at every later comparison.
    std::string fault;
    if (util::crc8(kCrcStart, data.data(), static_cast<std::uint32_t>(data.size())) != crc)
        fault = "Bad CRC ";
    else
        fault = identifierFault(data);
    if (!fault.empty()) {
        logRefused(fault, received);
        CSyncRecvMgr::instance().needSync(kParamId, false);
        return;
    }
    storage::LoadedRouteId remote;
    util::bitstream stream{data.data(), static_cast<std::uint32_t>(data.size()), 0};
    remote.scan(stream);
    log() << logs::Info << "[sync.route] "
          << " remote route: " << remote << std::endl;

    bool changed = false;
    {
        os::Lock lock(_lock);
        changed = !_received || !(remote == _remote);
        _received = true;
        _remote = remote;
    }
    CSyncRecvMgr::instance().onReceived(kParamId);
    if (changed && rt::isSlave()) rt::wakeRouteManager();
}

rt::RtRouteStatus CRTRouteSync::status() {
    if (protocolVersion() < kFirstSyncVersion || !rt::isRouteCheck()) return rt::RtRouteStatus::Equal;
    const storage::LoadedRouteId own = storage::getRouteId();
    os::Lock lock(_lock);
    if (!_received) return rt::RtRouteStatus::Unknown;
    if (own.type() == storage::DatabaseId::Dummy) return rt::RtRouteStatus::Differs;
    return own == _remote ? rt::RtRouteStatus::Equal : rt::RtRouteStatus::Differs;
}

storage::LoadedRouteId CRTRouteSync::remoteRoute() {
    os::Lock lock(_lock);
    return _remote;
}

// --- the slave's route-load state ---

CRTRouteLoadInfoSender& CRTRouteLoadInfoSender::instance() {
    static CRTRouteLoadInfoSender sender;
    return sender;
}

void CRTRouteLoadInfoSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
}

CRTRouteLoadInfoSender::State CRTRouteLoadInfoSender::_present() {
    State state;
    rt::routeManagerState(state.phase, state.progress);
    return state;
}

bool CRTRouteLoadInfoSender::getMsgToSend(rt::SRTMsgToSend& msg) {
    if (protocolVersion() < kFirstSyncVersion) return false;
    const State present = _present();
    if (present == _acked) return false;
    msg.id = rt::makeCmdId(rt::Cmd::DatabaseState, static_cast<std::uint8_t>(present.phase & 0xFF),
                           static_cast<std::uint8_t>(present.progress & 0xFF), 0);
    _sent = present;
    msg.priority = kPriority;
    msg.pendingPriority = kWaitPriority;
    return true;
}

void CRTRouteLoadInfoSender::logSent(const rt::CmdId& id) {
    log() << logs::Debug << "[sent.rtdb.st] " << id << std::endl;
}

rt::CRTMsgSource::Check CRTRouteLoadInfoSender::checkCurrentCommand(rt::CmdId&, int&) {
    return _present() == _sent ? Check::Keep : Check::Cancel;
}

void CRTRouteLoadInfoSender::onCommandAcked(const rt::CmdId&) {
    _acked = _sent;
}

void CRTRouteLoadInfoSender::reset(const rt::SRTPartner&) {
    _acked = State{};
}

// --- the master's view of it ---

CRTRouteLoadInfo& CRTRouteLoadInfo::instance() {
    static CRTRouteLoadInfo receiver;
    return receiver;
}

void CRTRouteLoadInfo::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this, this);
}

void CRTRouteLoadInfo::state(std::uint32_t& phase, std::uint32_t& progress) {
    os::Lock lock(_lock);
    phase = _phase;
    progress = _progress;
}

std::string CRTRouteLoadInfo::text() {
    if (protocolVersion() < kFirstSyncVersion) return {};
    os::Lock lock(_lock);
    if (_phase == kComparing) return std::string("СРАВН.МАРШР."_cp);
    if (_phase == kLoadingDatabase) return std::string("СИНХ.БАЗЫ "_cp) + std::to_string(_progress) + "%";
    return {};
}

bool CRTRouteLoadInfo::process(const rt::CmdId& id) {
    if (id.code() != code(rt::Cmd::DatabaseState)) return false;
    os::Lock lock(_lock);
    _phase = id.bytes[1];
    _progress = id.bytes[2];
    return true;
}

void CRTRouteLoadInfo::reset(const rt::SRTPartner&) {
    os::Lock lock(_lock);
    _phase = 0;
    _progress = 0;
}

}  // namespace links
