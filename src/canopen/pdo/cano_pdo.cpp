/*
 * Exchanges process data between the CAN bus and the object dictionary. `construct` builds the
 * PDOs from their dictionary parameters, and `start` checks the mappings and releases the event
 * timer thread. For sending, new data, a SYNC, a remote request or an expired timer raises an
 * atomic flag; `_due` judges the flags by transmission type, and `_transmit` packs the mapped
 * objects and sends. A received data frame passes the filter, is looked up by COB-ID, copied,
 * announced to the listeners and written to the mapped objects. A refused transmission leaves the
 * PDO's flags set, so a later trigger tries again.
 */
#include "canopen/pdo/cano_pdo.h"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>
#include <sstream>

#include "canopen/node/cano_stack.h"
#include "canopen/node/parameter_read.h"
#include "kernel/error.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"

namespace canopen {

namespace {

// CANopen puts the mapping of a PDO 0x200 above its communication parameters: 0x1400 belongs with
// 0x1600, 0x1800 with 0x1A00.
constexpr std::uint32_t kMappingOffset = 0x200;
constexpr std::uint32_t kLastDummyIndex = 7;  // mapping entries 1..7 name a data type: they only take room
constexpr std::uint32_t kLastCyclicType = 240;
constexpr double kMillisecond = 0.001;  // s
constexpr int kPdoSendFlag = 1;

std::string hex4(std::uint32_t value) {
    return fmt::format("{:04X}h", value);
}

bool isCyclic(std::uint32_t type) {
    return type >= 1 && type <= kLastCyclicType;
}

/// Whether the transmit decision of this type reads the SYNC counter or the SYNC flag.
bool readsSync(std::uint32_t type) {
    return type <= kLastCyclicType || type == 252;
}

/// Whether a comes before b in the order in which TPDOs answer a SYNC: cyclic synchronous ones first, by type.
bool sendsBefore(const CTPdo* a, const CTPdo* b) {
    // Types 5, 1, 254 (COB-ID 0x180) and 0 (COB-ID 0x181) come out as 1, 5, 254, 0: cyclic types
    // by number, the others behind them by COB-ID.
    const std::uint32_t ta = a->transType();
    const std::uint32_t tb = b->transType();
    if (ta == tb) return a->cobId().id < b->cobId().id;
    if (isCyclic(ta) && isCyclic(tb)) return ta < tb;
    if (isCyclic(ta)) return true;
    if (isCyclic(tb)) return false;
    return a->cobId().id < b->cobId().id;
}

std::uint64_t fieldMask(std::uint32_t bitLength) {
    // A 12-bit field gives 0xFFF. Shifting a 64-bit value by 64 is undefined in C++, so full width
    // is handled apart.
    return bitLength >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bitLength) - 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Transmit PDOs

class CTPdoList::Timer final : public LoopProcess {
public:
    Timer(CTPdoList& table, int priority, std::string name)
        : LoopProcess(priority, std::move(name), CTPdoList::kTimerStackSize), _table(table) {}
    // The thread ends before this part of the object goes: it calls `code`.
    ~Timer() override { terminate(); }

private:
    void code() override {
        // After `stop` the thread rests here until the next `start`, and no event timer is checked
        // meanwhile.
        _table._run.wait();
        double pause = _table.checkEventTimers();
        // A negative pause means that no active PDO uses an event timer; the thread still looks
        // again after `kMaxTimerPause`. The lower bound keeps an overdue PDO that cannot be sent
        // from causing a busy loop.
        if (pause < 0.0) pause = kMaxTimerPause;
        os::delay(std::clamp(pause, kMinTimerPause, kMaxTimerPause));
    }
    CTPdoList& _table;
};

CTPdo::CTPdo(CCanoStack& owner, CTPdoList& table, std::uint32_t commIndex) : CPdo(owner, commIndex), _table(table) {}

void CTPdo::enable() {
    _table.activate(*this);
}

void CTPdo::disable() {
    _table.deactivate(*this);
}

void CTPdo::checkMapping() {
    CPdo::checkMapping();
    const CObjectDictionary& dictionary = _owner.dictionary();
    for (const PdoMapEntry& entry : _mapping) {
        canopen_errors error = canopen_errors::Done;
        if (!dictionary.checkRead(entry.index, entry.subIndex, error, dict::DataType::Any, ODSource::Pdo))
            throw kernel::Error("Cannot map write-only object");
    }
}

// The copy and the decision take the lock once: the decision would take it right after the copy anyway.
void CTPdo::put(const std::uint8_t* bytes, std::int32_t size, SentCallback callback) {
    if (size != _size) throw kernel::Error("Invalid PDO size");
    os::Lock lock(_lock);
    _sentCallback = callback;
    std::copy_n(bytes, _size, _data.begin());
    if (_invalid) return;
    _sent.reset();
    _newData.store(true);
    _table.notePending();
    // Types 254 and 255 are due as soon as data is new, so they are sent on the caller's thread. A
    // cyclic type goes out here only if its SYNC counter has already been reached, for instance
    // after a refused frame.
    if (_due()) _transmit();
}

void CTPdo::write(const std::uint8_t* bytes, std::int32_t size) {
    if (size != _size) throw kernel::Error("Invalid PDO size");
    {
        os::Lock lock(_lock);
        // Unlike `put`, this makes no decision of its own: the data waits for the next trigger.
        // The callback is dropped so that an earlier one is not called for these bytes.
        _sentCallback = nullptr;
        std::copy_n(bytes, _size, _data.begin());
    }
    // The reset precedes the flag, since a SYNC on another thread may transmit once `_newData` is
    // set, and a later reset would erase the signal of that transmission.
    _sent.reset();
    _newData.store(true);
    _table.notePending();
}

void CTPdo::read(std::uint8_t* buffer) const {
    os::Lock lock(_lock);
    std::copy_n(_data.begin(), _size, buffer);
}

void CTPdo::waitSent() {
    // No transmission sets `_sent` for an invalid PDO, so waiting for it would not end.
    if (_invalid) return;
    _sent.wait();
}

bool CTPdo::isSent() {
    return _invalid || _sent.test();
}

void CTPdo::onSync() {
    // The loop adds one without a lock; a failed exchange reloads `count` and tries again.
    // Stopping at `kMaxSyncCount` avoids a wrap to 0, which would make an overdue cyclic PDO look
    // early.
    std::uint32_t count = _syncCounter.load();
    while (count < kMaxSyncCount && !_syncCounter.compare_exchange_weak(count, count + 1)) {
    }
    _syncSeen.store(true);
    _decide();
}

void CTPdo::onRemoteRequest() {
    _remoteRequested.store(true);
    _table.notePending();
    _decide();
}

void CTPdo::checkEventTimer() {
    if (_transType < 254 || !(_eventTimer > 0.0)) return;
    // The period runs from the last successful transmission, whatever caused it, so a PDO sent
    // often enough for other reasons does not also send on its timer.
    if (os::timeSince(_lastExport.load()) >= _eventTimer) {
        _timerExpired.store(true);
        _table.notePending();
        _decide();
    }
}

double CTPdo::timeToEvent() const {
    if (_invalid || _transType < 254 || !(_eventTimer > 0.0)) return -1.0;
    // With a period of 0.5 s, a last transmission at 10.0 and the time now 10.2 this gives 0.3. An
    // overdue PDO gives 0, because a negative result means no timer.
    return std::max(0.0, _lastExport.load() + _eventTimer - os::time());
}

bool CTPdo::isDue() const {
    return !_invalid && _due();
}

bool CTPdo::_due() const {
    const bool event = _newData.load() || _timerExpired.load();
    if (_transType == 0) return _syncSeen.load() && event;
    // The counter is cleared by a transmission that succeeds: a refused one goes out on the next SYNC.
    if (isCyclic(_transType)) return _syncCounter.load() >= _transType;
    if (_transType == 252) return _syncSeen.load() && _remoteRequested.load();
    if (_transType == 253) return _remoteRequested.load();
    if (_transType >= 254) return event;
    // Types 241 to 251 are due under no condition, so such a PDO does not transmit.
    return false;
}

void CTPdo::_decide() {
    if (_invalid) return;
    // Nothing due: no lock. A flag set after this look comes with its own decision or waits for the next trigger,
    // as it would after a look under the lock.
    if (!_due()) return;
    os::Lock lock(_lock);
    // Another thread may have sent the PDO between the first look and the lock; without this
    // second look it could go out twice.
    if (_due()) _transmit();
}

// The caller must hold `_lock`, which keeps `put` and `write` from changing `_data` while it is
// packed and copied.
void CTPdo::_transmit() {
    const double now = os::time();
    const double last = _lastExport.load();
    // The gap is measured from the last frame that was accepted for sending. Returning here leaves
    // the flags set, so the data is held back and a later trigger sends it.
    if (_inhibitTime != 0.0 && now - last < _inhibitTime) {
        std::cerr << "===========================\n"
                  << "TPDO export fail: time less then inhibited\n"
                  << "time:" << now << "\n"
                  << "elapsed:" << now - last << "\n"
                  << "exported:" << last << "\n"
                  << "TPDO:" << hex4(_commIndex) << "\n"
                  << "===========================" << std::endl;
        return;
    }
    // Mapped fields are refreshed from the dictionary just before sending and replace what `put`
    // or `write` stored in those bytes; without mapped objects the stored bytes go out as they
    // are.
    _packMapped();
    CanObj frame;
    frame.canid = _cobId;
    frame.candata.len = static_cast<std::uint8_t>(_size);
    std::copy_n(_data.begin(), _size, frame.candata.data);
    if (!_owner.send(frame, kPdoSendFlag)) return;  // the flags stay: the next trigger tries again
    _lastExport.store(now);
    _syncCounter.store(0);
    _syncSeen.store(false);
    _sent.set();
    _newData.store(false);
    _remoteRequested.store(false);
    _timerExpired.store(false);
    // The callback runs with `_lock` still held, on the thread whose trigger led to the
    // transmission, so it has to be short.
    if (_sentCallback != nullptr) _sentCallback(1);
}

void CTPdo::_packMapped() {
    const CObjectDictionary& dictionary = _owner.dictionary();
    try {
        for (const PdoMapEntry& entry : _mapping) {
            // Room for the widest aligned mapping, also one that the start's checks would refuse.
            std::uint8_t value[CPdo::kMaxSize] = {};
            const std::int32_t size = entry.exchangeSize();
            dictionary.read(entry.index, entry.subIndex, value, size, nullptr, dict::DataType::Any, ODSource::Pdo);
            std::uint8_t* target = _data.data() + entry.byteOffset;
            if (entry.aligned != 0) {
                std::copy_n(value, entry.byteLength, target);
                continue;
            }
            // A 12-bit value 0xABC at bit offset 4 gives the mask 0xFFF0 and the bits 0xABC0: the
            // first byte gets C in its upper half and keeps its lower half, the second becomes
            // 0xAB.
            const std::uint64_t mask = fieldMask(entry.bitLength) << entry.bitOffset;
            const std::uint64_t bits = (detail::loadLittleEndian<std::uint32_t>(value) & fieldMask(entry.bitLength))
                                       << entry.bitOffset;
            for (std::uint32_t i = 0; i < entry.spanBytes; ++i) {
                const auto byteMask = static_cast<std::uint8_t>(mask >> (8 * i));
                target[i] = static_cast<std::uint8_t>((target[i] & ~byteMask) | ((bits >> (8 * i)) & byteMask));
            }
        }
    } catch (const canopen_errors&) {
        std::cout << "Cannot read mapped TPDO " << hex4(_commIndex) << std::endl;
        throw kernel::Error("Cannot read mapped TPDO");
    }
}

CTPdoList::CTPdoList(CCanoStack& stack)
    : _stack(stack), _timer(std::make_unique<Timer>(*this, stack.priority(), stack.name() + ":pdotmr")) {}

CTPdoList::~CTPdoList() {
    _timer.reset();  // the thread goes before the PDOs it checks
}

// `_byIndex` owns the PDOs, and `_slots` is a shortcut to the same objects. An unknown index is an
// error unless `create` is set.
CTPdo& CTPdoList::get(std::uint32_t index, bool create) {
    if (CTPdo* pdo = _slots.find(index)) return *pdo;
    const auto it = _byIndex.find(index);
    if (it != _byIndex.end()) return *it->second;
    if (!create) {
        std::cerr << "TPDO (no such index): 0x" << std::hex << index << std::dec << std::endl;
        throw kernel::Error("No TPDO at index");
    }
    auto& slot = _byIndex[index];
    slot = std::make_unique<CTPdo>(_stack, *this, index);
    _slots.put(index, slot.get());
    return *slot;
}

void CTPdoList::activate(CTPdo& pdo) {
    if (!pdo.isRtrNotAllowed()) {
        // Checked before anything is changed, so a refused PDO leaves the list as it was. A remote
        // request is answered by one PDO, hence the unique COB-ID.
        if (_byRemoteCobId.count(pdo.cobId().id) != 0) throw kernel::Error("Duplicated TPDO with RTR");
        _byRemoteCobId[pdo.cobId().id] = &pdo;
    }
    _active.push_back(&pdo);
    std::stable_sort(_active.begin(), _active.end(), sendsBefore);
    _noteSyncReaders();
}

void CTPdoList::deactivate(CTPdo& pdo) {
    std::erase(_active, &pdo);
    if (!pdo.isRtrNotAllowed()) {
        const auto it = _byRemoteCobId.find(pdo.cobId().id);
        // The entry is removed only if it belongs to this PDO. It is found by the current COB-ID,
        // so deactivation has to come before a change of that identifier.
        if (it != _byRemoteCobId.end() && it->second == &pdo) _byRemoteCobId.erase(it);
    }
    _noteSyncReaders();
}

void CTPdoList::_noteSyncReaders() {
    _syncReaders =
        std::any_of(_active.begin(), _active.end(), [](const CTPdo* p) { return readsSync(p->transType()); });
    // The changed set may contain a PDO that is already due, so the next SYNC has to look at them
    // all.
    _maybeDue.store(true);
}

void CTPdoList::start() {
    for (auto& [index, pdo] : _byIndex) pdo->checkMapping();
    _run.set();
    _timer->start();
}

void CTPdoList::stop() {
    _run.reset();
}

void CTPdoList::end() {
    stop();
    _timer->terminate();
}

// Without a PDO whose decision reads the SYNC, a SYNC only retries what is due: a PDO given data by `write`, or
// one whose transmission was refused or held back by its inhibit time. With nothing due anywhere the pass would
// decide nothing and is left out. Every flag that can make a PDO due is raised before `notePending`, so a PDO that
// becomes due after the look below is seen by the next SYNC. A pass that a failure or a cancellation ends leaves
// the PDO that failed still due and the ones after it unvisited: the next SYNC looks at every PDO again.
void CTPdoList::onSync() {
    // The exchange is the left operand so that the flag is cleared even when `_syncReaders` asks
    // for the pass anyway. A flag raised during the pass then survives it.
    if (!_maybeDue.exchange(false) && !_syncReaders) return;
    bool due = false;
    try {
        for (CTPdo* pdo : _active) {
            pdo->onSync();
            // A PDO still due after its own `onSync` was refused, held back or given new data
            // meanwhile, so the next SYNC has to return to it.
            due = due || pdo->isDue();
        }
    } catch (...) {
        _maybeDue.store(true);
        throw;
    }
    if (due) _maybeDue.store(true);
}

bool CTPdoList::onRemoteRequest(CanId cobId) {
    const auto it = _byRemoteCobId.find(cobId.id);
    if (it == _byRemoteCobId.end()) return false;
    it->second->onRemoteRequest();
    return true;
}

double CTPdoList::checkEventTimers() {
    // Expired PDOs are sent first and the waiting times measured afterwards, so a PDO that has
    // just gone out counts with its full new period.
    for (CTPdo* pdo : _active) pdo->checkEventTimer();
    double next = -1.0;
    for (const CTPdo* pdo : _active) {
        const double t = pdo->timeToEvent();
        if (t >= 0.0 && (next < 0.0 || t < next)) next = t;
    }
    return next;
}

std::vector<std::uint32_t> CTPdoList::indices() const {
    std::vector<std::uint32_t> result;
    for (const auto& [index, pdo] : _byIndex) result.push_back(index);
    return result;
}

std::string CTPdoList::print(bool verbose) const {
    std::ostringstream out;
    for (const auto& [index, pdo] : _byIndex) {
        // The short form prints the transmission type in hexadecimal too: index 0x1800 with COB-ID
        // 0x181 and type 255 gives "1800=181:ff".
        if (verbose)
            printTpdoInfo(out, pdo->info());
        else
            out << std::hex << index << "=" << pdo->cobId().id << ":" << pdo->transType() << std::dec;
        out << "\n";
    }
    return out.str();
}

// ---------------------------------------------------------------------------------------------------------------------
// Receive PDOs

CRPdo::CRPdo(CCanoStack& owner, CRPdoList& table, std::uint32_t commIndex) : CPdo(owner, commIndex), _table(table) {}

void CRPdo::enable() {
    _table.activate(*this);
}

void CRPdo::disable() {
    _table.deactivate(*this);
}

void CRPdo::checkMapping() {
    CPdo::checkMapping();
    const CObjectDictionary& dictionary = _owner.dictionary();
    for (const PdoMapEntry& entry : _mapping) {
        canopen_errors error = canopen_errors::Done;
        if (!dictionary.checkWrite(entry.index, entry.subIndex, entry.exchangeSize(), error, dict::DataType::Any,
                                   ODSource::Pdo))
            throw kernel::Error("Cannot map read-only object");
    }
}

bool CRPdo::onFrame(const CanObj& frame) {
    // A frame that is too short is refused and changes nothing; surplus bytes of a longer one are
    // ignored.
    if (frame.rtr || frame.candata.len < _size) return false;
    std::array<std::uint8_t, kMaxSize> data{};
    {
        os::Lock lock(_lock);
        std::copy_n(frame.candata.data, _size, _data.begin());
        data = _data;
    }
    // The listeners are told before the mapped objects are written: the PDO's own bytes are new by
    // then, while the dictionary may still hold the values of the previous frame.
    _listeners.notify({_commIndex, kWholePdo});
    _unpackMapped(data);
    return true;
}

void CRPdo::_unpackMapped(const std::array<std::uint8_t, kMaxSize>& data) {
    const CObjectDictionary& dictionary = _owner.dictionary();
    try {
        for (const PdoMapEntry& entry : _mapping) {
            const std::uint8_t* source = data.data() + entry.byteOffset;
            // Room for the widest aligned mapping, also one that the start's checks would refuse.
            std::uint8_t value[CPdo::kMaxSize] = {};
            if (entry.aligned != 0) {
                std::copy_n(source, entry.byteLength, value);
            } else {
                // Four bytes suffice because `_configure` refuses bit fields that span more. The
                // bytes 0xC5 0xAB, read as 0xABC5, give 0xABC for 12 bits at offset 4.
                std::uint8_t window[4] = {};
                std::copy_n(source, entry.spanBytes, window);
                const std::uint64_t w = detail::loadLittleEndian<std::uint32_t>(window);
                detail::storeLittleEndian(
                    static_cast<std::uint32_t>((w >> entry.bitOffset) & fieldMask(entry.bitLength)), value);
            }
            dictionary.write(entry.index, entry.subIndex, value, entry.exchangeSize(), dict::DataType::Any,
                             ODSource::Pdo);
        }
    } catch (const canopen_errors&) {
        std::cout << "Cannot write mapped RPDO " << hex4(_commIndex) << std::endl;
        throw kernel::Error("Cannot write mapped RPDO");
    }
}

void CRPdo::request() {
    if (_invalid) return;
    CanObj frame;
    frame.canid = _cobId;
    frame.rtr = true;
    _owner.send(frame, kPdoSendFlag);
}

void CRPdo::read(std::uint8_t* buffer) const {
    os::Lock lock(_lock);
    std::copy_n(_data.begin(), _size, buffer);
}

CRPdo& CRPdoList::get(std::uint32_t index, bool create) {
    if (CRPdo* pdo = _slots.find(index)) return *pdo;
    const auto it = _byIndex.find(index);
    if (it != _byIndex.end()) return *it->second;
    if (!create) {
        std::cerr << "RPDO (no such index): 0x" << std::hex << index << std::dec << std::endl;
        throw kernel::Error("No RPDO at index");
    }
    auto& slot = _byIndex[index];
    slot = std::make_unique<CRPdo>(_stack, *this, index);
    _slots.put(index, slot.get());
    return *slot;
}

void CRPdoList::activate(CRPdo& pdo) {
    if (_byCobId.count(pdo.cobId().id) != 0) throw kernel::Error("Duplicated RPDO");
    _byCobId[pdo.cobId().id] = &pdo;
}

void CRPdoList::deactivate(CRPdo& pdo) {
    const auto it = _byCobId.find(pdo.cobId().id);
    if (it != _byCobId.end() && it->second == &pdo) _byCobId.erase(it);
}

void CRPdoList::start() {
    for (auto& [index, pdo] : _byIndex) pdo->checkMapping();
}

bool CRPdoList::onFrame(const CanObj& frame) {
    const auto it = _byCobId.find(frame.canid.id);
    return it != _byCobId.end() && it->second->onFrame(frame);
}

std::vector<std::uint32_t> CRPdoList::indices() const {
    std::vector<std::uint32_t> result;
    for (const auto& [index, pdo] : _byIndex) result.push_back(index);
    return result;
}

std::string CRPdoList::print(bool verbose) const {
    std::ostringstream out;
    for (const auto& [index, pdo] : _byIndex) {
        if (verbose)
            printRpdoInfo(out, pdo->info());
        else
            out << std::hex << index << "=" << pdo->cobId().id << std::dec << ":" << pdo->name();
        out << "\n";
    }
    return out.str();
}

// ---------------------------------------------------------------------------------------------------------------------
// The service

CCanoPdo::CCanoPdo(CCanoStack& stack) : _stack(stack), _tpdos(stack), _rpdos(stack) {}

CCanoPdo::~CCanoPdo() = default;

void CCanoPdo::construct() {
    const auto build = [this](std::uint32_t first, std::uint32_t last, Kind kind, const char* what) {
        // The whole index range is tried, and `InitOdPDO` returns quietly for numbers the
        // dictionary does not use. A PDO that fails ends the construction, since the exception is
        // passed on.
        for (std::uint32_t c = first; c <= last; ++c) {
            try {
                InitOdPDO(c, c + kMappingOffset, kind);
            } catch (const std::exception& e) {
                std::cout << what << hex4(c) << ": " << e.what() << std::endl;
                throw;
            }
        }
    };
    build(kFirstRpdo, kLastRpdo, Kind::Receive, "Error in RPDO ");
    build(kFirstTpdo, kLastTpdo, Kind::Transmit, "Error in TPDO ");
}

void CCanoPdo::start() {
    _tpdos.start();
    _rpdos.start();
}

void CCanoPdo::stop() {
    _tpdos.stop();
}

void CCanoPdo::end() {
    _tpdos.end();
}

void CCanoPdo::onSync() {
    _tpdos.onSync();
}

bool CCanoPdo::onFrame(const CanObj& frame) {
    if (frame.rtr) return _tpdos.onRemoteRequest(frame.canid);
    if (!_passesFilter(frame.canid)) return false;
    return _rpdos.onFrame(frame);
}

bool CCanoPdo::_passesFilter(CanId id) const {
    // Spares the lock while no filter is set. The list is tested for emptiness again under the
    // lock because it can be cleared in between, and an empty filter lets everything pass.
    if (!_filtering.load(std::memory_order_acquire)) return true;
    os::Lock lock(_filterLock);
    return _receiveFilter.empty() ||
           std::find(_receiveFilter.begin(), _receiveFilter.end(), id.id) != _receiveFilter.end();
}

void CCanoPdo::addRpdoFilter(const std::vector<std::uint32_t>& cobIds) {
    os::Lock lock(_filterLock);
    _receiveFilter.insert(_receiveFilter.end(), cobIds.begin(), cobIds.end());
    _filtering.store(!_receiveFilter.empty(), std::memory_order_release);
}

void CCanoPdo::clearRpdoFilter() {
    os::Lock lock(_filterLock);
    _receiveFilter.clear();
    _filtering.store(false, std::memory_order_release);
}

void CCanoPdo::InitOdPDO(std::uint32_t commIndex, std::uint32_t mapIndex, Kind kind) {
    const CObjectDictionary& dictionary = _stack.dictionary();
    const bool hasComm = hasEntry(dictionary, commIndex);
    const bool hasMap = hasEntry(dictionary, mapIndex);
    if (!hasComm && !hasMap) return;
    try {
        if (!hasComm) throw kernel::Error("PDO without parameters");
        if (!hasMap) throw kernel::Error("PDO without mapping");
        CPdo& pdo = kind == Kind::Receive ? static_cast<CPdo&>(_rpdos.get(commIndex, true))
                                          : static_cast<CPdo&>(_tpdos.get(commIndex, true));
        _configure(pdo, commIndex, mapIndex);
    } catch (...) {
        // `catch (...)` also catches the exception that ends a cancelled thread, and that one has
        // to go on unchanged instead of becoming a `kernel::Error`.
        platform::rethrowIfCancelled();
        std::cout << "Error in InitOdPDO: PDO " << hex4(commIndex) << std::endl;
        throw kernel::Error("Error in CCanoPdo::InitOdPDO()");
    }
}

void CCanoPdo::_configure(CPdo& pdo, std::uint32_t commIndex, std::uint32_t mapIndex) {
    using dict::DataType;
    const CObjectDictionary& dictionary = _stack.dictionary();
    // Sub-indices 3 to 5 are optional, so they are probed first; 1 and 2 are read without a probe,
    // and their absence fails the PDO.
    const auto hasValue = [&](std::uint32_t subIndex) {
        try {
            dictionary.getData(commIndex, subIndex);
            return true;
        } catch (const canopen_errors&) {
            return false;
        }
    };
    pdo.setMapIndex(mapIndex);
    pdo.setName(dictionary.getEntry(commIndex).getName());
    pdo.setTransType(readParameter(dictionary, commIndex, 2, DataType::U8));
    if (hasValue(3)) pdo.setInhibitTime(readParameter(dictionary, commIndex, 3, DataType::U16) * kMillisecond);
    if (hasValue(4)) readParameter(dictionary, commIndex, 4, DataType::U8);
    if (hasValue(5)) pdo.setEventTimer(readParameter(dictionary, commIndex, 5, DataType::U16) * kMillisecond);

    const Entry& mapEntry = dictionary.getEntry(mapIndex);
    const std::uint32_t count = readParameter(dictionary, mapIndex, 0, DataType::U8);
    switch (mapEntry.data().kind()) {
        case dict::EntryKind::Rpdom:
        case dict::EntryKind::Tpdom: {
            // Raw bytes that the users read and write whole: only the size counts.
            std::int32_t total = 0;
            for (std::uint32_t i = 1; i <= count; ++i) {
                const std::int32_t size = dict::typeSize(dictionary.getData(mapIndex, i).type());
                if (size < 0) throw kernel::Error("Invalid PDO mapping");
                total += size;
                if (total > static_cast<std::int32_t>(CPdo::kMaxSize)) throw kernel::Error("PDO size greater 8");
            }
            // With no entries, `_packMapped` and `_unpackMapped` have nothing to do, and `put` and
            // `onFrame` handle the bytes whole.
            pdo.setMapping({}, total);
            break;
        }
        case dict::EntryKind::Record: {
            std::vector<PdoMapEntry> mapping;
            std::int32_t byteOffset = 0;
            std::int32_t bitOffset = 0;
            for (std::uint32_t i = 1; i <= count; ++i) {
                // One word holds index, sub-index and bit length: 0x60410010 is 16 bits of object
                // 0x6041, sub-index 0.
                const std::uint32_t word = readParameter(dictionary, mapIndex, i, DataType::U32);
                PdoMapEntry entry;
                entry.index = word >> 16;
                entry.subIndex = (word >> 8) & 0xFF;
                entry.bitLength = word & 0xFF;
                entry.byteOffset = byteOffset;
                entry.bitOffset = bitOffset;
                if (entry.bitLength % 8 == 0) {
                    if (bitOffset != 0) throw kernel::Error("Cannot map bit fields across bytes");
                    entry.byteLength = static_cast<std::int32_t>(entry.bitLength / 8);
                    entry.spanBytes = entry.bitLength / 8;
                    entry.aligned = 1;
                    byteOffset += entry.byteLength;
                } else {
                    // After a 4-bit entry, a 12-bit one starts at byte 0, bit 4: its value needs 2
                    // bytes, it spans (12 + 4 + 7) / 8 = 2, and the loop below turns bit offset 16
                    // into byte offset 2, bit 0.
                    entry.byteLength = static_cast<std::int32_t>((entry.bitLength + 7) / 8);
                    entry.spanBytes = (entry.bitLength + static_cast<std::uint32_t>(bitOffset) + 7) / 8;
                    if (entry.spanBytes > 4) throw kernel::Error("Cannot map bit fields to >4 bytes");
                    entry.aligned = 0;
                    bitOffset += static_cast<std::int32_t>(entry.bitLength);
                    while (bitOffset >= 8) {
                        bitOffset -= 8;
                        ++byteOffset;
                    }
                }
                // A dummy entry has already moved the offsets on, so the next object lands behind
                // the gap; only the copying is left out.
                if (entry.index < 1 || entry.index > kLastDummyIndex) mapping.push_back(entry);
            }
            if (bitOffset != 0) throw kernel::Error("Unused bits in last byte");
            if (byteOffset > static_cast<std::int32_t>(CPdo::kMaxSize)) throw kernel::Error("PDO size greater 8");
            pdo.setMapping(std::move(mapping), byteOffset);
            break;
        }
        default:
            throw kernel::Error("Invalid PDO mapping type");
    }
    // Set last, so that type, timers and mapping are in place when the PDO gets its identifier.
    pdo.setCobId(readParameter(dictionary, commIndex, 1, DataType::U32));
}

}  // namespace canopen
