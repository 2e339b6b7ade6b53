#include "ui/dialogs/accel_regul_dlg.h"

#include "brake/electro/recup_break_regulator.h"
#include "kernel/util/cp1251.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"
#include "ui/dialogs/field_numbers.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;  // paints

enum Field : std::uint16_t { MaxA = 1, TCorrP = 2, TCorrM = 3 };
constexpr int kMaxAMin = 5;  // hundredths of m/s²
constexpr int kMaxAMax = 50;
constexpr int kTCorrMax = 5;  // s

// The regulator's order of its settings: T_corrP, T_corrM, F_corrP, F_corrM.
enum Setting { SetTCorrP = 0, SetTCorrM = 1, SetFCorrP = 2, SetFCorrM = 3 };

}  // namespace

brake::RecupBreakRegulator& CAccelRegulDlg::defaultRegulator() {
    return brake::recupBreakRegulator();
}

CAccelRegulDlg::CAccelRegulDlg(std::string_view title, std::string_view text, std::uint16_t id,
                               brake::RecupBreakRegulator& regulator)
    : CUIMultyValueDialog(title, id, text, kDriverMode), _regulator(regulator) {}

void CAccelRegulDlg::open() {
    setMaskText("макс. уск: 0.@1^2 \nT corr+, c:  @2^1 \nT corr-, c:  @3^1 \n "_cp);
    // Without a regulator nothing can be read: the fields open at their lowest values.
    int values[4] = {0, 0, 0, 0};
    double maxA = kMaxAMin / 100.0;
    _regulator.getSettings(values, maxA);
    // Rounded, not truncated: a stored 0.29 is 28.999... hundredths in doubles.
    setValue(std::make_unique<CUIIntValue>(MaxA, fields::rounded(maxA * 100.0), kMaxAMin, kMaxAMax));
    // The regulator counts the correction times in seconds, as the field shows them.
    setValue(std::make_unique<CUIIntValue>(TCorrP, values[SetTCorrP], 0, kTCorrMax));
    setValue(std::make_unique<CUIIntValue>(TCorrM, values[SetTCorrM], 0, kTCorrMax));
}

void CAccelRegulDlg::accept() {
    const int plus = getIntValue(TCorrP);
    const int minus = getIntValue(TCorrM);
    // Only one of the two corrections may act.
    if (plus != 0 && minus != 0) return;
    int values[4] = {};
    values[SetTCorrP] = plus;
    values[SetTCorrM] = minus;
    values[SetFCorrP] = 0;
    values[SetFCorrM] = 0;
    const double maxA = getIntValue(MaxA) / 100.0;
    if (!_regulator.setSettings(values, maxA) || !_regulator.writeSettings()) {
        messageBox("Ошибка"_cp, "Регулятора нет, не сохранено"_cp, kPopupLife, 0, 0, 0);
        return;
    }
    confirmSaved({ChangedFile::Settings},
                 [] { messageBox("Подтверждение"_cp, "Параметры регулятора сохранены"_cp, kPopupLife, 0, 0, 0); });
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> accelRegulDlg(const ScreenSpec& spec) {
    return std::make_unique<CAccelRegulDlg>(spec.title, "", 0);
}
}  // namespace ui::entry
