#pragma once
/// "Предрейсовый тест": the driver's screen of the pre-trip test of brakes and traction. It chooses the test (both,
/// the pneumatic brake only, traction only), starts it, and shows the verdicts and the step in progress; a refused
/// start is explained in a popup. Every value is read from the test at each paint, through its accessors, which
/// copy under the test's own lock; the screen keeps no copy. User-interface task only.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/painter.h"

namespace controller {
class BRD;
}

namespace ui {

/// The text of a verdict of the pre-trip test (`controller::BRD::Verdict`); empty for an unknown code.
/// @param full  the long form ("ПРОЙДЕН"), else the one-character form ("+")
std::string testVerdictText(int verdict, bool full);
/// The popup that explains why a test was not started (the starters' refusal codes); nothing for a code without
/// one. Also used by the tail unit's before-departure test.
void showTestRefusal(int code);

class CPretripTestScr : public CUITextWindow {
public:
    /// What starting runs, and which detail the screen shows.
    enum Selection : int { Overview = 0, PneumoDetail = 1, TractionDetail = 2 };

    /// @param test  the pre-trip test it shows and starts; the system's by default
    CPretripTestScr(std::string_view title, std::uint16_t id, std::uint8_t mask);
    CPretripTestScr(std::string_view title, std::uint16_t id, std::uint8_t mask, controller::BRD& test);

    /// Digit 0 the overview, 2 the pneumatic brake, 3 traction; 1 starts the selected test; 9 stops the running
    /// one in service mode only.
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return "\n"; }

    /// Starts the selected test (the overview runs both). @return true when it started; else the refusal popup
    bool startTest();
    int selection() const { return _selection; }

private:
    void _overview(std::string& text, int running);
    void _pneumoDetail(std::string& text, int verdict);
    void _tractionDetail(std::string& text, int verdict);

    controller::BRD& _test;
    int _selection = Overview;
};

}  // namespace ui
