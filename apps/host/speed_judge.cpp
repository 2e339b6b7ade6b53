#include "host/speed_judge.h"

namespace host::faults {

bool SpeedJudge::breaks(const State& s) {
    if (s.sensorLost) {
        _lost = true;
        _backSince.reset();
        return false;
    }
    if (_lost) {
        _lost = false;
        _backSince = s.t;
    }
    // What the loss left: the train ran on as last commanded while the system knew neither its speed nor reached
    // its traction.
    if (_backSince) {
        const bool underLimit = !s.limit || s.v <= *s.limit;
        if (!underLimit && s.t - *_backSince < kTakeInHand) return false;
        _backSince.reset();
    }
    if (!s.automatic || s.keyPending || s.movedByDriver || !s.limit) return false;
    return s.v > *s.limit + kExcessAllowed;
}

}  // namespace host::faults
