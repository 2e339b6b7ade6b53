#pragma once
/// "Изменить течение": the program clock, the time of day and the clock's scale, which the digit keys and the
/// arrows double, halve or reset. A new scale goes to the program clock and to the two radio-link subsystems that
/// keep time with their partners. Used by the user-interface task.
#include "ui/core/painter.h"

namespace ui {

class CTimerScr : public CUITextWindow {
public:
    static constexpr double kMinimumScale = 0.1;
    /// A doubled or halved scale this close to 1 becomes 1 again.
    static constexpr double kSnapLow = 0.85;
    static constexpr double kSnapHigh = 1.15;

    explicit CTimerScr(std::string_view title);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return "-"; }
};

}  // namespace ui
