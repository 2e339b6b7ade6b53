#pragma once
/// The TIME consumer of a node and the placeholder of its layer setting services.
///
/// Threads: frames come on the adapter's receive thread; callbacks are subscribed by the application while the
/// node starts and at any time after; `_lock` guards the list, which is copied before the callbacks run.
#include <cstdint>
#include <vector>

#include "canopen/can/can_types.h"
#include "canopen/node/node_state.h"
#include "platform/sync.h"

namespace canopen {

class CCanoStack;

class CCanoTime {
public:
    /// Two little-endian words of the TIME frame: bytes 0..3 and bytes 4..7.
    using Callback = void (*)(std::uint32_t low, std::uint32_t high);

    explicit CCanoTime(CCanoStack& stack) : _stack(stack) {}

    /// Enabled when the dictionary has object 0x1012, whose value is the TIME identifier.
    void construct();
    void subscribe(Callback callback);
    void unsubscribe(Callback callback);
    /// Takes a frame with the TIME identifier (also without callbacks); the bytes a short frame lacks are 0.
    bool onFrame(const CanObj& frame);

    bool isEnabled() const { return _enabled; }
    CanId cobId() const { return _cobId; }

private:
    CCanoStack& _stack;
    CanId _cobId;
    bool _enabled = false;
    platform::Mutex _lock{"CanoTime"};
    std::vector<Callback> _callbacks;
};

/// The layer setting services hold the node's identity; they take no frame and send none.
class CCanoLss {
public:
    CCanoLss(CCanoStack& stack, NodeIdentity identity) : _stack(stack), _identity(identity) {}
    void construct() {}
    bool onFrame(const CanObj&) { return false; }
    const NodeIdentity& identity() const { return _identity; }

private:
    [[maybe_unused]] CCanoStack& _stack;
    NodeIdentity _identity;
};

}  // namespace canopen
