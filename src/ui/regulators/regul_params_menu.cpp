#include "ui/regulators/regul_params_menu.h"

#include <array>
#include <memory>

#include "condevs/params/named_params.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "links/sync/units/setpoint_sync.h"
#include "platform/files.h"
#include "ui/core/items.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {

using P = condevs::TractionRegParams;

constexpr int kPopupLife = 3;  // s
constexpr std::uint8_t kServiceOnly = 32;
constexpr double kFieldMax = 1000000.0;
constexpr double kUBAUMax = 1200.0;  // A, the largest set-point the regulator takes

struct Field {
    std::uint16_t id;
    P::Index index;
};
// Every value but cKFt, in the order of the template.
constexpr std::array<Field, 16> kFields = {{{10, P::cKExp},
                                            {11, P::cIarmExit},
                                            {12, P::cTRazvrt},
                                            {13, P::cDerivMax},
                                            {14, P::cDeltaUp},
                                            {15, P::cDeltaDown},
                                            {20, P::cKVTotal},
                                            {21, P::cKIarmTotal},
                                            {22, P::cKIarmStart},
                                            {23, P::cKUdTotal},
                                            {24, P::cKFtTotal},
                                            {25, P::cKDVTotal},
                                            {30, P::cIarmMax},
                                            {31, P::cUdMax},
                                            {32, P::cFtMax},
                                            {33, P::cUBAUMax}}};

constexpr std::string_view kMask =
    "cKExp    :@10^9 \ncIarmExit:@11^9 \ncTRazvrt :@12^9 \ncDerivMax:@13^9 \ncDeltaUp :@14^9 \ncDeltaDow:@15^9 "
    "\ncKVTotal :@20^9 \ncKIarmTot:@21^9 \ncKIarmSta:@22^9 \ncKUdTotal:@23^9 \ncKFtTotal:@24^9 \ncKDVTotal:@25^9 "
    "\ncIarmMax :@30^9 \ncUdMax   :@31^9 \ncFtMax   :@32^9 \ncUBAUMax :@33^9 \n ";

void popup(std::string_view caption, std::string_view text) {
    messageBox(caption, text, kPopupLife, 0, 0, 0);
}

}  // namespace

CRegulCoefDlg::CRegulCoefDlg(std::string_view title, std::uint16_t id, std::uint8_t mask,
                             condevs::TractionRegParams& params)
    : CUIMultyValueDialog(title, id, kMask, mask), _params(params) {}

CRegulCoefDlg::CRegulCoefDlg(std::string_view title, std::uint16_t id, std::uint8_t mask)
    : CRegulCoefDlg(title, id, mask, condevs::tractionRegParams()) {}

void CRegulCoefDlg::open() {
    for (const Field& field : kFields) {
        const double max = field.index == P::cUBAUMax ? kUBAUMax : kFieldMax;
        // Shown in single precision, as the display has room for.
        const double shown = static_cast<float>(_params.get(field.index));
        setValue(std::make_unique<CUIFloatValue>(field.id, shown, 0.0, max));
    }
}

void CRegulCoefDlg::accept() {
    for (const Field& field : kFields) _params.set(field.index, getFloatValue(field.id));
    // The partner locomotive regulates with the same limits.
    if (rt::isSlave() || virtrt::virtrtmode()) {
        links::CRTUstavkaSender::syncTrUst();
        links::CRTUstavkaSender::syncUBAUMax();
    }
    popup("Хорошо"_cp, "Параметры изменены"_cp);
}

void loadRegulParamsAction(condevs::TractionRegParams& params) {
    // A missing file reads as an empty one, which would then be written with the present values: it is a failure.
    const bool present = platform::fs::exists(CIniFile(std::string(condevs::kParamFile)).path(1));
    if (present && params.load(condevs::kParamFile, condevs::kParamSection)) {
        popup("Хорошо"_cp, "Параметры восстан-ы"_cp);
        return;
    }
    popup("Не удалось"_cp, "считать параметры"_cp);
}

void saveRegulParamsAction(condevs::TractionRegParams& params) {
    if (params.save(condevs::kParamFile, condevs::kParamSection)) {
        popup("Хорошо"_cp, "Параметры сохранены"_cp);
        return;
    }
    popup("Не удалось"_cp, "сохранить параметры"_cp);
}

void createRegulParamsMenu(CUIScreen& parent, std::string_view title) {
    auto menu = std::make_unique<CUIMenu>(title, 0, kServiceOnly);
    menu->addChild(std::make_unique<CRegulCoefDlg>("Настр.регулятор"_cp, 0, kDriverMode));
    menu->addChild(std::make_unique<CUIAction>("Загрузить парам."_cp, [](int, std::int32_t) {
        loadRegulParamsAction(condevs::tractionRegParams());
        return 0;
    }));
    menu->addChild(std::make_unique<CUIAction>("Сохранить парам."_cp, [](int, std::int32_t) {
        saveRegulParamsAction(condevs::tractionRegParams());
        return 0;
    }));
    parent.addChild(std::move(menu));
}

}  // namespace ui
