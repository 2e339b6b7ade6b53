#pragma once
// A consumer of an adapter's frames that tests can wait on, from any thread.
#include <cstdint>
#include <vector>

#include "canopen/can/ican.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/sync.h"

namespace canopen::test {

class FrameLog final : public IDllConsumer {
public:
    void dll_on_candata(const CanObj& frame, const CCanSettings&) override {
        os::Lock lock(_lock);
        _frames.push_back(frame);
    }
    std::vector<CanObj> frames() const {
        os::Lock lock(_lock);
        return _frames;
    }
    std::size_t size() const { return frames().size(); }
    /// Polls until `count` frames have come, at most `seconds` of program time.
    bool waitFor(std::size_t count, double seconds) const {
        const double end = os::time() + seconds;
        while (size() < count) {
            if (os::time() > end) return false;
            os::delay(0.001);
        }
        return true;
    }

private:
    mutable platform::Mutex _lock{"FrameLog"};
    std::vector<CanObj> _frames;
};

/// Polls a condition every millisecond of program time, at most `seconds`.
template <class Condition>
bool eventually(Condition&& condition, double seconds) {
    const double end = os::time() + seconds;
    while (!condition()) {
        if (os::time() > end) return false;
        os::delay(0.001);
    }
    return true;
}

}  // namespace canopen::test
