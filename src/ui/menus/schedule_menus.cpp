// "Расписание" and "Информация": the timetables and what the system knows about the route.
#include "facades/rt.h"
#include "kernel/util/cp1251.h"
#include "ui/core/items.h"
#include "ui/core/user_interface.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"

namespace ui {

namespace {

// Masks for the third field of a ScreenSpec; rows without one keep kDriverMode.
constexpr std::uint8_t kExtendedOnly = 64;
constexpr std::uint8_t kServiceOnly = 32;

// Binds the number of the list to a factory: limitList(1) later calls dynVlimListScr(spec, 1). One
// screen function thus serves three lines of the information menu.
ScreenFactory limitList(int which) {
    return [which](const ScreenSpec& spec) { return entry::dynVlimListScr(spec, which); };
}

/// The stop-times window, with its digit keys to the start time, the stations and the station times.
std::unique_ptr<CUIScreen> stopTimes(const ScreenSpec& spec) {
    // Null is passed on, so addRows leaves the line out and does not register its shortcut; the
    // three linked screens are then not built either.
    std::unique_ptr<CUIScreen> stops = entry::routeTimeScr(spec);
    if (!stops) return nullptr;
    const auto bind = [&stops](std::unique_ptr<CUIScreen> screen, Key key) {
        if (screen) stops->setKeyReference(std::move(screen), key);
    };
    // The screens behind the digit keys are separate instances, moved into the window along with
    // their key. One whose factory answers null simply leaves its digit unbound.
    bind(entry::routeStartTimeDlg({"Изм. время начала"_cp}), Key::Digit4);
    bind(entry::stationListScr({"станции..."_cp}), Key::Digit6);
    bind(entry::stationTimesList({"Изм. время станц."_cp}), Key::Digit7);
    return stops;
}

}  // namespace

// The role is read once. On a slave the schedule switch and the whole set-up sub-menu are missing,
// and just the three viewing lines remain.
void createScheduleMenu(CUIScreen& parent) {
    const bool slave = rt::isSlave();
    // This menu is filled before it joins its parent.
    auto schedule = std::make_unique<CUIMenu>("Расписание"_cp);
    // The menu is made directly rather than by a row with a filler, so addRows works on an object
    // this function still owns. A shortcut in this table would register as usual, because addRows
    // takes the interface from the running process and not from the parent.
    addRows(*schedule, {
                           {.spec = {"График..."_cp}, .make = entry::scheduleGraphScr},
                           {.spec = {"Время проследов..."_cp}, .make = entry::schedulePassTimeScr},
                           {.spec = {"Выполняемое..."_cp}, .make = entry::scheduleExecScr},
                           {.spec = {"Езда по расп"_cp, 0, kExtendedOnly},
                            .make = switchLine(switchSchedule, "Вкл."_cp, "Выкл."_cp),
                            .when = !slave},
                           {.spec = {"Настройка..."_cp, 0, kExtendedOnly},
                            .make = menu(),
                            .when = !slave,
                            .fill =
                                [](CUIScreen& setup) {
                                    // Runs only when the set-up row was created, so its lines need
                                    // no !slave test. The off and on texts differ from line to
                                    // line: the two automatic modes read "Авто" or "Ручное", the
                                    // running-time switch "Вкл" or "Откл".
                                    addRows(setup,
                                            {
                                                {.spec = {"Прим графика"_cp},
                                                 .make = switchLine(switchScheduleAutoLoad, "Авто"_cp, "Ручное"_cp)},
                                                {.spec = {"График"_cp}, .make = entry::scheduleConfirmScr},
                                                {.spec = {"Изм. расписание..."_cp}, .make = entry::stationTimesList},
                                                {.spec = {"Сдвиг по времени..."_cp}, .make = entry::routeStartTimeDlg},
                                                {.spec = {"По врем.хода"_cp, 0, kExtendedOnly},
                                                 .make = switchLine(switchScheduleNullification, "Вкл"_cp, "Откл"_cp)},
                                                {.spec = {"Вкл по расп"_cp},
                                                 .make = switchLine(switchScheduleAutoEnable, "Авто"_cp, "Ручное"_cp)},
                                            });
                                }},
                       });
    // Hands the filled menu to the parent; schedule is null from here on, so further rows have to
    // be added above this line.
    parent.addChild(std::move(schedule));
}

// The table has no conditions, so a line can be missing only when its factory answers null; masks
// alone set the service and extended lines apart.
void createInformationMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Информация"_cp}, .make = menu(), .fill = [](CUIScreen& information) {
                          // Digit6 appears at two levels. Here it is registered with the user
                          // interface and opens the stop-times window; inside that window
                          // stopTimes binds the same digit, on the window itself, to the station
                          // list. Changing one does not change the other. The limit lists share
                          // one factory: list 0 has language id 59 and the default mask, lists 1
                          // and 2 have no id and kServiceOnly.
                          addRows(information,
                                  {
                                      {.spec = {"объекты"_cp}, .make = entry::objectsAheadScr},
                                      {.spec = {"остановки"_cp}, .make = stopTimes, .shortcut = Key::Digit6},
                                      {.spec = {"светофор"_cp}, .make = entry::signalsScr},
                                      {.spec = {"объекты..."_cp}, .make = entry::objectsScr},
                                      {.spec = {"ограничения..."_cp, 59}, .make = limitList(0)},
                                      {.spec = {"огранич.автовед."_cp, 0, kServiceOnly}, .make = limitList(1)},
                                      {.spec = {"огранич.в картр."_cp, 0, kServiceOnly}, .make = limitList(2)},
                                      {.spec = {"станции..."_cp}, .make = entry::stationListScr},
                                      {.spec = {"светофоры..."_cp}, .make = entry::signalListScr},
                                      {.spec = {"база данных"_cp}, .make = entry::dbInfoScr},
                                      {.spec = {"борт. прогр."_cp, 0, kExtendedOnly}, .make = entry::versionInfoScr},
                                      {.spec = {"поездка"_cp, 0, kExtendedOnly}, .make = entry::tripInfoScr},
                                  });
                      }}});
}

}  // namespace ui
