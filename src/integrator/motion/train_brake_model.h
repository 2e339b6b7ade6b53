#pragma once
/// The pneumatic brake model with the own train as it stood when it was built: its sections, each coach's axles, its
/// brake coefficient and the release factor. The forecasts and the braking curves ask one model many times in a row,
/// so they read the train once. Built and dropped in the caller's thread; the library's own, never a host's.
#include <vector>

#include "integrator/motion/pneumo_brake.h"

namespace integrator {

class TrainBrakeModel {
public:
    /// @param pressureDrop  Pa
    explicit TrainBrakeModel(double pressureDrop);

    /// N: the number `PneumoBrakeModel::force` gives for the train as it stood at construction.
    double force(double v, double sinceApplication, double untilRelease, bool corrected) const;

private:
    PneumoBrakeModel m_model;
    int m_sections = 0;
    std::vector<int> m_axles;
    double m_brakeCoef = 0.0;
    double m_releaseFactor = 1.0;
};

}  // namespace integrator
