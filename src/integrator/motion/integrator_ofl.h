#pragma once
/// The process "IntegratorOfl": every 0.2 s it moves the route database's operating speed-limit window with the
/// train, whether or not a route or an integrator exists. It takes only the route database's locks, never the
/// integrator's. One static instance, started by the system's start-up and stopped at shut-down.
#include "kelvo/api.h"
#include "kernel/process/process.h"

namespace integrator {

class IntegratorOfl final : public DiscrProcess {
public:
    static constexpr double kPeriod = 0.2;  // s

    IntegratorOfl();

protected:
    void code() override;
};

/// The one process (exported: hosts reach it by this name).
KELVO_API IntegratorOfl& getIntegratorOfl();

}  // namespace integrator
