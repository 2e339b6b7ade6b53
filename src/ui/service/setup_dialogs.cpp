/*
 * Edits the log outputs and levels, and the speed sensor's tyre diameters and speed correction.
 * Both dialogs build their mask text in open, because its lines depend on the present state, and
 * then fill the fields that this mask names. Their accept methods hand the values to the running
 * parts and to the controller's settings, then ask for a delayed save. The field numbers in the
 * mask, in open and in accept must agree.
 */
#include "ui/service/setup_dialogs.h"

#include <cmath>
#include <memory>
#include <string>

#include "controller/settings/controller_settings.h"
#include "drivers/layer/section_state.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/traction/ftc_model.h"
#include "kernel/logs/levels.h"
#include "kernel/logs/log_registry.h"
#include "kernel/logs/outputs.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "ui/dialogs/field_numbers.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;  // paints
constexpr int kCategoryNameWidth = 9;
constexpr double kKmhPerMs = 3.6;
constexpr double kMmPerMetre = 1000.0;

void showChanged() {
    messageBox("Хорошо"_cp, "параметры изменены"_cp, kPopupLife, 0, 0, 0);
}

int thresholdOf(int category) {
    return logs::CLogRegistry::instance().stream(category).getThreshold();
}

// Pads to align the colons of the level lines; a longer text is returned whole, not cut.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.resize(width, ' ');
    return out;
}

}  // namespace

// ---- log outputs ----

COutputSettingsDlg::COutputSettingsDlg(std::string_view title) : CUIMultyValueDialog(title, 0, {}) {}

void COutputSettingsDlg::open() {
    std::string mask(
        std::string_view("Вывод COM:@26^1 файл:@28^1\nЦветной: @27^1\nПодробность логов:\n 0-сверхдет. 7-выкл\n"_cp));
    // The category's index doubles as its field number, so the categories must stay below 26,
    // where the output fields begin. The level's name is plain text from the moment of opening and
    // does not follow an edit of the number beside it.
    for (int i = 0; i < logs::kCategoryCount; ++i)
        mask += padded(logs::categoryName(i), kCategoryNameWidth) + ":@" + std::to_string(i) + "^2 " +
                std::string(logs::levelName(thresholdOf(i))) + "\n";
    setMaskText(mask);
    // Drops the values of an earlier opening before the new mask's fields are filled.
    clearValues();
    setValue(std::make_unique<CUIBoolValue>(kComOutput, controller::isLogCOMout(), "*", "-"));
    setValue(std::make_unique<CUIBoolValue>(kColours, controller::isAnsiTerminalColours(), "*", "-"));
    setValue(std::make_unique<CUIBoolValue>(kFileOutput, controller::isLogFileOut(), "*", "-"));
    for (int i = 0; i < logs::kCategoryCount; ++i)
        setValue(std::make_unique<CUIIntValue>(static_cast<std::uint16_t>(i), thresholdOf(i), logs::All, logs::Off));
}

void COutputSettingsDlg::accept() {
    const bool com = getBoolValue(kComOutput);
    const bool colours = getBoolValue(kColours);
    const bool file = getBoolValue(kFileOutput);
    controller::setLogCOMout(com);
    controller::setAnsiTerminalColours(colours);
    controller::setLogFileOut(file);
    // The controller's setters above keep the choice as settings; these two calls pass it to the
    // log outputs themselves.
    logs::setComOutput(com, colours);
    logs::setFileOutput(file);
    for (int i = 0; i < logs::kCategoryCount; ++i)
        logs::CLogRegistry::instance().stream(i).setThreshold(getIntValue(static_cast<std::uint16_t>(i)));
    // Comes after the loop, so that the levels written are the new ones.
    logs::writeLevels();
    // The controller writes the colour flag under a key of its own, but reads it back from this one.
    kernel::mainSettings().setBool("controller", "AnsiTerminalColours", colours);
    controller::writeSettings();
    kernel::saveSettingsDelayed();
    showChanged();
}

// ---- the speed sensor ----

CDpsSetupDlg::CDpsSetupDlg(std::string_view title, std::uint8_t mask) : CUIMultyValueDialog(title, 0, {}, mask) {}

