/*
 * Sets up a node's SDO service from its dictionary and routes the received frames. `construct` has
 * to come before `start` and `stop`, which check for it; it fills the client table and the lock
 * map that `findClient` and `busyLock` search later. `onCanFrame` offers full-length data frames
 * to the registered handlers, and a frame that none of them took is logged if its COB-ID belongs
 * to a known channel.
 */
#include "canopen/sdo/cano_sdo.h"

#include <algorithm>

#include "canopen/node/parameter_read.h"
#include "canopen/sdo/sdo_common.h"
#include "canopen/sdo/sdo_protocol.h"
#include "canopen/sdo/sdo_server.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/runtime_check.h"

namespace canopen {

namespace {

logs::CLogStream& cosdo() {
    return logs::get(logs::Cosdo);
}

}  // namespace

CCanoSdo::CCanoSdo(ISdoStack& stack) : _stack(stack) {}

// Defined here because `unique_ptr` needs the complete server type to delete it. The server is the
// last member and so is destroyed first, while the handler list still exists.
CCanoSdo::~CCanoSdo() = default;

void CCanoSdo::construct() {
    const CObjectDictionary& dictionary = _stack.dictionary();
    _serverRx = readParameter(dictionary, kServerParameters, 1, dict::DataType::U32);
    _serverTx = readParameter(dictionary, kServerParameters, 2, dict::DataType::U32);
    _nodeId = readParameter(dictionary, kNodeNumber, 0, dict::DataType::U32);
    // The transmit COB-ID is passed before the receive one, the reverse of the order in which they
    // are read above.
    _server = std::make_unique<CCanoSdoServer>(*this, _nodeId, _serverTx, _serverRx);
    for (std::uint32_t index = kFirstClient; index <= kLastClient; ++index) {
        if (!hasEntry(dictionary, index)) continue;
        SdoClientEntry entry;
        entry.txCobId = readParameter(dictionary, index, 1, dict::DataType::U32);
        entry.rxCobId = readParameter(dictionary, index, 2, dict::DataType::U32);
        entry.node = readParameter(dictionary, index, 3, dict::DataType::U8);
        _clients.push_back(entry);
        // Entries that name the same node share one lock, so it covers the node and not the single
        // entry.
        if (!_busyLocks.contains(entry.node))
            _busyLocks.emplace(entry.node, std::make_unique<os::CMutex>("SDOClientBusy"));
    }
    _constructed = true;
}

void CCanoSdo::_requireConstructed() const {
    if (!_constructed) util::runtimeCheckFailed("m_Constructed", __FILE__, __LINE__, "m_Constructed failed");
}

void CCanoSdo::start() {
    _requireConstructed();
    _server->start();
}

void CCanoSdo::stop() {
    _requireConstructed();
    _server->stopServing();
}

bool CCanoSdo::onCanFrame(const CanObj& frame) {
    bool taken = false;
    if (!frame.rtr && frame.candata.len == CanData::kMaxLength) {
        _handlers.notify([&](CSdoCobHandler& handler) {
            if (!handler.matches(frame.canid)) return;
            // Set before the offer, so that a frame dropped by a full queue counts as taken and is
            // not logged as unrequested too.
            taken = true;
            if (!handler.offer(frame))
                cosdo() << logs::Warn << "SDO recv queue overflow by " << sdo::FrameText{frame} << std::endl;
        });
    }
    if (!taken) _logUnrequested(frame);
    return taken;
}

void CCanoSdo::_logUnrequested(const CanObj& frame) const {
    for (const SdoClientEntry& client : _clients) {
        if (frame.canid == client.rxCobId)
            cosdo() << logs::All << "Non requested CSDO " << client.node << " RX " << sdo::FrameText{frame}
                    << std::endl;
        if (frame.canid == client.txCobId)
            cosdo() << logs::All << "Non requested CSDO " << client.node << " TX " << sdo::FrameText{frame}
                    << std::endl;
    }
    if (frame.canid == _serverRx)
        cosdo() << logs::Info << "Non requested SSDO RX " << sdo::FrameText{frame} << std::endl;
    if (frame.canid == _serverTx)
        cosdo() << logs::Warn << "Other transmission on SSDO TX " << sdo::FrameText{frame} << std::endl;
}

SdoClientEntry CCanoSdo::findClient(std::uint32_t node) const {
    // `construct` appends in index order, so the first match is the entry with the lowest index.
    const auto entry =
        std::find_if(_clients.begin(), _clients.end(), [node](const SdoClientEntry& e) { return e.node == node; });
    return entry != _clients.end() ? *entry : SdoClientEntry{};
}

os::CMutex* CCanoSdo::busyLock(std::uint32_t node) {
    const auto lock = _busyLocks.find(node);
    return lock != _busyLocks.end() ? lock->second.get() : nullptr;
}

}  // namespace canopen
