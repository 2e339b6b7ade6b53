// The service sub-menus and windows that the settings, diagnostics and debugging menus delegate to: the readiness
// checks, the composition debugging, the УКК device, the file clean-up, the tail unit's service and debugging menus,
// the GPS and regulator debugging, and the coordinate-grid, corrector and execution-time windows.
#include <string>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "kernel/settings/paths.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "ui/core/items.h"
#include "ui/driving/info_windows.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"
#include "ui/service/file_actions.h"

namespace ui {

namespace {

// Both masks go in the third field of a ScreenSpec, after a language id that is written as 0 when
// the title has none.
constexpr std::uint8_t kExtendedOnly = 64;
constexpr std::uint8_t kServiceOnly = 32;
// Joined to the kPathLogs path with no separator in between, so that path has to end with one.
constexpr std::string_view kDatabaseLogFolder = "wd";

/// A line over one of the readiness checks.
ScreenFactory checkLine(Check check) {
    // The check is captured by value, and the toggle flag goes straight to switchCheck, whose
    // answer selects "вкл" or "выкл". A new readiness check therefore needs just a Check value and
    // a row.
    return switchLine([check](bool toggle) { return switchCheck(check, toggle); }, "вкл"_cp, "выкл"_cp);
}

/// A window over a painter function, repainted at every paint.
ScreenFactory funcWindow(CUIFuncWindow::Painter painter) {
    // The window keeps the painter and calls it for its text, so the content is not fixed when the
    // menu is built. std::function converts the returned pointer to the base type that
    // ScreenFactory promises.
    return [painter](const ScreenSpec& spec) {
        return std::make_unique<CUIFuncWindow>(spec.title, painter, 0, spec.mask);
    };
}

/// A menu whose last line is the trace journal's switch.
void addJournalMenu(CUIScreen& parent, std::string_view title, std::vector<MenuRow> rows) {
    // The rows are taken by value so that the journal line can be added here without touching the
    // caller's table; being last in the vector, it is also last on the display.
    rows.push_back({.spec = {"journal"}, .make = switchLine(switchJournal, "вкл"_cp, "выкл"_cp)});
    // The filler holds its own copy of the rows. The menu gets kServiceOnly whatever masks its
    // rows carry.
    addRows(
        parent,
        {{.spec = {title, 0, kServiceOnly}, .make = menu(), .fill = [rows](CUIScreen& menu) { addRows(menu, rows); }}});
}

}  // namespace

// State function of a switch line: with false it only reports, with true it inverts the setting,
// saves it and returns the new state.
bool databaseLogSwitch(bool toggle) {
    if (!toggle) return controller::isDatabaseLog();
    // The new state is worked out before the setter runs, because afterwards the getter would no
    // longer give the old value to invert. The same variable then decides about the folder, which
    // is made only when the log goes on.
    const bool on = !controller::isDatabaseLog();
    controller::setDatabaseLog(on);
    // Comes after the setter, so that the settings are saved with the new value already set.
    controller::writeSettings();
    // A folder that exists already or cannot be made is not reported: the log then simply has nowhere to go.
    if (on) (void)platform::fs::makeDirectory(kernel::getPath(kernel::kPathLogs) + std::string(kDatabaseLogFolder));
    return on;
}

// The existence of the device is the state of this switch; no separate flag is kept. A toggle
// switches off a device that exists, and otherwise starts one of the type tailUnitType() gives.
bool bhvControlSwitch(bool toggle) {
    if (toggle) {
        if (driver::bhv::exists())
            driver::bhv::switchOff();
        else
            driver::bhv::startByType(tailUnitType());
    }
    // Asked again after the toggle and not assumed: if the start produced no device, the line
    // still reads off.
    return driver::bhv::exists();
}

// Has the signature of a CUIAction callback, so that action() can take it directly; neither
// argument is used.
int bhvRunningPositionAction(int, std::int32_t) {
    // Without a device there is nobody to command.
    if (driver::bhv::exists()) driver::bhv::setRunningPosition();
    // The answer is 0 whether or not a command was sent, so the caller cannot tell the two cases
    // apart.
    return 0;
}

// Used as a builder row at the head of createCheckSettingsMenu, which is why it appends a whole
// menu and not a single line. The second switch has its own state function and shows "1" or "0"
// instead of words.
void createDriverInterventionMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Вмешат.машиниста"_cp, 0, kServiceOnly}, .make = menu(), .fill = [](CUIScreen& menu) {
                          addRows(menu, {
                                            {.spec = {"Вмешат.маш"_cp}, .make = checkLine(Check::DriverIntervention)},
                                            {.spec = {"Логика вм.маш"_cp},
                                             .make = switchLine(machinistInterruptLogicSwitch, "1", "0")},
                                        });
                      }}});
}