void CDpsSetupDlg::open() {
    // Once the bandage switch file has been found, the dialog stays editable and the files are not
    // tested again. Until then every opening tests anew, so a debug switch file added or removed
    // in between changes what can be edited.
    if (!_fileTest) {
        _fileTest = kernel::isSwitchFilePresent(kernel::kBandageSwitch);
        _editable = _fileTest || kernel::isSwitchFilePresent(kernel::kDebugSwitch);
    }
    // The read-only mask shows the diameters as plain text and has a single field, @1; the
    // editable one has the tyres at @1 and @2 and the correction at @3. accept relies on this
    // number too.
    _correctionField = _editable ? 3 : 1;
    // Kept in metres, edited in whole millimetres: 1.25 is shown as 1250.
    const int tyre1 = fields::rounded(controller::bandageDiameter(1) * kMmPerMetre);
    const int tyre2 = fields::rounded(controller::bandageDiameter(2) * kMmPerMetre);

    const int section = driver::SectionState::instance().getSection();
    std::string mask(std::string_view("Настройка ДПС:    \n"_cp));
    mask += section == driver::SectionState::kUndefined ? std::string("вставьте картридж"_cp)
                                                        : std::string("активна кабина №"_cp) + std::to_string(section);
    mask += "\n";
    if (_editable)
        mask += "бандаж Каб1: @1^4 мм \nбандаж Каб2: @2^4 мм \nкорр.скор: @3^2 км/ч \n"_cp;
    else
        mask += std::string("бандаж Каб1: "_cp) + std::to_string(tyre1) + std::string(" мм \nбандаж Каб2: "_cp) +
                std::to_string(tyre2) + std::string(" мм \nкорр.скор: @1^2 км/ч \n"_cp);
    setMaskText(mask);

    // The meaning of field 1 changes with _editable, from the correction to a tyre, so values of
    // an earlier opening must not remain.
    clearValues();
    if (_editable) {
        setValue(std::make_unique<CUIIntValue>(kTyre1, tyre1, kMinTyre, kMaxTyre));
        setValue(std::make_unique<CUIIntValue>(kTyre2, tyre2, kMinTyre, kMaxTyre));
    }
    setValue(std::make_unique<CUIIntValue>(_correctionField, fields::rounded(controller::velocityCoef() * kKmhPerMs), 0,
                                           kMaxCorrection));
}

void CDpsSetupDlg::accept() {
    // Shown in km/h, kept in m/s.
    controller::setVelocityCoef(getIntValue(_correctionField) / kKmhPerMs);
    if (_editable) {
        // The divisor is a double, so the fraction is not lost: 1250 gives 1.25.
        const double rim1 = getIntValue(kTyre1) / kMmPerMetre;
        const double rim2 = getIntValue(kTyre2) / kMmPerMetre;
        // Section 2 takes the second diameter; any other section, the undefined one included,
        // takes the first.
        const double rim = driver::SectionState::instance().getSection() == 2 ? rim2 : rim1;
        // A new length per pulse must not move the coordinate.
        const double x = sensors::dps::x();
        // The coordinate is read before this call and put back after it; the order of the three
        // steps must stay.
        sensors::dps::init(rim, kSensorCogs);
        sensors::dps::setX(x, true);
        // The traction model gets the same diameter as the sensor, so that both reckon with one
        // wheel.
        ftcont::setBandage(rim);
        // Both diameters are kept, although just the one chosen above is put to use now.
        controller::setBandageDiameter(1, rim1);
        controller::setBandageDiameter(2, rim2);
    }
    // Runs in the read-only case too, where the speed correction is the one value changed.
    controller::writeBandages();
    kernel::saveSettingsDelayed();
    showChanged();
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> outputSettingsDlg(const ScreenSpec& spec) {
    return std::make_unique<COutputSettingsDlg>(spec.title);
}
// Passes on the spec's mask of user modes, which the log output dialog leaves at its default.
std::unique_ptr<CUIScreen> dpsSetupDlg(const ScreenSpec& spec) {
    return std::make_unique<CDpsSetupDlg>(spec.title, spec.mask);
}
}  // namespace ui::entry
