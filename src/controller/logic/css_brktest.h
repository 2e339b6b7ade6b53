#pragma once
/// The brake test on the move at the route's brake-test places: from 4000 m before a place until 500 m after it the
/// train is brought to the place's test speed, braked by 10 km/h with the pneumatic brake once past the place, and
/// the release awaited. Near the place the electric brake is switched off, and back on when the zone is left.
/// Controller thread only.
#include "controller/logic/speed_strategy.h"

namespace controller {

class css_brktest final : public css_base {
public:
    enum State : int { Idle = 0, CoastDown = 1, Hold = 2, TestBraking = 3, WaitRelease = 4 };

    explicit css_brktest(Neighbours& world) : _world(world) {}

    /// The zone test.
    bool isActive() override;
    int getType() const override { return 4; }
    std::string getStateText() override;
    std::string getName() const override { return "css_brktest"; }
    std::string getCause() override;

    action::Action getAction();
    bool isEngaged() const { return _engaged; }
    /// m/s
    double getTargetSpeed();
    int state() const { return _state; }
    const storage::brkchk::elem& place() const { return _place; }

private:
    void _update();
    action::Action _stateAction();
    void _restoreElectro();

    Neighbours& _world;
    storage::brkchk::elem _place;
    brake::command _brake;
    bool _engaged = false;
    bool _electroHeld = false;
    int _state = Idle;
};

}  // namespace controller