// The state of rt is read once, before the table, and decides about the last line only: the
// "Маршрут РТ" check is left out while rt is off.
void createCheckSettingsMenu(CUIScreen& parent) {
    const bool rtOff = rt::isOff();
    addRows(parent, {{.spec = {"Устан.проверок"_cp}, .make = menu(), .fill = [rtOff](CUIScreen& checks) {
                          // The checkLine rows differ only in their Check value. The pressure line
                          // has a state function of its own, pmrsSwitch, and the route check goes
                          // through flagLine because rt offers a separate getter and setter
                          // instead of one toggling function.
                          addRows(checks,
                                  {
                                      built(createDriverInterventionMenu),
                                      {.spec = {"Вых.цепей "_cp}, .make = checkLine(Check::CircuitOutputs)},
                                      // The traction current check has no switch: the line always reads on.
                                      {.spec = {"I при тяге"_cp},
                                       .make = switchLine([](bool) { return true; }, "вкл"_cp, "выкл"_cp)},
                                      {.spec = {"Боксования"_cp}, .make = checkLine(Check::WheelSlip)},
                                      {.spec = {"Низкое ТМ"_cp}, .make = checkLine(Check::LowBrakePipe)},
                                      {.spec = {"Сигнал ТМ"_cp}, .make = checkLine(Check::BrakePipeSignal)},
                                      {.spec = {"Давление ПМ"_cp}, .make = switchLine(pmrsSwitch, "вкл"_cp, "выкл"_cp)},
                                      {.spec = {"Предрейс.тест."_cp}, .make = checkLine(Check::PretripTest)},
                                      {.spec = {"Обобщ.Защит"_cp}, .make = checkLine(Check::GeneralProtection)},
                                      {.spec = {"ОтказОборуд."_cp}, .make = checkLine(Check::EquipmentFailure)},
                                      {.spec = {"Отказ БДУ39"_cp}, .make = checkLine(Check::Bdu39Failure)},
                                      {.spec = {"Готовн лок"_cp}, .make = checkLine(Check::LocoReady)},
                                      {.spec = {"Исправн. ПТ"_cp}, .make = checkLine(Check::BrakeUnitFailure)},
                                      {.spec = {"Откл.двиг."_cp}, .make = checkLine(Check::MotorsOff)},
                                      {.spec = {"Маршрут РТ"_cp},
                                       .make = flagLine(rt::isRouteCheck, rt::setRouteCheck),
                                       .when = !rtOff},
                                  });
                      }}});
}

// Appends the menu with two mass screens, one for the single train and one for the main train, and
// between them the action that clears the parameters.
void createCompositionDebugMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Отлад.состав"_cp}, .make = menu(), .fill = [](CUIScreen& train) {
                          addRows(train, {
                                             {.spec = {"Info"}, .make = entry::singleTrainMassScr},
                                             // The first letter is a Latin capital C, as the line has always read.
                                             {.spec = {"Cтереть параметры"_cp}, .make = entry::clearConsistAction},
                                             {.spec = {"Info RT"}, .make = entry::mainTrainMassScr},
                                         });
                      }}});
}

// Brings together the switch of the check, an action that sends the signal and a coordinate view.
// The switch goes through switchCheckUkk directly and not through checkLine, as it is not one of
// the Check values used in this table.
void createUkkMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"УКК"_cp}, .make = menu(), .fill = [](CUIScreen& ukk) {
                          addRows(ukk,
                                  {
                                      {.spec = {"УКК"_cp}, .make = switchLine(switchCheckUkk, "вкл"_cp, "выкл"_cp)},
                                      {.spec = {"Послать сиг.УКК"_cp}, .make = entry::ukkImpulseAction},
                                      {.spec = {"X по светофору"_cp}, .make = entry::coordViewScr},
                                  });
                      }}});
}

// Each line hands a function to action(). None of the specs has a language id, so every line
// becomes a CUIAction built with argument 0. The functions must therefore have the callback
// signature, and each line needs its own function, since the argument does not tell them apart.
void createFileCleanupMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Удалить/созд..."_cp}, .make = menu(), .fill = [](CUIScreen& files) {
                          addRows(files, {
                                             {.spec = {"Удал. отладку"_cp}, .make = action(deleteDebugFile)},
                                             {.spec = {"Удал. логи"_cp}, .make = action(deleteLogFiles)},
                                             {.spec = {"Удал.настройки"_cp}, .make = action(deleteSwapFiles)},
                                             {.spec = {"Удал.nowdt"_cp}, .make = action(deleteNowdtFile)},
                                             {.spec = {"Созд.nowdt"_cp}, .make = action(createNowdtFile)},
                                             {.spec = {"Удал.stand"_cp}, .make = action(deleteStandFile)},
                                             {.spec = {"Созд.stand"_cp}, .make = action(createStandFile)},
                                             {.spec = {"Удал.кэш БД"_cp}, .make = action(deleteDbCache)},
                                         });
                      }}});
}

