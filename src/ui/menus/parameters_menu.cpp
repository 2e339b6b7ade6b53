// "Параметры": traction (with the parameter sets of the traction regulator and the electric brake), braking, the
// composition of the own or the coupled train, the trip, the wheel sensors, the GPS correction and the tail unit's
// radio modem.
#include "facades/rt.h"
#include "kernel/settings/paths.h"
#include "kernel/util/cp1251.h"
#include "ui/core/items.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"
#include "ui/regulators/el_brake_params_menu.h"
#include "ui/regulators/regul_params_menu.h"

namespace ui {

namespace {

// These masks go in the third field of a ScreenSpec; a row that leaves the field out gets
// kDriverMode. To give a mask to a title without a language id, write the id as 0, as in
// {"Параметры ДПС", 0, kExtendedOnly}.
constexpr std::uint8_t kExtendedOnly = 64;
constexpr std::uint8_t kServiceOnly = 32;

/// The composition dialogs and lists take the train they edit.
ScreenFactory forTrain(std::unique_ptr<CUIScreen> (*make)(const ScreenSpec&, int), int selector) {
    // Binds the selector so that a two-argument function fits ScreenFactory:
    // forTrain(entry::wagonsByTypeDlg, 1) later calls wagonsByTypeDlg(spec, 1). Both captures are
    // plain values, so the factory can be copied along with its row.
    return [make, selector](const ScreenSpec& spec) { return make(spec, selector); };
}

}  // namespace

// Appends the whole parameter tree to the parent. The conditions are read here, before the table
// is made, and captured by value, so they hold for this one build; a later change of role shows
// only when the tree is built again.
void createParametersMenu(CUIScreen& parent) {
    const bool slave = rt::isSlave();
    // The radio link menu needs both the "bhv" ini file and rt switched off; createBhvLinkMenu
    // does not test this itself, so the condition has to stay with its row here.
    const bool bhvLink = kernel::isIniPresent("bhv") && rt::isOff();
    addRows(parent, {{.spec = {"Параметры"_cp, 45}, .make = menu(), .fill = [slave, bhvLink](CUIScreen& parameters) {
                          // The two composition builders stand here without a condition because
                          // each tests rt::isMaster() itself, with opposite sense: a master gets
                          // "Состав РТ", any other role gets "Состав". If one of the tests is
                          // changed, the other must follow, or both menus or neither will appear.
                          // The order of the rows is the order on the display, so a new line goes
                          // where it should be seen.
                          addRows(parameters,
                                  {
                                      built(createTractionMenu),
                                      built(createBrakingMenu, !slave),
                                      built(createCompositionMenu),
                                      built(createCompositionRtMenu),
                                      built(createTripMenu),
                                      {.spec = {"Параметры ДПС"_cp, 0, kExtendedOnly}, .make = entry::dpsSetupDlg},
                                      built(createGpsCorrectionMenu),
                                      built(createBhvLinkMenu, bhvLink),
                                  });
                      }}});
}

// The setpoint window is registered under Digit5 as soon as its line is appended. The two
// regulator menus take a title besides the parent, so small lambdas adapt them to the MenuBuilder
// signature. They append themselves to the traction menu and therefore appear at the place of
// their row, between the entries made by factories.
void createTractionMenu(CUIScreen& parent) {
    // An initializer list copies its rows into the vector, and std::function accepts only copyable
    // callables, so whatever a filler or factory captures must be copyable; a lambda that captures
    // a unique_ptr would not compile here.
    addRows(parent, {{.spec = {"Тяга"_cp}, .make = menu(), .fill = [](CUIScreen& traction) {
                          addRows(
                              traction,
                              {
                                  {.spec = {"Уставка тока"_cp}, .make = entry::currentSetpointsDlg},
                                  {.spec = {"Огранич тяги"_cp}, .make = entry::tractionLimitsDlg},
                                  {.spec = {"СМЕТ"_cp}, .make = entry::sectionCountDlg},
                                  built([](CUIScreen& menu) { createRegulParamsMenu(menu, "НАСТР. ТЯГИ"_cp); }),
                                  {.spec = {"Изм. уставок"_cp}, .make = entry::setpointsScr, .shortcut = Key::Digit5},
                                  built([](CUIScreen& menu) { createElBrakeParamsMenu(menu, "НАСТР. ЭЛ.ТОРМ"_cp); }),
                              });
                      }}});
}

// Appended by createParametersMenu only when rt::isSlave() is false; there is no such test in
// here, so another caller has to apply the condition itself.
void createBrakingMenu(CUIScreen& parent) {
    // The labels are padded to 12 characters so that the three colons stand in one column.
    addRows(
        parent,
        {{.spec = {"Торможение"_cp}, .make = menu(), .fill = [](CUIScreen& braking) {
              // The three switches pass their state functions straight to switchLine: the line
              // asks with false for the present state and with true to change it, and displays the
              // text that matches the answer.
              addRows(
                  braking,
                  {
                      {.spec = {"Пневматика  "_cp}, .make = switchLine(switchPneumaticBraking, "вкл"_cp, "выкл"_cp)},
                      {.spec = {"Эл.тормоз   "_cp}, .make = switchLine(switchElectroBraking, "вкл"_cp, "выкл"_cp)},
                      {.spec = {"Комб.тормоз "_cp}, .make = switchLine(switchComboBraking, "вкл"_cp, "выкл"_cp)},
                      {.spec = {"(Параметры)"_cp},
                       .make = menu(),
                       .fill =
                           [](CUIScreen& params) {
                               // Third level of the tree: this filler runs once "(Параметры)" has
                               // been appended to the braking menu. The two button switches read
                               // "откл" and not "выкл" when off, which is why the texts are given
                               // for each line.
                               addRows(params,
                                       {
                                           {.spec = {"Пневматика"_cp}, .make = entry::pneumaticsDlg},
                                           {.spec = {"Эл.тормоз   "_cp}, .make = entry::recupParamsDlg},
                                           {.spec = {"Эл.Т в кноп."_cp},
                                            .make = switchLine(switchManualElectroBraking, "вкл"_cp, "откл"_cp)},
                                           {.spec = {"Горн.в кноп."_cp},
                                            .make = switchLine(switchManualExtStep, "вкл"_cp, "откл"_cp)},
                                       });
                           }},
                  });
          }}});
}

// Composition of the own train, for every role but master. The selector 0 bound by forTrain tells
// the shared dialogs which train to edit; createCompositionRtMenu is the counterpart for a master.
void createCompositionMenu(CUIScreen& parent) {
    // A master gets nothing appended here, not even an empty menu.
    if (rt::isMaster()) return;
    const bool slave = rt::isSlave();
    addRows(parent,
            {{.spec = {"Состав"_cp}, .make = menu(), .fill = [slave](CUIScreen& composition) {
                  // On a slave the "СИМ: состава нет" row is dropped and the other seven remain.
                  // Its factory is a lambda because asoupTrainConfirmScr takes a flag besides the
                  // spec; the flag is false here and true in the master's menu.
                  addRows(composition,
                          {
                              {.spec = {"Осн.параметры..."_cp}, .make = forTrain(entry::compositionUpdateDlg, 0)},
                              {.spec = {"Тип состава..."_cp}, .make = entry::compositionTypeDlg},
                              {.spec = {"СИМ: состава нет"_cp},
                               .make = [](const ScreenSpec& spec) { return entry::asoupTrainConfirmScr(spec, false); },
                               .when = !slave},
                              {.spec = {"Типы вагонов..."_cp}, .make = forTrain(entry::wagonsByTypeDlg, 0)},
                              {.spec = {"Загрузка вагонов"_cp}, .make = forTrain(entry::emptyWagonsDlg, 0)},
                              {.spec = {"Сменить вагоны..."_cp}, .make = forTrain(entry::compositionList, 0)},
                              {.spec = {"Инф. о составе..."_cp}, .make = entry::singleTrainMassScr},
                              {.spec = {"Справка о типах"_cp}, .make = entry::wagonTypesScr},
                          });
              }}});
}

// The master's version of the composition menu, with the same titles in the same order. The wagon
// type, loading and wagon list entries are bound to selector 1, and the information line opens
// coupledTrainScr where the other menu opens singleTrainMassScr. A line added to one menu usually
// needs its twin in the other.
void createCompositionRtMenu(CUIScreen& parent) {
    if (!rt::isMaster()) return;
    addRows(parent,
            {{.spec = {"Состав РТ"_cp}, .make = menu(), .fill = [](CUIScreen& composition) {
                  // No row carries a condition: the role was settled by the early return, and a
                  // master is shown all eight lines.
                  addRows(composition,
                          {
                              {.spec = {"Осн.параметры..."_cp}, .make = forTrain(entry::compositionUpdateDlg, 0)},
                              {.spec = {"Тип состава..."_cp}, .make = entry::compositionTypeDlg},
                              {.spec = {"СИМ: состава нет"_cp},
                               .make = [](const ScreenSpec& spec) { return entry::asoupTrainConfirmScr(spec, true); }},
                              {.spec = {"Типы вагонов..."_cp}, .make = forTrain(entry::wagonsByTypeDlg, 1)},
                              {.spec = {"Загрузка вагонов"_cp}, .make = forTrain(entry::emptyWagonsDlg, 1)},
                              {.spec = {"Сменить вагоны..."_cp}, .make = forTrain(entry::compositionList, 1)},
                              {.spec = {"Инф. о составе..."_cp}, .make = entry::coupledTrainScr},
                              {.spec = {"Справка о типах"_cp}, .make = entry::wagonTypesScr},
                          });
              }}});
}

// On a slave only the train number, personnel number and pin code remain, because both schedule
// rows depend on !slave. A sub-menu whose condition fails is never created and its filler never
// runs, so the rows inside it need no test of their own.
void createTripMenu(CUIScreen& parent) {
    const bool slave = rt::isSlave();
    addRows(parent,
            {{.spec = {"Поездка"_cp}, .make = menu(), .fill = [slave](CUIScreen& trip) {
                  // Designated initializers must follow the order in which MenuRow declares its
                  // fields: spec, make, when, shortcut, fill, builder. Putting .fill before .when
                  // does not compile.
                  addRows(trip,
                          {
                              {.spec = {"Номер поезда"_cp}, .make = entry::trainNumberDlg},
                              {.spec = {"Табельный номер"_cp}, .make = entry::personnelNumberDlg},
                              {.spec = {"Пин-код"_cp}, .make = entry::pinCodeDlg},
                              {.spec = {"По расписанию"_cp},
                               .make = switchLine(switchSchedule, "вкл"_cp, "откл"_cp),
                               .when = !slave},
                              {.spec = {"Изм.расписание"_cp},
                               .make = menu(),
                               .when = !slave,
                               .fill =
                                   [](CUIScreen& change) {
                                       // The masks narrow single lines inside a menu that itself
                                       // has the default mask: the locomotive number carries
                                       // kServiceOnly and the running-time switch kExtendedOnly,
                                       // while the two time entries keep kDriverMode.
                                       addRows(
                                           change,
                                           {
                                               {.spec = {"Изм. время начала"_cp}, .make = entry::routeStartTimeDlg},
                                               {.spec = {"Изм. время станц."_cp}, .make = entry::stationTimesList},
                                               {.spec = {"Номер электровоза"_cp, 0, kServiceOnly},
                                                .make = entry::locoNumberDlg},
                                               {.spec = {"По врем.хода"_cp, 0, kExtendedOnly},
                                                .make = switchLine(switchScheduleNullification, "вкл"_cp, "откл"_cp)},
                                           });
                                   }},
                          });
              }}});
}

// The same mask stands on the menu and on its single line, as a row does not inherit the mask of
// its parent's spec.
void createBhvLinkMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Связь (БХВ)"_cp, 0, kServiceOnly}, .make = menu(), .fill = [](CUIScreen& link) {
                          addRows(link, {{.spec = {"Настройки"_cp, 0, kServiceOnly}, .make = entry::modemSetupDlg}});
                      }}});
}

}  // namespace ui
