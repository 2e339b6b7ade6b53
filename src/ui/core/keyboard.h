#pragma once
/// The key mailbox between the host and the user-interface task: one key, and a manual-reset event set when it
/// arrives. A newer key replaces one not yet taken. The host's thread posts, the user-interface task takes; the key
/// is atomic and the event has its own lock.
#include <atomic>
#include <cstdint>

#include "facades/ui.h"
#include "kernel/sync/event.h"

namespace ui {

class CKeyboard {
public:
    static CKeyboard& instance();

    /// Stores the key and sets the event; never blocks.
    void post(Key key);
    /// Waits for a key at most the given program seconds (negative: without limit). @return a key is there
    bool waitKey(double seconds);
    bool hasKey();
    /// Waits for a key, resets the event and returns the key.
    Key takeKey();
    /// The last key, leaving the event as it is.
    Key lastKey() const;

private:
    os::CEvent _event;
    std::atomic<std::int32_t> _key{0};
};

}  // namespace ui
