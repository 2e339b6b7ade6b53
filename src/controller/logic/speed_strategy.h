#pragma once
/// The speed strategies of the main controller and what they share: the interface that the controller logic asks,
/// the speed unit, and the forecasts they run. They own no thread and no lock: the controller logic steps them on
/// its own thread.
#include <string>

#include "controller/core/neighbours.h"
#include "facades/controller.h"

namespace controller {

/// km/h as m/s.
constexpr double kmh(double v) {
    return v / 3.6;
}

/// A speed strategy: its decision, its kind and its texts.
class css_base {
public:
    virtual ~css_base() = default;
    /// Runs the decision. @return whether the strategy wants to act
    virtual bool isActive() = 0;
    virtual int getType() const = 0;
    virtual std::string getStateText() = 0;
    virtual std::string getName() const = 0;
    virtual std::string getCause() = 0;
};

/// A coasting forecast from (x, v): no force, stopped by standstill (`limit` 0) or also by the braking curve (1).
integrator::ProbegResult coastFor(Neighbours& world, double x, double v, double seconds, int limit);
integrator::ProbegResult coastTo(Neighbours& world, double x, double v, double target, int limit);

}  // namespace controller
