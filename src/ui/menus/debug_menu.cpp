// "Отладка" (service mode only): log outputs, switches normally left alone, the program clock and the export of the
// route objects.
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/items.h"
#include "ui/driving/info_windows.h"
#include "ui/manual/manual_brake_screen.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"
#include "ui/menus/route_export.h"
#include "ui/menus/timer_screen.h"

namespace ui {

namespace {

constexpr std::uint8_t kServiceOnly = 32;
constexpr double kCrashTestPause = 10.0;  // s

/// The lines whose function is gone: they stay in the menu and always read off.
bool alwaysOff(bool) {
    return false;
}

/// A display flag of the manual brake screen, off at start and not stored.
ScreenFactory brakeScreenFlag(bool& flag) {
    return [&flag](const ScreenSpec& spec) {
        return std::make_unique<CUIBoolItem>(spec.title, &flag, "вкл"_cp, "выкл"_cp, spec.mask);
    };
}

/// A window over a painter function, repainted at every paint.
ScreenFactory funcWindow(CUIFuncWindow::Painter painter) {
    return [painter](const ScreenSpec& spec) {
        return std::make_unique<CUIFuncWindow>(spec.title, painter, 0, spec.mask);
    };
}

void crashLog(std::string_view line) {
    logs::get(logs::App) << logs::Fatal << os::time() << line << std::endl;
}

}  // namespace

bool crashTesterSwitch(bool toggle) {
    if (!toggle) return false;
    crashLog("CrashTester!!!");
    crashLog(" 1. 1/0 ");
    crashLog(" 2. Sleep(2500); ");
    os::delay(kCrashTestPause);
    crashLog(" 3. while(true); ");
    // The task's steps stop here; its watchdog ends the program. The waits keep the task cancellable.
    for (;;) os::delay(1.0);
}

void createTimeMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Время"_cp}, .make = menu(), .fill = [](CUIScreen& time) {
                          addRows(time, {
                                            {.spec = {"Изменить время"_cp, 116}, .make = entry::dateTimeDlg},
                                            {.spec = {"Изменить течение"_cp},
                                             .make = [](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
                                                 return std::make_unique<CTimerScr>(spec.title);
                                             }},
                                        });
                      }}});
}

void createDebugMenu(CUIScreen& parent) {
    // The emulation switches, the readiness checks, the service screens of the other subsystems, the CAN tests,
    // the file clean-up, the restart and the system console join this table with their subsystems.
    addRows(
        parent,
        {{.spec = {"Отладка"_cp, 25, kServiceOnly}, .make = menu(), .fill = [](CUIScreen& debug) {
              addRows(
                  debug,
                  {
                      {.spec = {"Логи"_cp}, .make = entry::outputSettingsDlg},
                      {.spec = {"Vgalog"_cp, 0, kServiceOnly},
                       .make = menu(),
                       .fill =
                           [](CUIScreen& vgalog) {
                               addRows(vgalog,
                                       {
                                           {.spec = {"В COM"_cp}, .make = switchLine(alwaysOff, "вкл"_cp, "выкл"_cp)},
                                           {.spec = {"В файл"_cp}, .make = switchLine(alwaysOff, "вкл"_cp, "выкл"_cp)},
                                           {.spec = {"Лог картр."_cp},
                                            .make = switchLine(registrationLogSwitch, "вкл"_cp, "выкл"_cp)},
                                       });
                           }},
                      {.spec = {"Вкл/выкл..."_cp, 0, kServiceOnly},
                       .make = menu(),
                       .fill =
                           [](CUIScreen& switches) {
                               addRows(switches, {
                                                     {.spec = {"[crashtest]"},
                                                      .make = switchLine(crashTesterSwitch, "вкл"_cp, "выкл"_cp)},
                                                     {.spec = {"[registrat]"},
                                                      .make = switchLine(registrationSwitch, "вкл"_cp, "выкл"_cp)},
                                                     {.spec = {"[corrector]"},
                                                      .make = switchLine(correctorSwitch, "вкл"_cp, "выкл"_cp)},
                                                     {.spec = {"Watchdog   "},
                                                      .make = switchLine(alwaysOff, "вкл"_cp, "выкл"_cp)},
                                                     {.spec = {"СИМ тек.поз"_cp},
                                                      .make = switchLine(switchForecast, "вкл"_cp, "выкл"_cp)},
                                                     {.spec = {"Проба тор-в"_cp},
                                                      .make = switchLine(switchBrakeCheck, "вкл"_cp, "выкл"_cp)},
                                                     {.spec = {"Подкат тяг."_cp},
                                                      .make = switchLine(switchCoasting, "вкл"_cp, "выкл"_cp)},
                                                     {.spec = {"Скор.  ф-р "_cp},
                                                      .make = switchLine(switchSpeedFilter, "вкл"_cp, "выкл"_cp)},
                                                     {.spec = {"Показ зар.д"_cp},
                                                      .make = brakeScreenFlag(CUiManualBrake::showChargingPressure)},
                                                     {.spec = {"Д об ост СИМ"_cp},
                                                      .make = switchLine(stopDataSwitch, "вкл"_cp, "выкл"_cp)},
                                                     {.spec = {"Показ MCUc т"_cp},
                                                      .make = brakeScreenFlag(CUiManualBrake::hideCommandLine)},
                                                 });
                           }},
                      {.spec = {"Отладка..."_cp, 0, kServiceOnly},
                       .make = menu(),
                       .fill =
                           [](CUIScreen& more) {
                               addRows(
                                   more,
                                   {
                                       {.spec = {"Коорд.сетка"_cp}, .make = funcWindow(coordGridText)},
                                       {.spec = {"Мигающ.символы"_cp},
                                        .make = [](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
                                            return std::make_unique<CDisplayTestScr>(spec.title, spec.mask);
                                        }},
                                       {.spec = {"Показ окна"_cp}, .make = action([](int, std::int32_t) { return 0; })},
                                       built(addBrakeParamsItem),
                                       {.spec = {"Отлад.состав"_cp},
                                        .make = menu(),
                                        .fill =
                                            [](CUIScreen& train) {
                                                addRows(train,
                                                        {
                                                            {.spec = {"Info"}, .make = entry::singleTrainMassScr},
                                                            {.spec = {"Cтереть параметры"_cp},
                                                             .make = entry::clearConsistAction},
                                                            {.spec = {"Info RT"}, .make = entry::mainTrainMassScr},
                                                        });
                                            }},
                                       {.spec = {"УКК"_cp},
                                        .make = menu(),
                                        .fill =
                                            [](CUIScreen& ukk) {
                                                addRows(
                                                    ukk,
                                                    {
                                                        {.spec = {"УКК"_cp},
                                                         .make = switchLine(switchCheckUkk, "вкл"_cp, "выкл"_cp)},
                                                        {.spec = {"Послать сиг.УКК"_cp},
                                                         .make = entry::ukkImpulseAction},
                                                        {.spec = {"X по светофору"_cp}, .make = entry::coordViewScr},
                                                    });
                                            }},
                                   });
                           }},
                      {.spec = {"Время выполн."_cp}, .make = funcWindow(execTimeText)},
                      built(createTimeMenu),
                      {.spec = {"ЖД объекты->файл"_cp}, .make = action([](int, std::int32_t) {
                                                            exportRouteObjects();
                                                            return 0;
                                                        })},
                  });
          }}});
}

}  // namespace ui
