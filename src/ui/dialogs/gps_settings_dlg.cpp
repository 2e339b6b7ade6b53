/*
 * Edits the GPS correction settings through one table that ties each field to a member of the
 * parameters. open() and accept() both walk this table, so reading and writing cannot drift apart.
 * Only the addition needs a conversion, done on a local copy in each direction.
 */
#include "ui/dialogs/gps_settings_dlg.h"

#include "kernel/util/cp1251.h"
#include "sensors/positioning/gps_correction.h"
#include "storage/current/route_db.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;  // paints

/// The fields in their order on the screen, each bound to its setting.
struct Field {
    std::uint16_t id;
    // A pointer to a member: p.*setting reads or writes that setting in whichever Params object is
    // at hand.
    std::int32_t gpscorr::Params::*setting;
    int min;
    int max;
};
// A new setting needs a row here and its number after "@" in the mask text of open().
constexpr Field kFields[] = {
    {1, &gpscorr::Params::GpsCorrOn, 0, 1},     {2, &gpscorr::Params::MaxDelta, 0, 99999},
    {3, &gpscorr::Params::MinDelta, 0, 500},    {4, &gpscorr::Params::PointsOn10km, 0, 100},
    {5, &gpscorr::Params::Accuracy, 0, 200},    {6, &gpscorr::Params::Addition, 0, 20000},
    {7, &gpscorr::Params::DebugLevel, 0, 1024}, {8, &gpscorr::Params::Flags, 0, 8192},
};
// Must equal the id of the GpsCorrOn row.
constexpr std::uint16_t kCorrectionOn = 1;

}  // namespace

CGpsSettingsDlg::CGpsSettingsDlg(std::string_view title, std::string_view text, std::uint16_t id)
    : CUIMultyValueDialog(title, id, text, kDriverMode) {}

void CGpsSettingsDlg::open() {
    setMaskText(
        "Настройки GPS:\nкорр. вкл.:       @1^1\nмакс корр:    @2^5\nмин корр:       @3^3\nкол-во на 10км: "
        "@4^3\nточность БД:    @5^3\nприбавить:    @6^5\ndebug level:   @7^4\nпараметры:     @8^4\n"_cp);
    gpscorr::Params p = gpscorr::params();
    // A negative addition has no minus in a field of digits: it is shown, as it is stored, above 10000.
    p.Addition = gpscorr::additionToStored(p.Addition);
    for (const Field& f : kFields) setValue(std::make_unique<CUIIntValue>(f.id, p.*f.setting, f.min, f.max));
}

// Switching the correction on needs correction data in the database. This is tested first, so a
// refusal changes no setting; switching it off is possible without the data.
void CGpsSettingsDlg::accept() {
    if (getIntValue(kCorrectionOn) != 0 && !storage::hasGpsCorrections()) {
        messageBox("Внимание"_cp, "В БД нет данных по GPS коррекции"_cp, kPopupLife, 0, 0, 0);
        return;
    }
    gpscorr::Params p;
    for (const Field& f : kFields) p.*f.setting = getIntValue(f.id);
    // Undoes the conversion of open(), and must come before setParams() so that the sign is
    // restored.
    p.Addition = gpscorr::additionFromStored(p.Addition);
    gpscorr::setParams(p, true);
    // Takes no arguments, so the new values have to be set before this call.
    gpscorr::writeSettings();
    confirmSaved({ChangedFile::Settings},
                 [] { messageBox("Подтверждение"_cp, "Параметры GPS коррекции сохранены"_cp, kPopupLife, 0, 0, 0); });
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> gpsSettingsDlg(const ScreenSpec& spec) {
    return std::make_unique<CGpsSettingsDlg>(spec.title, "", 0);
}
}  // namespace ui::entry
