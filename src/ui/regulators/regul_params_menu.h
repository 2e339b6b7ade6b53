#pragma once
/// The traction regulator's coefficients: the editor of 16 of its 17 named values, and the two actions that restore
/// them from and save them to the parameter file. The values act on the regulator at once; they reach the file only
/// by "Сохранить парам.". User-interface task only.
#include <string_view>

#include "ui/core/dialog.h"

namespace condevs {
class TractionRegParams;
}

namespace ui {

class CRegulCoefDlg : public CUIMultyValueDialog {
public:
    /// @param params  the set it edits; the system's by default
    CRegulCoefDlg(std::string_view title, std::uint16_t id, std::uint8_t mask, condevs::TractionRegParams& params);
    CRegulCoefDlg(std::string_view title, std::uint16_t id, std::uint8_t mask);
    void open() override;
    void accept() override;

private:
    condevs::TractionRegParams& _params;
};

/// Restores the set from the parameter file: "Хорошо" / "Параметры восстан-ы", or "Не удалось" / "считать
/// параметры" when the file is missing or unreadable (then nothing changes).
void loadRegulParamsAction(condevs::TractionRegParams& params);
/// Writes all 17 values: "Хорошо" / "Параметры сохранены", or "Не удалось" / "сохранить параметры".
void saveRegulParamsAction(condevs::TractionRegParams& params);

/// Appends the menu (service mode) with the editor and both actions.
void createRegulParamsMenu(CUIScreen& parent, std::string_view title);

}  // namespace ui
