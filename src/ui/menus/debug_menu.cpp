// "Отладка" (service mode only): the emulation switches, log outputs, switches normally left alone, the service
// screens of the other subsystems, the program clock, the CAN tests, file clean-up, the restart, the export of the
// route objects and the system console.
#include "facades/links.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "ui/core/items.h"
#include "ui/driving/info_windows.h"
#include "ui/manual/manual_brake_screen.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"
#include "ui/menus/route_export.h"
#include "ui/menus/timer_screen.h"
#include "ui/service/file_actions.h"

namespace ui {

namespace {

// The same bit that the manual traction screen tests in the interface mode for its service
// display. Here it is the mask of the top menu and of its three larger submenus; rows without it
// rely on the menu above them.
constexpr std::uint8_t kServiceOnly = 32;
constexpr double kCrashTestPause = 10.0;  // s

/// The lines whose function is gone: they stay in the menu and always read off.
bool alwaysOff(bool) {
    // The argument is ignored on purpose: a `switchLine` callback is handed a toggle request and
    // answers with the resulting state, so pressing such a line changes nothing and it goes on
    // reading "выкл".
    return false;
}

/// A display flag of the manual brake screen, off at start and not stored.
ScreenFactory brakeScreenFlag(bool& flag) {
    // The lambda refers to the flag itself and the item receives its address, so the flag must
    // outlive both the factory and the menu. The static members of `CUiManualBrake` used below do;
    // a local variable would leave the item with a dangling pointer.
    return [&flag](const ScreenSpec& spec) {
        return std::make_unique<CUIBoolItem>(spec.title, &flag, "вкл"_cp, "выкл"_cp, spec.mask);
    };
}

// The time is written straight before the text with no separator, so a line that wants a gap must
// begin with a space, as the numbered ones below do.
void crashLog(std::string_view line) {
    logs::get(logs::App) << logs::Fatal << os::time() << line << std::endl;
}

}  // namespace

bool crashTesterSwitch(bool toggle) {
    // A plain query of the state must end here, since everything below is reached only by a toggle
    // and never returns to the menu.
    if (!toggle) return false;
    crashLog("CrashTester!!!");
    // The numbered texts are labels and not a record of what runs: no division takes place, and
    // the pause that follows is `kCrashTestPause`, 10 s, whatever the second label says.
    crashLog(" 1. 1/0 ");
    crashLog(" 2. Sleep(2500); ");
    // Blocks the calling task, so the third label is logged about 10 s after the second. The gap
    // shows in the time stamps.
    os::delay(kCrashTestPause);
    // Has to be logged before the loop, since nothing after it is reached. The loop has no exit,
    // which is why this path of a bool function needs no return; a `break` added to it would need
    // one.
    crashLog(" 3. while(true); ");
    // The task's steps stop here; its watchdog ends the program. The waits keep the task cancellable.
    for (;;) os::delay(1.0);
}

// The parent gets the single row "Время"; the rows inside go to `time`, the submenu handed to the
// fill function. Adding them to `parent` would put them beside the submenu instead of in it.
void createTimeMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Время"_cp}, .make = menu(), .fill = [](CUIScreen& time) {
                          addRows(time, {
                                            {.spec = {"Изменить время"_cp, 116}, .make = entry::dateTimeDlg},
                                            {.spec = {"Изменить течение"_cp},
                                             .make = [](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
                                                 // Only the title is passed on, so a mask written
                                                 // into this row's spec would not reach the timer
                                                 // screen. The blinking-symbols row of the debugging
                                                 // menu shows the form that passes both.
                                                 return std::make_unique<CTimerScr>(spec.title);
                                             }},
                                        });
                      }}});
}