// The mask of the menu depends on the tail unit type at the time of building: a type other than 0
// gives kDriverMode, type 0 gives kExtendedOnly. Unlike a row condition, this creates the menu in
// both cases and only changes its mask, so a type set later takes effect when the tree is built
// again.
void createBhvServiceMenu(CUIScreen& parent) {
    addRows(parent,
            {{.spec = {"БХВ"_cp, 22, tailUnitType() != 0 ? kDriverMode : kExtendedOnly},
              .make = menu(),
              .fill = [](CUIScreen& bhv) {
                  // The statistics line keeps the default mask, while the other three carry
                  // kExtendedOnly even when the menu itself has kDriverMode.
                  addRows(bhv,
                          {
                              {.spec = {"Статистика"_cp}, .make = entry::bhvStatisticsScr},
                              {.spec = {"Состояние МОСТа"_cp, 0, kExtendedOnly}, .make = entry::modemStateWindow},
                              {.spec = {"Статистика МОСТа"_cp, 0, kExtendedOnly}, .make = entry::modemStatisticsScr},
                              {.spec = {"Ручные тесты"_cp, 0, kExtendedOnly}, .make = entry::bhvPressureScr},
                          });
              }}});
}

// The debugging counterpart of createBhvServiceMenu, with the same title and language id 22, so
// both become CUILangMenu objects. The using directive lets the table name the driver's getters
// and setters without a prefix.
void createBhvDebugMenu(CUIScreen& parent) {
    using namespace driver::bhv;
    addRows(
        parent,
        {{.spec = {"БХВ"_cp, 22}, .make = menu(), .fill = [](CUIScreen& bhv) {
              // Four lines invert flags kept by the driver, each through a getter and setter pair.
              // The control line needs switchLine instead, because bhvControlSwitch starts or
              // stops a device rather than setting a flag. bhvRunningPositionAction is a command
              // without a state, hence action().
              addRows(
                  bhv,
                  {
                      {.spec = {"Зар. д - 5.0"_cp}, .make = flagLine(isFixedChargePressure, setFixedChargePressure)},
                      {.spec = {"Авто. поездное"_cp}, .make = flagLine(isAutoRunningPosition, setAutoRunningPosition)},
                      {.spec = {"Поездное"_cp}, .make = action(bhvRunningPositionAction)},
                      {.spec = {"Пост. з. сост."_cp}, .make = flagLine(isConstStatusRequest, setConstStatusRequest)},
                      {.spec = {"Экстр с БХВ"_cp}, .make = flagLine(isEmergencyEnabled, setEmergencyEnabled)},
                      {.spec = {"Тест БХВ"_cp}, .make = entry::bhvTestScr},
                      {.spec = {"Упр. БХВ"_cp}, .make = switchLine(bhvControlSwitch, "вкл"_cp, "выкл"_cp)},
                  });
          }}});
}

// Two rows go in and three lines come out, the third being the journal switch that addJournalMenu
// adds. The enclosing menu is kServiceOnly.
void createGpsDebugMenu(CUIScreen& parent) {
    addJournalMenu(parent, "GPS коррекция"_cp,
                   {
                       {.spec = {"Настройки"_cp}, .make = entry::gpsSettingsDlg},
                       {.spec = {"Состояние"_cp, 0, kExtendedOnly}, .make = entry::gpsInfoScr},
                   });
}

// Built like the GPS menu above. Both journal lines use the same switchJournal function, so they
// show and change one common state.
void createRegulatorsDebugMenu(CUIScreen& parent) {
    addJournalMenu(parent, "Регуляторы"_cp,
                   {
                       {.spec = {"Настр.рег.тяги"_cp}, .make = entry::regulFlagsDlg},
                       {.spec = {"Доп.настр.рег.рек."_cp}, .make = entry::accelRegulDlg},
                   });
}

// A table of one row, so that the window goes through the same steps as any other line. The text
// comes from coordGridText, named here and called by the window.
void addCoordGridWindow(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Коорд.сетка"_cp}, .make = funcWindow(coordGridText)}});
}

// If the factory answers null, nothing is appended and the caller is not told, as the result of
// addRows is dropped.
void addCorrectorWindow(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Корректор сопр."_cp}, .make = entry::correctorScr}});
}

// Same pattern as the coordinate grid, with execTimeText as the painter.
void addExecTimeWindow(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Время выполн."_cp}, .make = funcWindow(execTimeText)}});
}

namespace entry {
// Has the ScreenFactory signature, so createGpsDebugMenu can name it directly in its table. It
// never answers null, so its line is always created.
std::unique_ptr<CUIScreen> gpsInfoScr(const ScreenSpec& spec) {
    return std::make_unique<CGpsInfoScr>(spec.title);
}
}  // namespace entry

}  // namespace ui
