#pragma once
/// An output that is opened before it is attached as a sink and closed after it is detached: the serial port and
/// "log.log". Switching it on while it is open, or off while it is closed, changes nothing.
#include <ostream>

#include "kernel/logs/log_registry.h"
#include "kernel/sync/lock.h"
#include "platform/sync.h"

namespace logs {

/// @param lock  guards the output's device while it is switched
template <class IsOpen, class Open, class Close>
void switchOutput(platform::Mutex& lock, std::ostream& stream, bool on, bool colour, IsOpen isOpen, Open open,
                  Close close) {
    os::Lock hold(lock);
    if (on) {
        // A device that does not open leaves the output off; a later switch-on tries again.
        if (isOpen() || !open()) return;
        stream.clear();
        CLogRegistry::instance().addSink(stream, colour);
    } else {
        CLogRegistry::instance().removeSink(stream);
        if (isOpen()) close();
    }
}

}  // namespace logs
