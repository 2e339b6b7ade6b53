#include "integrator/train/weight_curve.h"

#include "kernel/error.h"

CTrainWeightCurve::CTrainWeightCurve(const CTrain& train) {
    const std::vector<Coache> coaches = train.coaches();
    if (coaches.size() > static_cast<std::size_t>(CTrain::kMaxCoaches))
        throw kernel::Error("CTrainWeightCurve::  coacheCount is invalid");
    _curve.add(0.0, 0.0);
    for (auto c = coaches.rbegin(); c != coaches.rend(); ++c) {
        _length += c->lengthInMetres();
        _mass += c->getWeight();
        _curve.add(_length, _mass);
    }
    const CLocomotiv loco = train.getLoco();
    _length += loco.getLength();
    _mass += loco.getWeight();
    _curve.add(_length, _mass);
    _curve.prepare();
}
