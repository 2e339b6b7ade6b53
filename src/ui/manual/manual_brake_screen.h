#pragma once
/// "Ручное ПТ": the driver commands the pneumatic brake by hand. Each digit key asks the pneumatic brake controller
/// to bring the brake line to the target pressure of that digit in the present key control mode; key 5 steps the
/// mode within its group and digit 0 switches between the braking group (modes 0-2) and the release group (3, 4).
/// The text shows the device's state and pressures and the nine key targets, the one in force marked.
/// User-interface task only; the brake controller takes its own lock.
#include <string>

#include "ui/core/items.h"

namespace ui {

class CUiManualBrake : public CUILangTextWindow {
public:
    static constexpr std::uint32_t kTitleId = 89;
    /// While on, line 3 (command and partner or tail unit) stays empty; both debug switches are off at start and
    /// not stored.
    static bool hideCommandLine;
    /// Adds the charging-pressure line while on.
    static bool showChargingPressure;

    explicit CUiManualBrake(std::string_view title);

    /// Key 5 the next mode, digit 0 the other group, digits 1-9 their command. @return false: never consumed
    bool MsgKey(UserInterface& ui, Key key) override;
    /// Made current by the push-button controller: back to mode 1.
    void update() override { _mode = 1; }
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

    int mode() const { return _mode; }
    /// The target of a digit in a key control mode, Pa; -1 for a digit without one. Throws "Invalid key ctrl mode"
    /// for a mode outside 0..4.
    static double targetPressure(int mode, int digit);
    /// Seven characters: the digit's glyph, '>' when its target lies within 5000 Pa below (inclusive) to 5000 Pa
    /// above (exclusive) the target in force, its target in atm and two blanks; seven blanks without a target.
    /// @param current  the target in force, Pa
    std::string keyHint(int digit, double current) const;

private:
    void _applyKey(int digit);
    std::string _lineThree(int stateCode, double current);

    int _mode = 1;
};

}  // namespace ui
