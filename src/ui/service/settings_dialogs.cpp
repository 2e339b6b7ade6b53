/*
 * Lets the driver change sound, run intensity and the cab display's picture through dialogs that
 * share one pattern: open loads the present values into the fields, accept applies them. The run
 * intensity differs, as its value callback does the applying and its accept merely confirms. That
 * callback and the preview text share g_previewFraction, which must be set before the text is
 * built. The message player also acts on single key presses, without waiting for accept. The
 * factories at the end build the dialogs from a menu's ScreenSpec.
 */
#include "ui/service/settings_dialogs.h"

#include <cmath>
#include <memory>
#include <sstream>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "storage/limits/vlims.h"
#include "ui/cabdisplay/fig_suppl.h"
#include "ui/cabdisplay/frames.h"
#include "ui/cabdisplay/txt_suppl.h"
#include "ui/core/lang.h"
#include "ui/core/saved_change.h"
#include "ui/core/sound.h"
#include "ui/dialogs/field_numbers.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;  // paints
constexpr double kFullVolume = 255.0;
constexpr double kPercent = 100.0;
constexpr double kKmhPerMs = 3.6;
/// Above this the run intensity opens at 100 %.
constexpr double kIntensityTop = 97.0;  // %

constexpr std::string_view kInterface = "interface";
constexpr std::uint32_t kGoodId = 20;
constexpr std::uint32_t kSavedId = 21;
constexpr std::uint32_t kConfirmationId = 46;
constexpr std::uint32_t kIntensityChangedId = 51;

// The cab display's settings: the profile's height span (0 keeps the figure's own span), and the chart bars, of
// which a width of 0 would be shown as one but used as none.
constexpr int kPathScaleMin = 0;    // m
constexpr int kPathScaleMax = 99;   // m
constexpr int kChartScaleMin = 1;   // A, km/h
constexpr int kChartScaleMax = 99;  // A, km/h

/// The fraction of the speed limit that the run-intensity preview shows; one value for the program.
double g_previewFraction = 0.0;

/// The confirmation of a change of the main settings, once they are written.
void showSaved() {
    confirmSaved({ChangedFile::Settings},
                 [] { messageBoxLang("Хорошо"_cp, kGoodId, "Параметры сохранены"_cp, kSavedId, kPopupLife, 0, 0, 0); });
}

// Takes m/s: 25 gives 90.
int kmh(double v) {
    return fields::rounded(v * kKmhPerMs);
}

}  // namespace

// ---- sound volume ----

CSoundVolumeDlg::CSoundVolumeDlg(std::string_view title, std::uint32_t titleId)
    : CUISetValueDlg(title, titleId, 0.0, kPercent, 0.0, Display::Percent) {}

// Rounds to a whole percent, as the volume byte seldom falls on one: 128 is 50.2 % and opens as
// 50.
void CSoundVolumeDlg::open() {
    setValue(std::round(CSound::instance().getVolume() * kPercent / kFullVolume));
}

void CSoundVolumeDlg::accept() {
    const double fraction = value() / kPercent;
    CSound& sound = CSound::instance();
    // Adding 0.5 before the cut rounds to the nearest byte: 50 % is 127.5 and becomes 128, which
    // open shows as 50 again. A percent is 2.55 steps of the byte, so whole percents survive the
    // round trip.
    sound.setVolume(util::toInt<std::uint8_t>(std::trunc(kFullVolume * fraction + 0.5)));
    // The fraction is stored, not the byte, so 50 % is kept as 0.5.
    kernel::mainSettings().setDouble(kInterface, "sound_volume", fraction);
    kernel::saveSettingsDelayed();
    // Must follow setVolume, so that the driver hears the volume just chosen.
    sound.play(kAcceptSound);
    showSaved();
}

// ---- run intensity ----

CRunIntensityDlg::CRunIntensityDlg(std::string_view title)
    : CUISetValueDlg(
          title, kTitleId, 0.0, 0.0, 0.0, Display::Percent,
          [](double value, bool final) {
              // Set on intermediate values too, since previewText reads the fraction from here;
              // the controller is not touched until the final value.
              g_previewFraction = value / kPercent;
              if (!final) return;
              controller::setVLimCoef(value / kPercent);
              controller::writeSettings();
              // The zero delay asks the writer to save at once, in contrast to saveSettingsDelayed
              // in the volume dialog. It is queued after writeSettings, so that the controller's
              // new value goes into the save.
              DWriter::add(
                  DWriter::kSettingsItem, [] { (void)kernel::saveSettings(); }, 0.0);
          },
          previewText) {
    g_previewFraction = controller::getVLimCoef();
}

void CRunIntensityDlg::open() {
    g_previewFraction = controller::getVLimCoef();
    const double percent = g_previewFraction * kPercent;
    // A fraction of 0.98 opens as 100, one of 0.96 as 96.
    setValue(percent > kIntensityTop ? kPercent : percent);
}

// Shows the popup alone: the value has its effect through the callback given to the constructor,
// on the call marked final.
void CRunIntensityDlg::accept() {
    messageBoxLang("Подтверждение"_cp, kConfirmationId, "Интенсивность изменена"_cp, kIntensityChangedId, kPopupLife, 0,
                   0, 0);
}

