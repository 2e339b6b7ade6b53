#pragma once
/// "ПЕСОК": the sanding test carried out by the locomotive control system. Digits 1 to 4 set the period and the
/// length of one delivery in steps of 0.5 s within 0..5 s; digit 9 opens the command request and sends both times,
/// digit 0 sends the zero command and closes the request once the exchange has taken it, also when the screen is left
/// at once. Leaving the screen stops nothing else. User-interface task only.
#include "ui/regulators/regulator_frame.h"
#include "ui/regulators/regulator_screen.h"

namespace ui {

class CScrVORASandTest : public regulators::RegulatorScreen {
public:
    explicit CScrVORASandTest(std::string_view title);

    bool MsgKey(UserInterface& ui, Key key) override;

    double period() const { return _period; }
    double duration() const { return _duration; }

    /// The byte of a time: units of 1/51 s, truncated, so that 5 s is 255.
    static std::uint8_t timeByte(double seconds);

    static constexpr double kStep = 0.5;  ///< s
    static constexpr double kMax = 5.0;   ///< s

private:
    void write(std::ostream& out) override;
    void onKey(Key key) override;

    double _period = 3.0;
    double _duration = 0.5;
    regulators::ZeroThenClose _closing;
};

}  // namespace ui
