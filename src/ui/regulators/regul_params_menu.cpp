/*
 * Supplies the field table and the default parameter set of the coefficient dialog, and leaves
 * reading, editing, storing and menu building to the shared parameter code. What it adds is
 * `applied`, which the dialog calls after storing and which may pass set-points to the partner
 * locomotive. The dialog keeps only a span over the table, which therefore is a constant with
 * static lifetime.
 */
#include "ui/regulators/regul_params_menu.h"

#include <array>
#include <memory>

#include "condevs/params/named_params.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/util/cp1251.h"
#include "links/sync/units/setpoint_sync.h"

namespace ui {

namespace {

using P = condevs::TractionRegParams;

// The upper limit of each field except `cUBAUMax`, which has its own below. No row gives
// `shownPerStored`, so it stays 1.0 and the limits hold for the stored values as well. The first
// number of a row is the id by which the dialog finds the field again, so it must be unique in the
// table.
constexpr double kFieldMax = 1000000.0;
constexpr double kUBAUMax = 1200.0;  // A, the largest set-point the regulator takes

// Every value but cKFt, in the order of the template.
constexpr std::array<ParamField, 16> kFields = {{{10, P::cKExp, kFieldMax},
                                                 {11, P::cIarmExit, kFieldMax},
                                                 {12, P::cTRazvrt, kFieldMax},
                                                 {13, P::cDerivMax, kFieldMax},
                                                 {14, P::cDeltaUp, kFieldMax},
                                                 {15, P::cDeltaDown, kFieldMax},
                                                 {20, P::cKVTotal, kFieldMax},
                                                 {21, P::cKIarmTotal, kFieldMax},
                                                 {22, P::cKIarmStart, kFieldMax},
                                                 {23, P::cKUdTotal, kFieldMax},
                                                 {24, P::cKFtTotal, kFieldMax},
                                                 {25, P::cKDVTotal, kFieldMax},
                                                 {30, P::cIarmMax, kFieldMax},
                                                 {31, P::cUdMax, kFieldMax},
                                                 {32, P::cFtMax, kFieldMax},
                                                 {33, P::cUBAUMax, kUBAUMax}}};

}  // namespace

CRegulCoefDlg::CRegulCoefDlg(std::string_view title, std::uint16_t id, std::uint8_t mask,
                             condevs::TractionRegParams& params)
    : CParamsDlg(title, id, mask, params, kFields) {}

// Delegates to the constructor above, so the table is bound in one place.
CRegulCoefDlg::CRegulCoefDlg(std::string_view title, std::uint16_t id, std::uint8_t mask)
    : CRegulCoefDlg(title, id, mask, condevs::tractionRegParams()) {}

// `CParamsDlg::accept` calls this once the changed fields are in the set, so the new values are in
// place before anything is sent. It runs on every accept, even one without changes; the load
// action does not pass through it.
void CRegulCoefDlg::applied() {
    // The partner locomotive regulates with the same limits.
    if (rt::isSlave() || virtrt::virtrtmode()) {
        links::CRTUstavkaSender::syncTrUst();
        links::CRTUstavkaSender::syncUBAUMax();
    }
}

void loadRegulParamsAction(condevs::TractionRegParams& params) {
    loadParamsAction(params);
}

void saveRegulParamsAction(condevs::TractionRegParams& params) {
    saveParamsAction(params);
}

void createRegulParamsMenu(CUIScreen& parent, std::string_view title) {
    // The editor and both actions get the same set, so saving writes what the editor changed. They
    // keep references to it, so it must live as long as the menu.
    condevs::TractionRegParams& params = condevs::tractionRegParams();
    addParamsMenu(parent, title, std::make_unique<CRegulCoefDlg>("Настр.регулятор"_cp, 0, kDriverMode, params), params);
}

}  // namespace ui
