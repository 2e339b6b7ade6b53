// "Настройка": coordinate, parameters, tail unit, virtual coupling, shunting, temporary limits, run intensity,
// screen and sound, new route, stand mode, data update and special access.
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "ui/core/items.h"
#include "ui/core/sound.h"
#include "ui/core/user_interface.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"
#include "ui/radio/link_menu.h"
#include "ui/radio/link_screens.h"

namespace ui {

namespace {
constexpr std::uint8_t kServiceOnly = 32;
}  // namespace

int tailUnitType() {
    return kernel::mainSettings().getInt("BHV", "LastType", 0);
}

int soundSwitch(int, std::int32_t state) {
    if (state == 0) CSound::instance().setOn(false);
    if (state == 1) CSound::instance().setOn(true);
    kernel::mainSettings().setBool("interface", "sound", CSound::instance().isOn());
    kernel::saveSettingsDelayed();
    return 0;
}

void createSettingsMenu(CUIScreen& parent) {
    const bool slave = rt::isSlave();
    const bool radioLink = !rt::isOff();
    addRows(parent, {{.spec = {"Настройка"_cp, 38}, .make = menu(), .fill = [slave, radioLink](CUIScreen& settings) {
                          addRows(settings,
                                  {
                                      built(createCoordinateMenu),
                                      built(createParametersMenu),
                                      built([](CUIScreen& menu) { createLinkSettingsMenu(menu, "Durova"); }, radioLink),
                                      built(createBhvSettingsMenu, tailUnitType() != 0),
                                      built(createVirtCouplingSettingsMenu, virtrt::virtrtmode()),
                                      {.spec = {"Маневровый"_cp, 39}, .make = langSwitchLine(switchShunting)},
                                      built(createTempLimitsMenu, !slave),
                                  });
                          // The run-intensity dialog leads back into "Настройка", which keeps its own parent.
                          if (CUIScreen* intensity = addRows(settings, {{.spec = {"Интенс.движения"_cp},
                                                                         .make = entry::runIntensityDlg,
                                                                         .when = !slave,
                                                                         .shortcut = Key::Digit3}}))
                              intensity->setChild(&settings, false);
                          addRows(settings, {
                                                built(createScreenSoundMenu),
                                                {.spec = {"Новый маршрут"_cp, 63}, .make = entry::newRouteGpsCheck},
                                                {.spec = {"Режим стенда"_cp, 40, kServiceOnly},
                                                 .make = langSwitchLine(switchStandMode)},
                                                {.spec = {"Обновить данные"_cp, 78}, .make = entry::cartridgeLoader},
                                                {.spec = {"Cпец-доступ"_cp, 64}, .make = entry::specAccessDlg},
                                            });
                      }}});
}

void createCoordinateMenu(CUIScreen& parent) {
    addRows(parent,
            {{.spec = {"Координата"_cp, 41}, .make = menu(), .fill = [](CUIScreen& coordinate) {
                  addRows(
                      coordinate,
                      {{.spec = {"Координата"_cp, 41}, .make = entry::coordCorrectionDlg, .shortcut = Key::Digit1}});
                  // A confirmed station leads back into "Координата", which keeps its own parent.
                  if (CUIScreen* byStation =
                          addRows(coordinate, {{.spec = {"По станции"_cp, 42}, .make = entry::coordStationMenu}}))
                      byStation->setChild(&coordinate, false);
              }}});
}

void createBhvSettingsMenu(CUIScreen& parent) {
    addRows(parent,
            {{.spec = {"Настройка БХВ"_cp}, .make = menu(), .shortcut = Key::Digit8, .fill = [](CUIScreen& bhv) {
                  addRows(bhv, {
                                   {.spec = {"Номер БХВ"_cp}, .make = entry::bhvNumberDlg},
                                   {.spec = {"Номер канала"_cp}, .make = entry::bhvChannelDlg},
                                   {.spec = {"Проба с хвоста"_cp}, .make = entry::bhvMainScr},
                                   {.spec = {"Напряжение"_cp}, .make = entry::bhvStateRequestScr},
                               });
              }}});
}

void createVirtCouplingSettingsMenu(CUIScreen& parent) {
    const bool follows = virtrt::virtrtslave();
    addRows(
        parent,
        {{.spec = {"Вирт.сцепка"_cp}, .make = menu(), .fill = [follows](CUIScreen& coupling) {
              addRows(
                  coupling,
                  {
                      {.spec = {"Сетевой адрес"_cp}, .make = entry::virtRtAddressDlg},
                      {.spec = {"Доп.канал"_cp},
                       .make = switchLine(
                           [](bool toggle) { return channelState(2, static_cast<int>(links::LinkId::Sulr), toggle); },
                           "вкл"_cp, "выкл"_cp)},
                      {.spec = {"Проверка д.канала"_cp}, .make = entry::linkTestScr, .when = !follows},
                      {.spec = {"Настр.вирт.сцеп."_cp, 0, kServiceOnly}, .make = entry::slaveDelayDlg, .when = follows},
                  });
          }}});
}

void createTempLimitsMenu(CUIScreen& parent) {
    addRows(parent,
            {{.spec = {"Ограничения"_cp, 52}, .make = menu(), .fill = [](CUIScreen& limits) {
                  addRows(
                      limits,
                      {
                          {.spec = {"Редактирование"_cp, 55}, .make = entry::dynVlimEditScr, .shortcut = Key::Digit2},
                          {.spec = {"Удалить врем."_cp, 53}, .make = entry::deleteDynVlimsAction},
                          {.spec = {"Вост. врем."_cp, 54}, .make = entry::restoreDynVlimsAction},
                      });
              }}});
}

void createScreenSoundMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Экран и звук"_cp, 10}, .make = menu(), .fill = [](CUIScreen& screenSound) {
                          addRows(screenSound,
                                  {
                                      {.spec = {"Информатор"_cp, 13}, .make = langSwitchLine(informerSwitch)},
                                      // The line starts from the informer's own flag, so that it never claims
                                      // popups that do not show.
                                      {.spec = {"Сообщения"_cp, 14},
                                       .make =
                                           [](const ScreenSpec& spec) {
                                               return std::make_unique<CUILangFlagItem>(
                                                   spec.title, spec.langId, informerMessages,
                                                   informer::isShowMessages(), "вкл"_cp, 11, "выкл"_cp, 12);
                                           }},
                                      {.spec = {"Речь"_cp, 16},
                                       .make =
                                           [](const ScreenSpec& spec) {
                                               return std::make_unique<CUILangFlagItem>(
                                                   spec.title, spec.langId, soundSwitch, CSound::instance().isOn(),
                                                   "вкл"_cp, 11, "выкл"_cp, 12);
                                           }},
                                      {.spec = {"Яркость"_cp}, .make = entry::brightnessLine},
                                      {.spec = {"Громкость"_cp, 18}, .make = entry::soundVolumeDlg},
                                      {.spec = {"Настр.экрана СИМ"_cp}, .make = entry::simScreenDlg},
                                  });
                      }}});
}

}  // namespace ui
