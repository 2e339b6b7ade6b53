#pragma once
/// Follows the brake-line and main-reservoir pressures and tells when either falls faster than a service braking
/// would: at least 80 % of the sample pairs of the last 3 s fall faster than 20000 Pa/s. Not locked: the pressure
/// sensor feeds and reads it under its own lock.
#include "sensors/base/cicl_bufer.h"

namespace sensors {

class DropDetector {
public:
    /// Adds a sample and evaluates again. With fewer than two samples, or when no pair has two distinct times, the
    /// flags keep their values. @param line, reservoir  Pa  @param time  program time, s
    void add(double line, double reservoir, double time);
    bool isLineFalling() const { return _lineFalling; }
    bool isReservoirFalling() const { return _reservoirFalling; }

private:
    struct Sample {
        double line = 0.0;
        double reservoir = 0.0;
        double time = 0.0;
    };
    static constexpr unsigned kSamples = 20;

    CCiclBufer<Sample> _samples{kSamples};
    bool _lineFalling = false;
    bool _reservoirFalling = false;
};

}  // namespace sensors
