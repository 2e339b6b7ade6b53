#pragma once
/// Watches the nearest neutral section of the catenary ahead and tells the driver about it: a first warning, then,
/// during automatic driving, a prompt to set the driver's controller to 0 before the section and one to set it to
/// maximum once the catenary voltage is back behind it. It keeps the near-section flag that the controller and a
/// unit driver read. Its own thread steps it every 2 s; the two flags are atomics that other threads read and set.
#include <atomic>

#include "controller/core/neighbours.h"
#include "kernel/process/process.h"

namespace controller {

class NSecMonitor final : public DiscrProcess {
public:
    static constexpr double kPeriod = 2.0;            // s
    static constexpr double kSearchBack = 700.0;      // m
    static constexpr double kInformTime = 45.0;       // s
    static constexpr double kInformDistance = 500.0;  // m
    static constexpr double kGuideTime = 25.0;        // s
    static constexpr double kGuideDistance = 400.0;   // m
    static constexpr double kGuideHold = 300.0;       // m
    static constexpr double kVoltageWindow = 40.0;    // s
    static constexpr double kJumpBack = 300.0;        // m

    explicit NSecMonitor(Neighbours& world = neighbours());
    ~NSecMonitor() override;

    bool isNearSection() const { return _near.load(); }
    /// A new route: the next step searches again.
    void routeChanged() { _routeChanged.store(true); }
    /// One step, as the thread runs it.
    void step();

protected:
    void code() override { step(); }

private:
    void _popup(std::string_view caption, std::string_view text);
    void _log(const char* what, double x, double v, double dx, double dt);

    Neighbours& _world;
    storage::nsections::elem _section;
    double _lastX = 0.0;  // m
    bool _informPending = true;
    bool _guidePending = true;
    bool _afterPending = true;
    double _voltageTime = 0.0;  // program time, 0 not yet
    std::atomic<bool> _near{false};
    std::atomic<bool> _routeChanged{true};
};

NSecMonitor& theNSecMonitor();

}  // namespace controller
