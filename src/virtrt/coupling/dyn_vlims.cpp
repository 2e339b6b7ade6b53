#include "virtrt/coupling/dyn_vlims.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <ostream>
#include <tuple>

#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/crc.h"
#include "kernel/util/to_int.h"
#include "links/sync/sync_managers.h"
#include "rt/connection/connection.h"
#include "rt/messages/bit_fields.h"
#include "storage/forms/bit_codec.h"
#include "storage/limits/vlims.h"

namespace virtrt {

namespace {

using storage::vlims::DinamicVelLimElem;

constexpr links::SyncParamRow kDynVlimsRow{55, 0x4000, 36, true, false, 0};
constexpr double kFineCoord = 1.0, kCoarseCoord = 100.0;             // m
constexpr double kFineSpeed = 1.0 / 3.6, kCoarseSpeed = 10.0 / 3.6;  // m/s
constexpr std::uint32_t kCoarseCoordSteps = 100, kCoarseSpeedSteps = 10;
/// The least bits of one limit on the wire: three unit bits and three smallest numbers.
constexpr std::uint32_t kMinLimitBits = 3 * (1 + 2 + 4);
/// The most bits of one limit, and of a count.
constexpr std::uint32_t kMaxLimitBits = 3 * (1 + 2 + 32), kMaxCountBits = 2 + 32;

// Command codes of the sequence: the first, the three that follow in turn, and their forms that end it.
constexpr std::uint8_t kFirstCode = 55, kPartCode = 56, kLastPartCode = 59;

logs::CLogStream& log() {
    return logs::get(logs::Virtrt);
}

auto key(const DinamicVelLimElem& e) {
    return std::tie(e.begin, e.end, e.v);
}

bool before(const DinamicVelLimElem& a, const DinamicVelLimElem& b) {
    return key(a) < key(b);
}

bool same(const DinamicVelLimElem& a, const DinamicVelLimElem& b) {
    return key(a) == key(b);
}

/// The lists differ in a limit's place, its kilometre/picket ends or its speed.
bool differ(const DynVlims& p, const DynVlims& q) {
    return !std::equal(p.begin(), p.end(), q.begin(), q.end(), [](const auto& a, const auto& b) {
        return same(a, b) && a.beginKm == b.beginKm && a.beginPk == b.beginPk && a.endKm == b.endKm &&
               a.endPk == b.endPk;
    });
}

DynVlims minus(const DynVlims& a, const DynVlims& b) {
    DynVlims out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out), before);
    return out;
}

DynVlims common(const DynVlims& a, const DynVlims& b) {
    DynVlims out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out), before);
    return out;
}

DynVlims united(const DynVlims& a, const DynVlims& b) {
    DynVlims out;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out), before);
    return out;
}

/// Whole units of a value that is not negative, truncated; saturated at the largest number the wire carries.
std::uint32_t whole(double value) {
    return util::toInt<std::uint32_t>(value);
}

/// A distance in whole metres as a unit bit and a number: 100 m when it is a multiple of 100 m (0 included), else 1 m.
void putDistance(util::bitstream& bs, std::uint32_t metres) {
    const bool coarse = metres % kCoarseCoordSteps == 0;
    rt::bits::putFlag(bs, coarse);
    storage::printVarUInt(bs, coarse ? metres / kCoarseCoordSteps : metres);
}

void putSpeed(util::bitstream& bs, double speed) {
    const std::uint32_t kmh = whole(speed / kFineSpeed + 0.5);
    const bool coarse = kmh % kCoarseSpeedSteps == 0;
    rt::bits::putFlag(bs, coarse);
    storage::printVarUInt(bs, coarse ? whole(speed / kCoarseSpeed + 0.5) : kmh);
}

/// The wire carries whole metres: each limit goes out widened to the whole metres around it (begin down, end up), so
/// that what the partner decodes covers it, and its begin is counted from the begin the partner decoded before it. A
/// limit then decodes alike wherever it stands in a list, and a removal names the limit the partner holds.
void putList(util::bitstream& bs, const DynVlims& list) {
    storage::printVarUInt(bs, static_cast<std::uint32_t>(list.size()));
    std::uint32_t prev = 0;
    for (const DinamicVelLimElem& e : list) {
        // The list is sorted by begin; the bounds only keep an out-of-order one from wrapping round.
        const std::uint32_t begin = std::max(prev, whole(std::floor(e.begin)));
        const std::uint32_t end = std::max(begin, whole(std::ceil(e.end)));
        putDistance(bs, begin - prev);
        putDistance(bs, end - begin);
        putSpeed(bs, e.v);
        prev = begin;
    }
}

double takeScaled(util::bitstream& bs, double fine, double coarse) {
    const double unit = rt::bits::takeFlag(bs) ? coarse : fine;
    return storage::scanVarUInt(bs) * unit;
}

