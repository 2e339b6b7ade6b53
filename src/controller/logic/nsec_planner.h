#pragma once
/// Follows the train through the neutral sections of the catenary: near a section it keeps a stage (1 the head at
/// the section, 2 in distributed traction the tail), and when a coasting forecast shows the train about to run into
/// the section it switches the electric brake off, restoring it when the zone is left. It also gives the speed at
/// which coasting still carries the train out of the section and a cause text with the distance to it. Its action
/// takes no part in the controller's choice. Controller thread only.
#include "controller/logic/speed_strategy.h"

namespace controller {

class NSecPlanner {
public:
    static constexpr double kLookAhead = 20.0;  // s, T
    static constexpr double kMargin = 100.0;    // m, H

    explicit NSecPlanner(Neighbours& world) : _world(world) {}

    /// The zone test.
    bool isActive();
    /// The stage while the zone test holds, else 0.
    int getStage();
    action::Action getAction();
    std::string getCause();
    std::string getSpeedText();
    /// m/s, the speed from which coasting leaves the section at 25 km/h; 0 when none does.
    double getRequiredSpeed();
    /// The stage as the last step left it.
    int stage() const { return _stage; }
    /// The zone test held at its last run.
    bool inZone() const { return _active; }

private:
    void _step();
    void _restoreElectro();

    Neighbours& _world;
    storage::nsections::elem _section;
    bool _electroHeld = false;
    int _stage = 0;
    bool _active = false;
};

}  // namespace controller
