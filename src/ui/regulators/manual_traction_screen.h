#pragma once
/// "ТЯГА->РЕКУПЕРАЦИЯ": traction or regenerative braking driven by hand with analog set-points sent straight to the
/// locomotive control system. Traction mode sends each change of the armature current or the field-weakening stage
/// at once; recuperation mode edits speed, armature and field current and sends them by digit 9. Codes 9 and 10
/// switch the mode (shown when the screen is next opened). User-interface task only.
#include "ui/regulators/regulator_frame.h"
#include "ui/regulators/regulator_screen.h"

namespace ui {

class CUiManualAnalogTraction : public regulators::RegulatorScreen {
public:
    /// @param traction  starts in traction mode
    CUiManualAnalogTraction(std::string_view title, bool traction);

    bool MsgKey(UserInterface& ui, Key key) override;

    bool tractionMode() const { return _traction; }
    int tractionCurrent() const { return _iarm; }
    int stage() const { return _op; }
    int recupSpeed() const { return _recupV; }
    int recupArmature() const { return _recupIarm; }
    int recupField() const { return _recupIfld; }

    static constexpr int kMaxCurrent = 900;  ///< A
    static constexpr int kMaxStage = 3;
    static constexpr int kMaxSpeed = 120;  ///< km/h

private:
    void write(std::ostream& out) override;
    void onKey(Key key) override;
    void _tractionKey(int digit);
    void _recupKey(int digit);
    void _editTraction();
    void _editRecup();
    void _sendTraction();

    bool _traction;
    int _iarm = 0;
    int _op = 0;
    int _recupV = 0;
    int _recupIarm = 150;
    int _recupIfld = 250;
    regulators::ZeroThenClose _closing;
};

}  // namespace ui
