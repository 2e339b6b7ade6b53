#pragma once
/// "РЕГУЛЯТОР РЕКУП": runs the regenerative-brake force regulator from the cab display. Digit 1 opens the command
/// request with the starting currents, digit 2 takes the edited speed and force and starts feeding the regulator,
/// which then steps at most every 0.5 s while the screen is painted and a section is known, sending the currents it
/// chooses; digit 9 stops feeding it and lowers the currents by 50 A; digit 0 and leaving by codes 9 or 10 close the
/// request and end the run. User-interface task only.
#include <optional>

#include "ui/regulators/regulator_screen.h"

namespace brake {
class RBR_regulator;
}

namespace ui {

class CRecupRegulCtrl : public regulators::RegulatorScreen {
public:
    /// @param regulator  the regulator it drives; the system's by default
    CRecupRegulCtrl(std::string_view title, brake::RBR_regulator& regulator);
    explicit CRecupRegulCtrl(std::string_view title);

    double editedSpeed() const { return _speed; }
    double editedForce() const { return _force; }
    bool running() const { return _running; }

    static constexpr double kStepPeriod = 0.5;  ///< s
    static constexpr double kMaxSpeed = 120.0;  ///< km/h
    static constexpr double kMaxForce = 500.0;  ///< kN

    /// N per motor of a train force in kN, shared by the four motors of each section; null below one section.
    static std::optional<double> perMotorForce(double forceKN, int sections);

private:
    void write(std::ostream& out) override;
    void onKey(Key key) override;
    void _step();

    brake::RBR_regulator& _regulator;
    double _speed = 60.0;
    double _force = 500.0;
    double _runSpeed = 0.0;
    double _runForce = 0.0;
    bool _running = false;
    double _stepTime = 0.0;
};

}  // namespace ui
