#include "ui/regulators/el_brake_params_menu.h"

#include <array>
#include <memory>

#include "condevs/params/named_params.h"
#include "kernel/util/cp1251.h"

namespace ui {

namespace {

using P = condevs::ElBrakeParams;

constexpr double kFieldMax = 1000000.0;
constexpr double kKmhPerMs = 3.6;

// Forces, the phase's time, armature currents, field currents and speeds, each group on ids of its own.
constexpr std::array<ParamField, P::kCount> kFields = {{{10, P::FtMin, kFieldMax},
                                                        {11, P::FtSt, kFieldMax},
                                                        {12, P::FtDown, kFieldMax},
                                                        {13, P::FtPT, kFieldMax},
                                                        {14, P::T_PT, kFieldMax},
                                                        {20, P::IarmMin, kFieldMax},
                                                        {21, P::IarmMax, kFieldMax},
                                                        {22, P::IarmStart, kFieldMax},
                                                        {23, P::IarmDown, kFieldMax},
                                                        {24, P::IarmUp, kFieldMax},
                                                        {25, P::IarmPT, kFieldMax},
                                                        {30, P::IfldMin, kFieldMax},
                                                        {31, P::IfldStart, kFieldMax},
                                                        {32, P::IfldMax, kFieldMax},
                                                        {40, P::V_S_SP, kFieldMax, kKmhPerMs},
                                                        {41, P::V_SP_P, kFieldMax, kKmhPerMs},
                                                        {42, P::V_ZONE, kFieldMax, kKmhPerMs},
                                                        {43, P::V_MIN, kFieldMax, kKmhPerMs},
                                                        {44, P::V_MAX, kFieldMax, kKmhPerMs}}};

}  // namespace

CElBrakeParamsDlg::CElBrakeParamsDlg(std::string_view title, std::uint16_t id, std::uint8_t mask,
                                     condevs::ElBrakeParams& params)
    : CParamsDlg(title, id, mask, params, kFields) {}

void createElBrakeParamsMenu(CUIScreen& parent, std::string_view title) {
    condevs::ElBrakeParams& params = condevs::elBrakeParams();
    addParamsMenu(parent, title, std::make_unique<CElBrakeParamsDlg>("Настр.эл.торм"_cp, 0, kDriverMode, params),
                  params);
}

}  // namespace ui