void createDebugMenu(CUIScreen& parent) {
    // Read once and captured by value, since the fill functions must not depend on a local of this
    // builder. Both partner rows of the switches submenu use this one reading, so a later change
    // of the role does not add or remove them until the menu is built again.
    const bool rtOff = rt::isOff();
    addRows(
        parent,
        {{.spec = {"Отладка"_cp, 25, kServiceOnly}, .make = menu(), .fill = [rtOff](CUIScreen& debug) {
              // Two kinds of rows are mixed here. `built` takes a builder that appends its own
              // entry, title and mask included, so such a row has no spec; the others describe
              // their entry in place. To move a whole submenu, move its `built` row.
              addRows(
                  debug,
                  {
                      built(createEmulationMenu),
                      {.spec = {"Логи"_cp}, .make = entry::outputSettingsDlg},
                      {.spec = {"Vgalog"_cp, 0, kServiceOnly},
                       .make = menu(),
                       .fill =
                           [](CUIScreen& vgalog) {
                               // The first two lines are fixed at off by `alwaysOff`; the
                               // registration and database logs below them have real switches.
                               addRows(vgalog,
                                       {
                                           {.spec = {"В COM"_cp}, .make = switchLine(alwaysOff, "вкл"_cp, "выкл"_cp)},
                                           {.spec = {"В файл"_cp}, .make = switchLine(alwaysOff, "вкл"_cp, "выкл"_cp)},
                                           {.spec = {"Лог картр."_cp},
                                            .make = switchLine(registrationLogSwitch, "вкл"_cp, "выкл"_cp)},
                                           {.spec = {"Лог БД"_cp},
                                            .make = switchLine(databaseLogSwitch, "вкл"_cp, "выкл"_cp)},
                                       });
                           }},
                      {.spec = {"Вкл/выкл..."_cp, 0, kServiceOnly},
                       .make = menu(),
                       .fill =
                           [rtOff](CUIScreen& switches) {
                               // The rows differ in where the state lives. `switchLine` takes one
                               // function that both toggles and reports, and which must change
                               // nothing when called with false; `flagLine` takes a separate
                               // getter and setter; `brakeScreenFlag` binds directly to a
                               // variable. A new switch has to match the form its owner offers.
                               // The last two rows depend on `when` and are left out while `rt` is
                               // off.
                               addRows(
                                   switches,
                                   {
                                       {.spec = {"[crashtest]"},
                                        .make = switchLine(crashTesterSwitch, "вкл"_cp, "выкл"_cp)},
                                       {.spec = {"[registrat]"},
                                        .make = switchLine(registrationSwitch, "вкл"_cp, "выкл"_cp)},
                                       {.spec = {"[corrector]"},
                                        .make = switchLine(correctorSwitch, "вкл"_cp, "выкл"_cp)},
                                       {.spec = {"Watchdog   "}, .make = switchLine(alwaysOff, "вкл"_cp, "выкл"_cp)},
                                       {.spec = {"СИМ тек.поз"_cp},
                                        .make = switchLine(switchForecast, "вкл"_cp, "выкл"_cp)},
                                       {.spec = {"Проба тор-в"_cp},
                                        .make = switchLine(switchBrakeCheck, "вкл"_cp, "выкл"_cp)},
                                       {.spec = {"Подкат тяг."_cp},
                                        .make = switchLine(switchCoasting, "вкл"_cp, "выкл"_cp)},
                                       {.spec = {"Скор.  ф-р "_cp},
                                        .make = switchLine(switchSpeedFilter, "вкл"_cp, "выкл"_cp)},
                                       {.spec = {"Т процесс  "_cp}, .make = entry::testProcessLine},
                                       {.spec = {"Показ зар.д"_cp},
                                        .make = brakeScreenFlag(CUiManualBrake::showChargingPressure)},
                                       {.spec = {"Д об ост СИМ"_cp},
                                        .make = switchLine(stopDataSwitch, "вкл"_cp, "выкл"_cp)},
                                       {.spec = {"Показ MCUc т"_cp},
                                        .make = brakeScreenFlag(CUiManualBrake::hideCommandLine)},
                                       {.spec = {"Скорость РТ"_cp},
                                        .make =
                                            flagLine(sensors::dps::usePartnerSpeed, sensors::dps::setUsePartnerSpeed),
                                        .when = !rtOff},
                                       {.spec = {"Синх 0 базы"_cp},
                                        .make =
                                            flagLine(links::isSyncDbZeroAnyProtocol, links::setSyncDbZeroAnyProtocol),
                                        .when = !rtOff},
                                   });
                           }},
                      {.spec = {"Отладка..."_cp, 0, kServiceOnly},
                       .make = menu(),
                       .fill =
                           [](CUIScreen& more) {
                               // Mostly builders of other subsystems, each adding its own entry to
                               // `more`. They run in the order of the table, so that order is also
                               // the order of the lines.
                               addRows(more, {
                                                 built(addCorrectorWindow),
                                                 built(addBrakeParamsItem),
                                                 built(createBhvDebugMenu),
                                                 built(createUkkMenu),
                                                 built(createCompositionDebugMenu),
                                                 built(createGpsDebugMenu),
                                                 built(createRegulatorsDebugMenu),
                                                 built(addLinkMenu),
                                                 built(createHangTestMenu),
                                                 built(addCoordGridWindow),
                                                 {.spec = {"Мигающ.символы"_cp},
                                                  .make = [](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
                                                      // Built by hand because this screen takes the mask
                                                      // as well as the title; without `spec.mask` a
                                                      // restriction set in the row would be lost.
                                                      return std::make_unique<CDisplayTestScr>(spec.title, spec.mask);
                                                  }},
                                                 {.spec = {"Показ окна"_cp},
                                                  .make = action([](int, std::int32_t) { return 0; })},
                                             });
                           }},
                      built(createCheckSettingsMenu),
                      built(addExecTimeWindow),
                      built(createTimeMenu),
                      built(addCanTestMenu),
                      built(createFileCleanupMenu),
                      {.spec = {"&Reboot"}, .make = action(rebootNoticeEnglish)},
                      {.spec = {"ЖД объекты->файл"_cp}, .make = action([](int, std::int32_t) {
                                                            // The wrapper fits the export to the callback form
                                                            // of `action`, two arguments and an int result, and
                                                            // uses neither argument. The call is synchronous, so
                                                            // the menu does not go on until the export returns,
                                                            // and the answer is 0 whatever came of it.
                                                            exportRouteObjects();
                                                            return 0;
                                                        })},
                      built(addSystemConsoleMenu),
                  });
          }}});
}

}  // namespace ui
