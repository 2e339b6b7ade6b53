/*
 * Turns received TIME frames into calls with two 32-bit words. construct() settles whether frames
 * are taken and on which identifier, so it has to run before onFrame(), which reads both fields
 * without `_lock`.
 */
#include "canopen/node/cano_time.h"

#include <algorithm>

#include "canopen/node/cano_stack.h"
#include "canopen/node/parameter_read.h"
#include "kernel/sync/lock.h"

namespace canopen {

namespace {
constexpr std::uint32_t kTimeCobIdIndex = 0x1012;
}

void CCanoTime::construct() {
    // Switched off first, so a read that throws below leaves the service disabled.
    _enabled = false;
    _cobId = 0;
    const CObjectDictionary& dictionary = _stack.dictionary();
    if (!hasEntry(dictionary, kTimeCobIdIndex)) return;
    _cobId = readParameter(dictionary, kTimeCobIdIndex, 0, dict::DataType::Any);
    _enabled = true;
}

void CCanoTime::subscribe(Callback callback) {
    os::Lock lock(_lock);
    if (std::find(_callbacks.begin(), _callbacks.end(), callback) == _callbacks.end()) _callbacks.push_back(callback);
}

void CCanoTime::unsubscribe(Callback callback) {
    os::Lock lock(_lock);
    std::erase(_callbacks, callback);
}

bool CCanoTime::onFrame(const CanObj& frame) {
    if (!_enabled || frame.canid != _cobId) return false;
    std::uint8_t bytes[CanData::kMaxLength] = {};
    std::copy_n(frame.candata.data, std::min<std::size_t>(frame.candata.len, CanData::kMaxLength), bytes);
    std::vector<Callback> callbacks;
    {
        // The callbacks run outside the lock and may therefore subscribe or unsubscribe; one
        // removed meanwhile can still get this frame.
        os::Lock lock(_lock);
        callbacks = _callbacks;
    }
    for (Callback callback : callbacks)
        callback(detail::loadLittleEndian<std::uint32_t>(bytes), detail::loadLittleEndian<std::uint32_t>(bytes + 4));
    return true;
}

}  // namespace canopen
