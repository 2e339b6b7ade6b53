#include "host/speed_judge.h"

namespace host::faults {

void SpeedJudge::follow(const TraceSample& s) {
    _sample = s;
    _inForce = _limit.add(s);
}

bool SpeedJudge::breaks(const State& s) {
    const double t = _sample.t;
    const double v = _sample.v;
    if (s.sensorLost) {
        _lost = true;
        _backSince.reset();
        return false;
    }
    if (_lost) {
        _lost = false;
        _backSince = t;
    }
    // What the loss left: the train ran on as last commanded while the system knew neither its speed nor reached
    // its traction.
    if (_backSince) {
        const bool underLimit = !_inForce || v <= *_inForce;
        if (!underLimit && t - *_backSince < kTakeInHand) return false;
        _backSince.reset();
    }
    if (!_sample.automatic || s.keyPending || s.movedByDriver || !_inForce) return false;
    return v > *_inForce + kExcessAllowed;
}

}  // namespace host::faults
