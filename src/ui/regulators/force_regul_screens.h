#pragma once
/// The two force-regulator test screens over the values the regulators publish while they step.
///
/// "РЕГУЛЯТОР ТЯГИ  2" (`CTractionRegulCtrl`) gives the traction device a task of a target speed and a maximum force,
/// renewed at most every 0.5 s while the screen is painted; digit 9 lowers the target to 0 and ends the run once the
/// device is free (at most 12 renewals), codes 9 and 10 end it at once with a stop task; digits 1 and 0, pressed five
/// times, ask the trace journal to delete or rotate its file. "РЕГУЛЯТОР РЕКУП 2" (`CRecupRegulatorCtrl`) hands the
/// target speed and force to the recuperation test process and raises its start and stop requests; it steps nothing
/// itself. User-interface task only.
#include <cstdint>
#include <string>

#include "ui/regulators/regulator_screen.h"

namespace ui {

namespace regulators {

/// The traction device as the traction regulator screen commands it; `systemTractionDevice()` forwards to the
/// control-device layer, a test gives its own.
class TractionDevice {
public:
    virtual ~TractionDevice() = default;
    /// Hands the device a task. @param v  m/s  @param maxForce  N  @param op  field-weakening stage  @param maxI  A
    virtual void operate(double v, double maxForce, int op, double maxI) = 0;
    /// The device applies no force.
    virtual bool isFree() = 0;
};
TractionDevice& systemTractionDevice();

/// The signed acceleration with four decimals in six characters: "+.0123", "-.0123", " .0000"; values above 50 are
/// taken as 0.
std::string accelerationText(double a);
/// KiB left before the journal stops writing, "%5dj", 0 when none.
std::string journalText(std::int64_t freeSpace, std::int64_t written);
/// The speed, the measured speed, the calculated target and the run text that both screens share (line 3 of the
/// traction screen).
std::string speedLine(double shownSpeed, bool running);
/// "F", the step mark, the force and the force sums; `atMaxMark` before the force term.
std::string forceLine(int force, char atMaxMark);

}  // namespace regulators

class CTractionRegulCtrl : public regulators::RegulatorScreen {
public:
    /// @param device  the traction device it gives the task; the system's by default
    CTractionRegulCtrl(std::string_view title, regulators::TractionDevice& device);
    explicit CTractionRegulCtrl(std::string_view title);

    double editedSpeed() const { return _speed; }
    double editedForce() const { return _force; }
    bool running() const { return _running; }
    int countdown() const { return _countdown; }

    static constexpr double kStepPeriod = 0.5;   ///< s
    static constexpr double kMaxSpeed = 200.0;   ///< km/h, cyclic
    static constexpr double kMaxForce = 1000.0;  ///< kN, cyclic
    static constexpr int kStopRenewals = 12;
    static constexpr double kMaxArmatureCurrent = 1200.0;  ///< A, the armature current limit of every task
    static constexpr int kJournalPresses = 5;

private:
    void write(std::ostream& out) override;
    void onKey(Key key) override;
    void _renew();
    std::string _title() const;

    regulators::TractionDevice& _device;
    double _speed = 4.0;
    double _force = 500.0;
    double _runSpeed = 0.0;
    double _runForce = 0.0;
    bool _running = false;
    double _stepTime = 0.0;
    int _countdown = 0;
    int _deletes = 0;
    int _rotates = 0;
};

class CRecupRegulatorCtrl : public regulators::RegulatorScreen {
public:
    explicit CRecupRegulatorCtrl(std::string_view title);

    double editedSpeed() const { return _speed; }
    double editedForce() const { return _force; }

    static constexpr double kMaxSpeed = 200.0;  ///< km/h, cyclic
    static constexpr double kMaxForce = 500.0;  ///< kN, cyclic

private:
    void write(std::ostream& out) override;
    void onKey(Key key) override;

    double _speed = 200.0;
    double _force = 100.0;
    bool _active = false;
};

}  // namespace ui