/// A list as the wire gives it; a count beyond the bits left throws "length!" before anything is kept.
DynVlims takeList(util::bitstream& bs) {
    const std::uint32_t count = storage::scanVarUInt(bs);
    const std::uint64_t left = static_cast<std::uint64_t>(bs.size) * 8 - bs.position;
    if (static_cast<std::uint64_t>(count) * kMinLimitBits > left) throw kernel::Error("length!");
    DynVlims list;
    list.reserve(count);
    double prev = 0.0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const double begin = takeScaled(bs, kFineCoord, kCoarseCoord) + prev;
        const double end = takeScaled(bs, kFineCoord, kCoarseCoord) + begin;
        const double speed = takeScaled(bs, kFineSpeed, kCoarseSpeed);
        list.push_back(storage::vlims::DinamicVelLimElem(begin, end, speed));
        prev = begin;
    }
    return list;
}

/// Zero bytes until there are at least 5 and 2 modulo 3, then the CRC: whole command ids, at least two.
std::vector<std::uint8_t> sealed(std::vector<std::uint8_t> bytes) {
    while (bytes.size() <= 2 || bytes.size() % 3 != 2) bytes.push_back(0);
    bytes.push_back(util::crc8(0, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

std::vector<std::uint8_t> written(std::uint32_t bits, const std::function<void(util::bitstream&)>& write) {
    std::vector<std::uint8_t> bytes(bits / 8 + 1, 0);
    util::bitstream bs{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    write(bs);
    bytes.resize(bs.filledBytes());
    return sealed(std::move(bytes));
}

std::uint32_t listBits(const DynVlims& list) {
    return kMaxCountBits + static_cast<std::uint32_t>(list.size()) * kMaxLimitBits;
}

void logIds(logs::CLogStream& out, const std::vector<rt::CmdId>& ids) {
    for (const rt::CmdId& id : ids) out << id << ", ";
    out << std::endl;
}

}  // namespace

DynVlims normalisedDynVlims(DynVlims list) {
    for (DinamicVelLimElem& e : list) {
        if (e.end < e.begin) {
            std::swap(e.begin, e.end);
            std::swap(e.beginKm, e.endKm);
            std::swap(e.beginPk, e.endPk);
        }
        e.begin = std::max(e.begin, 0.0);
        e.end = std::max(e.end, 0.0);
    }
    std::sort(list.begin(), list.end(), before);
    list.erase(std::unique(list.begin(), list.end(), same), list.end());
    return list;
}

std::vector<std::uint8_t> encodeFullDynVlims(const DynVlims& list) {
    return written(1 + listBits(list), [&](util::bitstream& bs) {
        rt::bits::putFlag(bs, true);
        putList(bs, list);
    });
}

std::vector<std::uint8_t> encodeDynVlimsChange(const DynVlims& added, const DynVlims& removed, std::uint32_t count) {
    return written(1 + listBits(added) + listBits(removed) + kMaxCountBits, [&](util::bitstream& bs) {
        rt::bits::putFlag(bs, false);
        putList(bs, added);
        putList(bs, removed);
        storage::printVarUInt(bs, count);
    });
}

std::vector<rt::CmdId> dynVlimsCommands(const std::vector<std::uint8_t>& payload) {
    std::vector<rt::CmdId> ids;
    for (std::size_t at = 0; at + 2 < payload.size(); at += 3) {
        const auto n = ids.size();
        const auto code = static_cast<std::uint8_t>(n == 0 ? kFirstCode : kPartCode + (n - 1) % 3);
        ids.push_back(rt::makeCmdId(code, payload[at], payload[at + 1], payload[at + 2]));
    }
    // The last id says so by its code: 59, 60, 61 for 56, 57, 58.
    if (ids.size() > 1) ids.back().bytes[0] = static_cast<std::uint8_t>(ids.back().code() - kPartCode + kLastPartCode);
    return ids;
}

// --- sender ---

VirtrtDynVlimsSnd& VirtrtDynVlimsSnd::instance() {
    static VirtrtDynVlimsSnd sender;
    return sender;
}

void VirtrtDynVlimsSnd::registerSync(rt::CRTCommandChannel& communicator) {
    communicator.addSender(this);
    rt::CRTConnection::instance().addSyncObject(this);
    links::CSyncSendMgr::instance().addParam(kDynVlimsRow);
}

void VirtrtDynVlimsSnd::syncDynVlims() {
    setList(storage::vlims::getDynVlimsFiltered());
}

void VirtrtDynVlimsSnd::setList(const DynVlims& list) {
    DynVlims current = normalisedDynVlims(list);
    os::Lock lock(_lock);
    _current = std::move(current);
    if (_sending && differ(_current, _sendingCopy)) {
        _sending = false;
        _changed = true;
    }
    if (differ(_current, _ackedCopy)) _changed = true;
}

bool VirtrtDynVlimsSnd::buildSequence(std::vector<rt::CmdId>& sequence) {
    os::Lock lock(_lock);
    auto& manager = links::CSyncSendMgr::instance();
    // The partner asked for the list: it gets the whole of it.
    if (manager.isChanged(kDynVlimsRow.id)) {
        _partnerHasAcked = false;
        _changed = true;
    }
    if (!_changed) return false;
    manager.setSending(kDynVlimsRow.id);
    std::vector<std::uint8_t> payload;
    if (!_partnerHasAcked) {
        payload = encodeFullDynVlims(_current);
    } else {
        const DynVlims added = united(minus(_current, _ackedCopy), common(_sentUnacked, _current));
        const DynVlims removed = united(minus(_ackedCopy, _current), minus(_sentUnacked, _current));
        if (added.empty() && removed.empty()) {
            _changed = false;
            manager.setSynchronized(kDynVlimsRow.id);
            return false;
        }
        payload = encodeDynVlimsChange(added, removed, static_cast<std::uint32_t>(_current.size()));
        _inSequence.insert(_inSequence.end(), added.begin(), added.end());
        _inSequence.insert(_inSequence.end(), removed.begin(), removed.end());
    }
    _sendingCopy = _current;
    _sending = true;
    sequence = dynVlimsCommands(payload);
    priority = kPriority;
    holdPriority = kHold;
    return true;
}

void VirtrtDynVlimsSnd::logSent(const rt::CmdId&) {
    os::Lock lock(_lock);
    _sentUnacked.insert(_sentUnacked.end(), _inSequence.begin(), _inSequence.end());
    _sentUnacked = normalisedDynVlims(std::move(_sentUnacked));
    _inSequence.clear();
}

int VirtrtDynVlimsSnd::checkCurrentCommandSeq() {
    os::Lock lock(_lock);
    return _sending ? StillValid : Obsolete;
}

void VirtrtDynVlimsSnd::onSequenceAcked() {
    os::Lock lock(_lock);
    _ackedCopy = _sendingCopy;
    _sentUnacked.clear();
    _partnerHasAcked = true;
    if (_sending) _changed = false;
    links::CSyncSendMgr::instance().setSynchronized(kDynVlimsRow.id);
    _sending = false;
}

// --- receiver ---

VirtrtDynVlims& VirtrtDynVlims::instance() {
    static VirtrtDynVlims receiver;
    return receiver;
}

void VirtrtDynVlims::registerSync(rt::CRTCommandChannel& communicator) {
    communicator.addReceiver(this);
    rt::CRTConnection::instance().addSyncObject(this);
    links::CSyncRecvMgr::instance().addParam(kDynVlimsRow);
}

DynVlims VirtrtDynVlims::get() {
    os::Lock lock(_lock);
    return _limits;
}

int VirtrtDynVlims::positionOf(const rt::CmdId& id, std::size_t collected, bool& last) {
    const std::size_t k = collected <= 1 ? 0 : collected - 1;
    const int base = static_cast<int>(k / 3 * 3);
    const int code = id.code();
    if (code == kFirstCode) return 0;
    if (code >= kPartCode && code < kPartCode + 3) return base + 1 + (code - kPartCode);
    if (code >= kLastPartCode && code < kLastPartCode + 3) {
        last = true;
        return base + 1 + (code - kLastPartCode);
    }
    return -1;
}

void VirtrtDynVlims::_refuse(const std::vector<rt::CmdId>& received) {
    auto& out = log();
    out << logs::Warn << "[sync.dynvlims] Bad CRC ";
    logIds(out, received);
    links::CSyncRecvMgr::instance().needSync(kDynVlimsRow.id, false);
}

void VirtrtDynVlims::onSequence(const std::vector<rt::CmdId>& received) {
    std::vector<std::uint8_t> payload;
    payload.reserve(received.size() * 3);
    for (const rt::CmdId& id : received) payload.insert(payload.end(), id.bytes.begin() + 1, id.bytes.end());
    if (payload.empty() ||
        payload.back() != util::crc8(0, payload.data(), static_cast<std::uint32_t>(payload.size() - 1)))
        return _refuse(received);

    // Decoded whole before anything changes: a payload too short for its counts is refused like a bad CRC.
    util::bitstream bs{payload.data(), static_cast<std::uint32_t>(payload.size() - 1), 0};
    bool full = false;
    DynVlims list, removed;
    std::uint32_t expected = 0;
    try {
        full = rt::bits::takeFlag(bs);
        list = takeList(bs);
        if (!full) {
            removed = takeList(bs);
            expected = storage::scanVarUInt(bs);
        }
    } catch (const kernel::Error&) {
        return _refuse(received);
    }

    {
        os::Lock lock(_lock);
        if (full) {
            _limits = std::move(list);
        } else {
            for (const DinamicVelLimElem& gone : removed) {
                const auto at = std::find_if(_limits.begin(), _limits.end(),
                                             [&](const DinamicVelLimElem& e) { return same(e, gone); });
                if (at != _limits.end()) _limits.erase(at);
            }
            for (const DinamicVelLimElem& added : list) {
                if (std::none_of(_limits.begin(), _limits.end(),
                                 [&](const DinamicVelLimElem& e) { return same(e, added); }))
                    _limits.push_back(added);
            }
            if (_limits.size() != expected) {
                auto& out = log();
                out << logs::Warn << "[sync.dynvlims] Dyn vlims unsynchronized by commands: ";
                logIds(out, received);
                links::CSyncRecvMgr::instance().needSync(kDynVlimsRow.id, false);
                return;
            }
        }
    }
    links::CSyncRecvMgr::instance().onReceived(kDynVlimsRow.id);
}

}  // namespace virtrt
