#pragma once
/// The pneumatic brake test: the train's brake pressures, the brake device's state and positions, and the basic
/// commands of the device in use on the digit keys: 1 braking, 2 lap, 3 release, 4 running position (these only with
/// the control devices connected), 5 and 6 braking steps to 4.5 and 4.1 atm, 7 release with over-charge to 5.4 atm.
/// Digit 8 is named in the hints but sends nothing: the device has no emergency command. User-interface task only.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/items.h"

namespace ui {

class CScrPneumoTest : public CUILangTextWindow {
public:
    CScrPneumoTest(std::string_view title, std::uint32_t langId);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;

    /// "с:" and a position name cut or padded to 13 characters, then " И:" and the source's text.
    static std::string resultLine(std::string_view positionName, int source);
};

}  // namespace ui
