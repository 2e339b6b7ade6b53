#pragma once
/// "Ручная тяга": the driver commands traction by hand through the traction device, in speed mode (a target speed,
/// held with the controller's force limit) or force mode (a force, with the target speed 201 km/h), with the
/// field-weakening stage and, on a distributed-traction master, a force for the slave. Digits 0-8 send the whole
/// task at once; key 9 chooses the mode of the next task. While manual traction is not active the set-points
/// follow the measured speed and force, so that the first key starts from the present values.
/// User-interface task only; no lock of its own.
#include <string>

#include "ui/core/items.h"
#include "ui/manual/manual_io.h"

namespace ui {

class CUiManualTraction : public CUILangTextWindow {
public:
    static constexpr std::uint32_t kTitleId = 82;
    enum Mode : int { ForceMode = 0, SpeedMode = 1 };

    static constexpr int kMaxSpeed = 90;    ///< km/h, of the speed keys
    static constexpr int kMaxForce = 1000;  ///< kN, of the force keys

    explicit CUiManualTraction(ManualIo& io = systemManualIo());

    /// The key table of the two modes; never consumed.
    bool MsgKey(UserInterface& ui, Key key) override;
    /// Made current by the push-button controller: the speed set-point takes the measured speed.
    void update() override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

    bool isActive() const { return _active; }
    int speedSetpoint() const { return _speed; }
    int forceSetpoint() const { return _force; }
    int slaveForceSetpoint() const { return _slaveForce; }
    int stage() const { return _stage; }
    int appliedMode() const { return _appliedMode; }
    int selectedMode() const { return _selectedMode; }
    int smallStep() const { return _smallStep; }
    int largeStep() const { return _largeStep; }

private:
    void _key(UserInterface& ui, Key key);
    void _apply();
    void _reset();
    void _sendZero();
    void _track();
    void _setSteps();
    void _tellCoupledTrain(double speed);

    ManualIo& _io;

    int _speed = 0;               ///< km/h
    int _force = kMaxForce;       ///< kN
    int _slaveForce = kMaxForce;  ///< kN
    int _measuredForce = 0;       ///< N
    int _stage = 0;
    bool _active = false;
    int _appliedMode = SpeedMode;
    int _selectedMode = SpeedMode;
    int _smallStep = 10;  ///< kN
    int _largeStep = 50;  ///< kN
};

}  // namespace ui
