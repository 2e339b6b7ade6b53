#pragma once
/// "Доп. функции": the brake-pipe density check and the energy counter. The density screen starts and stops a
/// measurement of the tightness meter, stores a finished one as the reference and shows the last measurement, the
/// reference, their deviation and the last automatic measurement; the energy window shows the energy meter's
/// counters per channel. Both read their source at every paint and keep no copy. User-interface task only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/painter.h"

namespace sensors {
class TMSolidityMeter;
}

namespace ui {

class CBrakePipeDensityScr : public CUITextWindow {
public:
    /// @param meter  the tightness meter it shows; the system's by default
    CBrakePipeDensityScr(std::string_view title, std::uint16_t id);
    CBrakePipeDensityScr(std::string_view title, std::uint16_t id, sensors::TMSolidityMeter& meter);

    /// Digit 1 starts or stops a measurement, digit 2 stores the last one as the reference.
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return "\n"; }

private:
    sensors::TMSolidityMeter& _meter;
};

/// One channel of the energy meter as the counter window shows it.
struct EnergyChannel {
    double consumed = 0.0;     ///< kWh
    double regenerated = 0.0;  ///< kWh
    /// 0 direct current, 1 normal, 2 frequency out of bounds, 255 equipment failure, 4 or 5 no data
    int mode = 1;
};

/// Appends the menu of the brake-pipe density screen and the energy counter window to `parent`.
void createBrakeTestsMenu(CUIScreen& parent, std::string_view title);

/// The counter window's text over the energy meter's channels (none without the meter).
std::string energyCounterText();
/// The same over given channels (at most four are shown).
std::string energyCounterText(const std::vector<EnergyChannel>& channels);

}  // namespace ui
