#pragma once
/// The electric brake's parameters: the editor of its 19 named values (the five speeds in km/h, stored in m/s) and
/// the two actions that restore them from and save them to the parameter file. The brake uses a value at once;
/// it reaches the file only by "Сохранить парам.". User-interface task only.
#include <string_view>

#include "ui/regulators/params_menu.h"

namespace condevs {
class ElBrakeParams;
}

namespace ui {

class CElBrakeParamsDlg : public CParamsDlg {
public:
    CElBrakeParamsDlg(std::string_view title, std::uint16_t id, std::uint8_t mask, condevs::ElBrakeParams& params);
};

/// Appends the menu (service mode) with the editor "Настр.эл.торм" and both actions.
void createElBrakeParamsMenu(CUIScreen& parent, std::string_view title);

}  // namespace ui
