#pragma once
/// The mass of a train as a function of the distance from its tail, m: built once from a snapshot of the train's
/// coaches, then read without locks by the thread that built it. Lengths are always metres.
#include "integrator/train/train.h"
#include "kernel/util/interpolation.h"

class CTrainWeightCurve {
public:
    /// Throws kernel::Error for a train of more than 255 coaches.
    explicit CTrainWeightCurve(const CTrain& train);

    double getMass() const { return _mass; }      ///< kg
    double getLength() const { return _length; }  ///< m
    /// The mass within d metres of the tail, kg.
    double getMassAt(double d) const { return _curve.value(d); }

private:
    double _mass = 0.0;
    double _length = 0.0;
    util::CLinearTable _curve;
};
