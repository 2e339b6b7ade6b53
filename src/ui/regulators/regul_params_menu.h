#pragma once
/// The traction regulator's coefficients: the editor of 16 of its 17 named values, and the two actions that restore
/// them from and save them to the parameter file. The values act on the regulator at once; they reach the file only
/// by "Сохранить парам.". User-interface task only.
#include <string_view>

#include "ui/regulators/params_menu.h"

namespace condevs {
class TractionRegParams;
}

namespace ui {

class CRegulCoefDlg : public CParamsDlg {
public:
    /// @param params  the set it edits; the system's by default
    CRegulCoefDlg(std::string_view title, std::uint16_t id, std::uint8_t mask, condevs::TractionRegParams& params);
    CRegulCoefDlg(std::string_view title, std::uint16_t id, std::uint8_t mask);

private:
    void applied() override;
};

/// Restores the set from the parameter file (see `loadParamsAction`).
void loadRegulParamsAction(condevs::TractionRegParams& params);
/// Writes all 17 values (see `saveParamsAction`).
void saveRegulParamsAction(condevs::TractionRegParams& params);

/// Appends the menu (service mode) with the editor and both actions.
void createRegulParamsMenu(CUIScreen& parent, std::string_view title);

}  // namespace ui
