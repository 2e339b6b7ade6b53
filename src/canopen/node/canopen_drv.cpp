/*
 * Carries out the driver's operations by passing them to the one stack it owns: PDO calls go
 * through a lookup by index, dictionary calls go in as local accesses, and node and SYNC queries
 * go to the stack's services. The driver itself adds size checks before PDO reads, result codes
 * for entry reads and writes, the started event and the repeating of SDO transfers. construct()
 * comes before start(), because it builds the services the other calls rely on.
 */
#include "canopen/node/canopen_drv.h"

#include <iostream>

#include "canopen/node/cano_sync.h"
#include "kernel/error.h"
#include "kernel/time/clock.h"

namespace canopen {

std::string_view sdoTransferTypeName(std::int32_t type) {
    switch (type) {
        case sdo_transfer::kExpedited:
            return "expedited";
        case sdo_transfer::kNormal:
            return "normal";
        case sdo_transfer::kBlock:
            return "block";
        case sdo_transfer::kAutoNormal:
            return "auto-select(normal)";
        case sdo_transfer::kAutoBlock:
            return "auto-select(block)";
        default:
            return "???";
    }
}

CCanopenDrv::CCanopenDrv(ICan* adapter, const NodeConfig& config, const NodeIdentity& identity,
                         const std::string& dictionaryPath, int timerPriority, const std::string& name,
                         bool sharedAdapter)
    : _stack(std::make_unique<CCanoStack>(adapter, config, identity, dictionaryPath, timerPriority, name,
                                          sharedAdapter)) {}

CCanopenDrv::~CCanopenDrv() {
    // The stack goes first, while this object is still a complete CCanopenDrv with its started
    // event, because construct() gave the stack a pointer to the driver.
    _stack.reset();
}

void CCanopenDrv::construct() {
    try {
        _stack->construct(this);
    } catch (const kernel::Error& e) {
        std::cout << _stack->name() << " error : " << e.what() << std::endl;
        // The bare throw passes on the same exception object, so callers can still catch a type
        // derived from kernel::Error.
        throw;
    }
}

void CCanopenDrv::start() {
    _stack->start();
    // Set after the stack's start has returned: if that throws, isStarted() stays false.
    _started.set();
}

void CCanopenDrv::stop() {
    _stack->stop();
    // Reset comes last, so isStarted() still answers true while the stack is stopping.
    _started.reset();
}

void CCanopenDrv::shutdown() {
    _stack->shutdown();
    _started.reset();
}

void CCanopenDrv::putTpdo(std::uint32_t index, const void* data, std::int32_t size, CTPdo::SentCallback callback) {
    _tpdo(index).put(static_cast<const std::uint8_t*>(data), size, callback);
}

void CCanopenDrv::writeTpdo(std::uint32_t index, const void* data, std::int32_t size) {
    _tpdo(index).write(static_cast<const std::uint8_t*>(data), size);
}

void CCanopenDrv::readTpdo(std::uint32_t index, void* buffer, std::int32_t size) {
    CTPdo& pdo = _tpdo(index);
    // The PDO's read gets no size and relies on this check: a buffer of any other length is
    // refused before a byte is copied.
    if (size != pdo.size()) throw kernel::Error("TPDO invalid size");
    pdo.read(static_cast<std::uint8_t*>(buffer));
}

void CCanopenDrv::getTpdoIndexes(std::vector<std::uint32_t>& indexes) {
    indexes = _stack->pdo().tpdos().indices();
}

void CCanopenDrv::subscribeRpdo(std::uint32_t index, IPdoListener* listener) {
    _rpdo(index).listeners().addUnique(listener);
}

void CCanopenDrv::unsubscribeRpdo(std::uint32_t index, IPdoListener* listener) {
    _rpdo(index).listeners().remove(listener);
}

void CCanopenDrv::readRpdo(std::uint32_t index, void* buffer, std::int32_t size) {
    CRPdo& pdo = _rpdo(index);
    if (size != pdo.size()) throw kernel::Error("RPDO invalid size");
    pdo.read(static_cast<std::uint8_t*>(buffer));
}

PdoInfo CCanopenDrv::getRpdoInfo(std::uint32_t index) {
    const PdoInfo full = _rpdo(index).info();
    // Passes on just these four fields, whereas getTpdoInfo() returns the PDO's record whole.
    return {full.name, full.commIndex, full.cobId, full.transType};
}

void CCanopenDrv::getRpdoIndexes(std::vector<std::uint32_t>& indexes) {
    indexes = _stack->pdo().rpdos().indices();
}

void CCanopenDrv::addRpdoFilter(const std::vector<std::uint32_t>& cobIds) {
    _stack->pdo().addRpdoFilter(cobIds);
}

void CCanopenDrv::clearRpdoFilter() {
    _stack->pdo().clearRpdoFilter();
}

// A canopen_errors value thrown by the dictionary becomes the return code, so 0 means the read
// went through. Exceptions of other types still reach the caller.
std::int32_t CCanopenDrv::readEntry(std::uint32_t index, std::uint32_t subIndex, void* buffer, std::int32_t size,
                                    std::int32_t* receivedSize, dict::DataType type) {
    try {
        _stack->dictionary().read(index, subIndex, buffer, size, receivedSize, type, ODSource::Local);
    } catch (const canopen_errors& error) {
        return code(error);
    }
    return 0;
}

std::int32_t CCanopenDrv::writeEntry(std::uint32_t index, std::uint32_t subIndex, const void* data, std::int32_t size,
                                     dict::DataType type) {
    try {
        _stack->dictionary().write(index, subIndex, data, size, type, ODSource::Local);
    } catch (const canopen_errors& error) {
        return code(error);
    }
    return 0;
}

bool CCanopenDrv::checkWriteEntry(std::uint32_t index, std::uint32_t subIndex, std::int32_t size, std::int32_t& error,
                                  dict::DataType type) {
    // Preset, so that `error` gets a defined code even when the dictionary leaves the reason
    // untouched.
    canopen_errors reason = canopen_errors::Done;
    const bool accepted = _stack->dictionary().checkWrite(index, subIndex, size, reason, type, ODSource::Local);
    error = code(reason);
    return accepted;
}

bool CCanopenDrv::checkReadEntry(std::uint32_t index, std::uint32_t subIndex, std::int32_t& error,
                                 dict::DataType type) {
    canopen_errors reason = canopen_errors::Done;
    const bool accepted = _stack->dictionary().checkRead(index, subIndex, reason, type, ODSource::Local);
    error = code(reason);
    return accepted;
}

void CCanopenDrv::createEntry(std::uint32_t index, const std::string& name) {
    _stack->dictionary().addEntry(index, std::make_unique<Entry>(index, this, dict::EntryKind::Record, name));
}

void CCanopenDrv::createSubEntry(std::uint32_t index, std::uint32_t subIndex, const std::string& name, ODValue* value,
                                 bool owned) {
    CObjectDictionary& dictionary = _stack->dictionary();
    // Sub-index 0 can create its entry: with no entry at 0x2000, a call for 0x2000 sub 0 makes the
    // entry and puts the value on it. If the entry exists, or the index is invalid, the call goes
    // on to addSubindex() like any other sub-index.
    if (subIndex == 0 && dict::isValidIndex(index) && !dictionary.getEntry(index).isPresent()) {
        auto entry = std::make_unique<Entry>(index, this, dict::EntryKind::Record, name);
        // The value is attached before the entry is added, so the dictionary does not show an
        // entry that still lacks its value.
        entry->data().setValue(value, owned, true);
        dictionary.addEntry(index, std::move(entry));
        return;
    }
    auto object = std::make_unique<ODEntrySubindex>(index, subIndex, this, name);
    object->data().setValue(value, owned, true);
    dictionary.addSubindex(index, std::move(object));
}

void CCanopenDrv::addEntryListener(std::uint32_t index, std::uint32_t subIndex, IODListener* listener) {
    _stack->dictionary().getData(index, subIndex).addListener(listener);
}

void CCanopenDrv::removeEntryListener(std::uint32_t index, std::uint32_t subIndex, IODListener* listener) {
    _stack->dictionary().getData(index, subIndex).removeListener(listener);
}

// `done` counts the tries used up, and the result picks the pause before the next one: 0.3 s for
// 3, 5, 7 and 10, 0.2 s for 4. No pause follows the last transfer, whose result is returned
// whatever it is.
template <class Transfer>
std::int32_t CCanopenDrv::_retry(std::int32_t tries, Transfer&& transfer) {
    std::int32_t result = transfer();
    for (std::int32_t done = 1; done < tries; ++done) {
        switch (result) {
            case 3:
            case 5:
            case 7:
            case 10:
                os::delay(kRetryPauseShort);
                os::delay(kRetryPauseLong);
                break;
            case 4:
                os::delay(kRetryPauseLong);
                break;
            case 6:
            case 8:
                ++done;  // a remote refusal is not likely to change: it counts twice
                // The double count can use up the tries at once. With tries = 2, a first result of
                // 6 raises `done` to 2 and is returned without a repeat; with tries = 3, one
                // repeat follows, and then the loop's own increment ends it.
                if (done >= tries) return result;
                os::delay(kRetryPauseShort);
                os::delay(kRetryPauseLong);
                break;
            default:
                // Ends the series on success (0) and on codes not listed above, among them 1 for a
                // missing client entry and 9 for a busy channel, so a caller who wants to outwait
                // a busy channel needs a longer channelWait, not more tries.
                return result;
        }
        result = transfer();
    }
    return result;
}

std::int32_t CCanopenDrv::sdoUploadRetry(std::int32_t node, std::int32_t index, std::int32_t subIndex, void* buffer,
                                         std::int32_t bufferSize, std::int32_t* receivedSize, std::int32_t type,
                                         double timeout, double channelWait, std::int32_t tries) {
    // Each try takes and releases the node's channel anew, with the full timeout and channelWait,
    // so other callers can get in during the pauses. An argument check that throws ends the series
    // at once.
    return _retry(tries, [&] {
        return sdoUpload(node, index, subIndex, buffer, bufferSize, receivedSize, type, timeout, channelWait);
    });
}

std::int32_t CCanopenDrv::sdoDownloadRetry(std::int32_t node, std::int32_t index, std::int32_t subIndex,
                                           const void* data, std::int32_t size, std::int32_t type, double timeout,
                                           double channelWait, std::int32_t tries) {
    return _retry(tries, [&] { return sdoDownload(node, index, subIndex, data, size, type, timeout, channelWait); });
}

double CCanopenDrv::getLastSyncTime() {
    return _stack->sync().lastTime();
}

void CCanopenDrv::getNodeList(std::vector<NmtNodeRecord>& nodes) {
    nodes = _stack->nmt().copyNodes();
}

std::uint32_t CCanopenDrv::getNodeState(std::uint32_t node) {
    return _stack->nmt().nodeState(node);
}

}  // namespace canopen
