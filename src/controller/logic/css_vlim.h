#pragma once
/// The speed strategy: from the coordinate, the speed, the braking and coasting curves and three coasting forecasts
/// it decides whether the train stops pulling and coasts ("выбег"), rolls to a coasting point ("подкат"), brakes to
/// a lower limit ahead ("огран") or brakes because it is above the braking curve ("превыш."). It keeps one target
/// point with hysteresis; the mode feeds back into the next decision. Controller thread only.
#include "controller/logic/speed_strategy.h"

namespace controller {

class css_vlim final : public css_base {
public:
    enum Mode : int { None = 0, Coast = 1, Roll = 2, Limit = 3, OverSpeed = 4 };
    static constexpr double kForecastTime = 720.0;  // s, the coasting forecasts and a factor of the roll distance

    explicit css_vlim(Neighbours& world) : _world(world) {}

    bool isActive() override;
    int getType() const override { return 2; }
    std::string getStateText() override;
    std::string getName() const override { return "css_vlim"; }
    std::string getCause() override;

    /// Decides and makes the action of the mode.
    action::Action getAction();
    brake::command getBrakeCommand() const { return _brake; }
    int getMode() const { return _mode; }
    /// m/s, the speed the mode aims at, at the present coordinate.
    double getTargetSpeed();
    double targetX() const { return _targetX; }
    double targetV() const { return _targetV; }

private:
    struct Point {
        double x = 0.0;
        double v = 0.0;
    };
    double _brakeAt(double x) { return _world.velLimBrake(x); }
    double _coastAt(double x) { return _world.velLimVybeg(x); }
    bool _tractionOrGrade(double c);
    bool _tractionFree();
    bool _signalTest(int k);
    bool _followerTest();
    bool _tractionReach(double x, double u, double tv);
    bool _brakeTestCoast(double x, double v);
    bool _rollTest(double x, double u, si::xv pm, si::xv pM);
    /// The decision without the brake-test and hysteresis tail: the candidate mode and target.
    int _decide(double x, double u, double d, Point& candidate);
    Point _brakeEnd(const si::xv& p);

    Neighbours& _world;
    int _mode = None;
    double _targetX = 0.0;  // m
    double _targetV = 0.0;  // m/s
    brake::command _brake;
    double _pitfall = kmh(15.0);
};

}  // namespace controller
