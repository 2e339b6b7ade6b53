#pragma once
/// "Рекуперация": the driver commands regenerative braking by hand. In current mode the digits step the armature
/// and field current set-points, which go to the locomotive control system, the armature one kept within a limit
/// of the section count and speed, the field one raised while it is less than 150 A above it; in speed mode the
/// digits set a braking target speed and every control step asks the brake force regulator for the currents that
/// hold it. The control step runs inside the text operation, at most once per 0.5 s, so nothing runs while the
/// screen is not shown.
///
/// User-interface task; `_lock` ("CUiManualRecuper::mxSync") is held through each key and each text, so that a key
/// never interleaves with a control step.
#include <string>

#include "kernel/sync/mutex.h"
#include "ui/core/painter.h"
#include "ui/manual/manual_io.h"

namespace ui {

class CUiManualRecuper : public CUITextWindow {
public:
    enum class State : int { Ready = 0, Start = 1, PickUp = 2, Release = 4, Change = 5, Hold = 6 };
    enum Mode : int { CurrentMode = 0, SpeedMode = 1 };

    static constexpr double kStepPeriod = 0.5;       ///< s between control steps
    static constexpr double kStartArmature = 150.0;  ///< A
    static constexpr double kStartField = 300.0;     ///< A
    static constexpr int kMaxSpeed = 120;            ///< km/h, of the speed keys

    explicit CUiManualRecuper(std::string_view title, ManualIo& io = systemManualIo());

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

    State state() const;
    int mode() const;
    double armatureSetpoint() const;  ///< A
    double fieldSetpoint() const;     ///< A
    int speedSetpoint() const;        ///< km/h
    bool isSuspended() const;

    /// The armature and field current limits, A, of a section count at a speed. @param kmh  km/h
    static std::pair<double, double> currentLimits(int sections, double kmh);

private:
    void _key(Key key);
    void _controlStep();
    void _takeMeasured();
    void _speedStep();
    void _correctorI();
    void _calculatorI(int delta);
    std::string _text();
    void _tellCoupledTrain(double speed);

    ManualIo& _io;

    mutable os::CMutex _lock{"CUiManualRecuper::mxSync"};
    int _mode = CurrentMode;
    State _state = State::Ready;
    double _iarmTask = 0.0;  ///< A
    double _iarmPrevious = 0.0;
    double _ifldTask = 0.0;  ///< A
    int _speed = 0;          ///< km/h
    bool _suspended = false;
    bool _resetPending = true;
    bool _fieldFirst = true;
    double _lastStep = 0.0;  ///< s, program time
};

}  // namespace ui
