// The driver's SDO client operations: argument checks, the node's client entry and busy lock, one transfer.
#include <cmath>

#include "canopen/node/canopen_drv.h"
#include "canopen/sdo/cano_sdo.h"
#include "canopen/sdo/sdo_download.h"
#include "canopen/sdo/sdo_upload.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/format.h"
#include "kernel/util/runtime_check.h"

namespace canopen {

namespace {

// Both codes are part of the result contract in ICanopen, and the retry loop treats them as final.
constexpr std::int32_t kNoClientEntry = 1;
constexpr std::int32_t kChannelBusy = 9;

// Runs before the casts to unsigned further on, where a negative number would turn into a large
// one. Node 0 is refused, so the range is 1 to 127.
void checkAddress(std::int32_t dstNodeId, std::int32_t dstIdx, std::int32_t dstSubIdx) {
    KELVO_CHECK(dstNodeId > 0);
    KELVO_CHECK(dstNodeId <= 127);
    KELVO_CHECK(dstIdx >= 0);
    KELVO_CHECK(dstIdx < 0x10000);
    KELVO_CHECK(dstSubIdx >= 0);
    KELVO_CHECK(dstSubIdx < 0x100);
}

void logRequest(const char* what, std::int32_t node, std::int32_t index, std::int32_t subIndex, const char* sizeName,
                std::int32_t size, std::int32_t type) {
    logs::get(logs::Cosdo) << logs::Debug << what << node << util::format(" id %.4Xh %.2Xh", index, subIndex)
                           << sizeName << size << " type:" << sdoTransferTypeName(type) << std::endl;
}

/// Holds the node's busy lock for one transfer, taken within the channel wait.
class ChannelHold {
public:
    ChannelHold(os::CMutex* lock, double channelWait) : _lock(lock) {
        // A node without a lock counts as not held, which the caller sees as a busy channel.
        if (_lock == nullptr) return;
        // Only positive infinity waits without limit. A negative wait, minus infinity included,
        // becomes 0.
        _held = std::isinf(channelWait) && channelWait > 0 ? _lock->wait() : _lock->waitFor(std::max(channelWait, 0.0));
    }
    ~ChannelHold() {
        // Unlocks only what was really taken; after a timed-out wait the lock belongs to another
        // transfer.
        if (_held) _lock->unlock();
    }
    ChannelHold(const ChannelHold&) = delete;
    ChannelHold& operator=(const ChannelHold&) = delete;
    bool held() const { return _held; }

private:
    os::CMutex* _lock;
    bool _held = false;
};

// Finds the client entry, takes the channel and runs the transfer, in that order, so a node
// without an entry fails at once instead of waiting first.
template <class Transfer>
std::int32_t onChannel(CCanoStack& stack, std::int32_t node, double channelWait, Transfer&& transfer) {
    CCanoSdo& sdo = stack.sdo();
    const SdoClientEntry entry = sdo.findClient(static_cast<std::uint32_t>(node));
    // The lookup reports a miss through the entry itself: its node number then differs from the
    // one asked for.
    if (entry.node != static_cast<std::uint32_t>(node)) {
        logs::get(logs::Cosdo) << logs::Error << "No client SDO entry for node " << node << " in OD" << std::endl;
        return kNoClientEntry;
    }
    // Lives until the transfer's result has been formed, so the lock is also given back when the
    // transfer throws.
    ChannelHold hold(sdo.busyLock(static_cast<std::uint32_t>(node)), channelWait);
    if (!hold.held()) return kChannelBusy;
    return transfer(sdo, entry);
}

}  // namespace

std::int32_t CCanopenDrv::sdoUpload(std::int32_t node, std::int32_t index, std::int32_t subIndex, void* buffer,
                                    std::int32_t bufferSize, std::int32_t* receivedSize, std::int32_t type,
                                    double timeout, double channelWait) {
    // Logged before the checks, so a request they refuse still leaves its numbers in the debug
    // log.
    logRequest("SDO Client Upload from ", node, index, subIndex, " bufsize ", bufferSize, type);
    checkAddress(node, index, subIndex);
    // The failed condition's text goes into the exception, which makes the name of this local part
    // of the message.
    const std::int32_t bufSize = bufferSize;
    KELVO_CHECK(bufSize >= 0);
    return onChannel(*_stack, node, channelWait, [&](CCanoSdo& sdo, const SdoClientEntry& entry) {
        // The endpoint exists for this one transfer and is destroyed inside the lambda, before the
        // channel is released to the next caller.
        CSDOu endpoint(sdo, static_cast<std::uint32_t>(node), entry.txCobId, entry.rxCobId);
        return code(endpoint.upload(static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(subIndex), buffer,
                                    bufferSize, receivedSize, static_cast<sdo::TransferKind>(type), timeout));
    });
}

std::int32_t CCanopenDrv::sdoDownload(std::int32_t node, std::int32_t index, std::int32_t subIndex, const void* data,
                                      std::int32_t size, std::int32_t type, double timeout, double channelWait) {
    logRequest("SDO Client Download to ", node, index, subIndex, " size ", size, type);
    checkAddress(node, index, subIndex);
    // Stricter than the upload, which accepts a buffer size of 0: a download needs at least one
    // byte.
    KELVO_CHECK(size > 0);
    return onChannel(*_stack, node, channelWait, [&](CCanoSdo& sdo, const SdoClientEntry& entry) {
        CSDOd endpoint(sdo, static_cast<std::uint32_t>(node), entry.txCobId, entry.rxCobId);
        return code(endpoint.download(static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(subIndex), data,
                                      size, static_cast<sdo::TransferKind>(type), timeout));
    });
}

}  // namespace canopen