std::string CRunIntensityDlg::previewText() {
    // Under the schedule the intensity has no effect, so no speeds are shown that it would seem to
    // change.
    if (controller::isScheduleEnabled())
        return std::string("Задан режим\n    по расписанию\nИнтенсивность\n    не влияет\n"_cp);
    const double vmax = storage::vlims::getMaxVLim();
    const int allowed = kmh(vmax);
    // Worked out from the unrounded limit, not from `allowed`, so that rounding does not add up. A
    // limit of 25 m/s and a fraction of 0.8 give 90 allowed and 72 target.
    const int target = kmh(vmax * g_previewFraction);
    std::ostringstream text;
    if (lang::getLanguage() == lang::kEnglish)
        text << "avg speed:\n   allow  " << allowed << " km/hr \n   target " << target << " km/hr \n";
    else
        text << "средняя скорость:\n   можно  "_cp << allowed << " км/ч \n   задана "_cp << target << " км/ч \n"_cp;
    return text.str();
}

// ---- the cab display's picture ----

CSimScreenDlg::CSimScreenDlg(std::string_view title)
    : CUIMultyValueDialog(title, 0,
                          "Настр.экрана СИМ: \t\t\t \n масштаб пути: @1^2м \t\t\t \n отобр.пикеты: @2^3 \t\t\t \n"
                          " масштаб dI  : @3^2A\t\t\t\t \n масштаб dV  : @4^2кмч \t\t\t \n выделен.огр : @5^3\n"_cp) {}

void CSimScreenDlg::open() {
    GuiVora_TxtSuppl& text = GuiVora_TxtSuppl::instance();
    // The field numbers must match the "@" numbers in the constructor's mask text: kPathScale is
    // @1, kLimitHighlight is @5.
    setValue(std::make_unique<CUIIntValue>(kPathScale, GuiVora_FigSuppl::instance().getMinHeightRange(), kPathScaleMin,
                                           kPathScaleMax));
    // The frame manager keeps no state to read back: the line offers the pickets as shown.
    setValue(std::make_unique<CUIBoolValue>(kPickets, true, "да"_cp, "нет"_cp));
    setValue(std::make_unique<CUIIntValue>(kCurrentScale, text.getCurrentScale(), kChartScaleMin, kChartScaleMax));
    setValue(std::make_unique<CUIIntValue>(kSpeedScale, text.getSpeedScale(), kChartScaleMin, kChartScaleMax));
    setValue(std::make_unique<CUIBoolValue>(kLimitHighlight, separateVlimCurves.load(), "да"_cp, "нет"_cp));
}

void CSimScreenDlg::accept() {
    // The field's range of 0 to 99 fits into a short.
    GuiVora_FigSuppl::instance().setMinHeightRange(static_cast<short>(getIntValue(kPathScale)));
    // The frame manager may be absent; the choice of pickets is then dropped and the other
    // settings are still applied.
    if (TFrameMgr* frames = TFrameMgr::instance()) frames->setPickets(getBoolValue(kPickets));
    GuiVora_TxtSuppl& text = GuiVora_TxtSuppl::instance();
    text.setCurrentScale(getIntValue(kCurrentScale));
    text.setSpeedScale(getIntValue(kSpeedScale));
    separateVlimCurves.store(getBoolValue(kLimitHighlight));
    messageBox("Подтверждение"_cp, "Параметры изменены"_cp, kPopupLife, 0, 0, 0);
}

// ---- sound messages ----

CMessageCodeDlg::CMessageCodeDlg(std::string_view title)
    : CUIMultyValueDialog(title, 0, "Сообщение номер:\n\n       @1^3 \n"_cp) {}

void CMessageCodeDlg::open() {
    _offer(kFirstCode);
}

// Puts a new value object into the field each time; the code may lie outside the range given with
// it, as stepping does not clamp.
void CMessageCodeDlg::_offer(int code) {
    setValue(std::make_unique<CUIIntValue>(kField, code, kMinCode, kMaxCode));
}

bool CMessageCodeDlg::MsgKey(UserInterface& ui, Key key) {
    int step = 0;
    if (key == Key::Up || key == Key::Enter2 || key == Key::Up2) step = 1;
    if (key == Key::Down || key == Key::Back2 || key == Key::Down2) step = -1;
    // Keys other than the six stepping keys keep the base dialog's handling, accept and cancel
    // among them.
    if (step == 0) return CUIMultyValueDialog::MsgKey(ui, key);
    // The number goes out as it is: the field's own range refuses it on accept.
    const int code = getIntValue(kField) + step;
    // The test comes before the cast: a negative number would wrap to a large code, and kNone and
    // above are not played. From 550 a step up plays 551.
    if (code >= 0 && code < CSound::kNone) CSound::instance().play(static_cast<std::uint16_t>(code));
    _offer(code);
    // The base dialog does not see a stepping key, so the new number has to be painted here.
    paint();
    return true;
}

void CMessageCodeDlg::accept() {
    CSound::instance().play(static_cast<std::uint16_t>(getIntValue(kField)));
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> soundVolumeDlg(const ScreenSpec& spec) {
    return std::make_unique<CSoundVolumeDlg>(spec.title, spec.langId);
}
// The language id of the spec is not used: the dialog brings its own kTitleId.
std::unique_ptr<CUIScreen> runIntensityDlg(const ScreenSpec& spec) {
    return std::make_unique<CRunIntensityDlg>(spec.title);
}
std::unique_ptr<CUIScreen> simScreenDlg(const ScreenSpec& spec) {
    return std::make_unique<CSimScreenDlg>(spec.title);
}
std::unique_ptr<CUIScreen> messageCodeDlg(const ScreenSpec& spec) {
    return std::make_unique<CMessageCodeDlg>(spec.title);
}
}  // namespace ui::entry
