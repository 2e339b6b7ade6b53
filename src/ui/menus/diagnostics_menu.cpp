// "Диагностика": the pre-trip test, the tail unit, virtual coupling, the on-board devices and sounds and the data
// received over the ground link.
#include "drivers/klub/klub_driver.h"
#include "drivers/layer/driver_facade.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "groundlink/modem/lork_io_device.h"
#include "kernel/settings/paths.h"
#include "kernel/util/cp1251.h"
#include "ui/canbus/canopen_menu.h"
#include "ui/canbus/tovu_menu.h"
#include "ui/core/items.h"
#include "ui/core/sound.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"
#include "ui/radio/link_screens.h"
#include "ui/regulators/regulator_menu.h"
#include "ui/sensors/sensor_screens.h"
#include "ui/service/node_info_screen.h"

namespace ui {

namespace {

constexpr std::uint8_t kExtendedOnly = 64;

void bindDigit(CUIScreen& window, Key key, std::unique_ptr<CUIScreen> screen) {
    if (screen) window.setKeyReference(std::move(screen), key);
}

/// The CANopen menus of the drivers that exist: the driver layer's, the data modem's and the KLUB-U link's.
void addCanOpenMenus(CUIScreen& diagnostics) {
    if (canopen::ICanopen* node = driver::getCanNode()) createCanOpenMenu(diagnostics, "ДИАГНОСТИКА CAN1"_cp, *node);
    if (canopen::ICanopen* node = driver::LorkDriver::instance().driver())
        createCanOpenMenu(diagnostics, "ДИАГНОСТИКА CAN2"_cp, *node);
    if (canopen::ICanopen* node = driver::KlubDriver::instance().canopen)
        createCanOpenMenu(diagnostics, "ДИАГНОСТИКА CAN2К"_cp, *node);
}

}  // namespace

void createDiagnosticsMenu(CUIScreen& parent) {
    const bool bhvService = kernel::isIniPresent("bhv") && rt::isOff();
    const bool coupling = virtrt::virtrtmode();
    const bool canNode = driver::hasCanNode();
    const bool radioLink = !rt::isOff() || coupling;
    addRows(parent, {{.spec = {"Диагностика"_cp, 67},
                      .make = menu(),
                      .fill = [bhvService, coupling, canNode, radioLink](CUIScreen& diagnostics) {
                          addRows(diagnostics,
                                  {
                                      {.spec = {"Предрейсовый тест"_cp}, .make = entry::pretripTestScr},
                                      built(createMonitoringMenu),
                                      built(createLinkDiagMenu, radioLink),
                                      built(createBhvServiceMenu, bhvService),
                                      {.spec = {"Вирт.сцепка"_cp, 0, kExtendedOnly},
                                       .make = entry::virtCouplingDiagMenu,
                                       .when = coupling},
                                      built([](CUIScreen& menu) { createSensorsMenu(menu, "Датчики"_cp); }),
                                      built([](CUIScreen& menu) { createRegulatorMenu(menu, "Ручные тесты"_cp); }),
                                      built(createDevicesMenu),
                                      built(createGroundDataMenu),
                                      built(createTovuMenu),
                                      built(addCanOpenMenus),
                                      {.spec = {"БЛОКИ CAN1"_cp, 0, kExtendedOnly},
                                       .make = [](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
                                           return std::make_unique<CNodeInfoScr>(spec.title, spec.mask);
                                       },
                                       .when = canNode},
                                  });
                      }}});
}

void addBrakeParamsItem(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Пневматика"_cp}, .make = entry::brakeParamsDlg}});
}

void createDevicesMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Устройства"_cp, 0, kExtendedOnly}, .make = menu(), .fill = [](CUIScreen& devices) {
                          addRows(devices, {
                                               built(addBrakeParamsItem),
                                               built(createSoundMenu),
                                               built(addVoraStateWindow),
                                               built(CKlubMenu),
                                               built(addSautWindow),
                                           });
                      }}});
}

void createSoundMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Звук"_cp, 0, kExtendedOnly}, .make = menu(), .fill = [](CUIScreen& sounds) {
                          for (int i = 0; CSound::menuSoundCode(i) != CSound::kNone; ++i) {
                              const std::uint16_t code = CSound::menuSoundCode(i);
                              sounds.addChild(std::make_unique<CUIAction>(
                                  CSound::soundName(code),
                                  [code](int, std::int32_t) {
                                      CSound::instance().play(code);
                                      return 0;
                                  },
                                  i));
                          }
                          addRows(sounds, {{.spec = {"Код сообщения..."_cp}, .make = entry::messageCodeDlg}});
                      }}});
}

void createGroundDataMenu(CUIScreen& parent) {
    const bool slave = rt::isSlave();
    std::unique_ptr<CUIScreen> window = entry::simStateScr({"СИМ ЛОРК"_cp, 0, kExtendedOnly});
    if (!window) return;
    // The window is built completely before it joins the diagnostics menu.
    bindDigit(*window, Key::Digit1, entry::lorkModemScr({"Модем"_cp}));
    if (std::unique_ptr<CUIScreen> schedule = entry::asoupScheduleScr({"Расписание"_cp, 0, kExtendedOnly})) {
        bindDigit(*schedule, Key::Digit1, entry::stationListScr({"Выполняемое"_cp}));
        bindDigit(*schedule, Key::Digit2, entry::serverScheduleScr({"График"_cp}));
        bindDigit(*window, Key::Digit2, std::move(schedule));
    }
    if (std::unique_ptr<CUIScreen> train = entry::asoupTrainUpdateScr({"Состав"_cp, 0, kExtendedOnly})) {
        bindDigit(*train, Key::Digit1, entry::asoupTrainScr({"Осн. параметры"_cp}));
        bindDigit(*train, Key::Digit2, entry::asoupCoachesScr({"Вагоны"_cp}));
        if (!slave) bindDigit(*train, Key::Digit4, entry::asoupTrainConfirmScr({"СИМ: состава нет"_cp}, false));
        bindDigit(*window, Key::Digit3, std::move(train));
    }
    bindDigit(*window, Key::Digit4, entry::asoupTestScr({"Тест"_cp, 0, kExtendedOnly}));
    bindDigit(*window, Key::Digit5, entry::asoupDriverScr({"Машинист"_cp}));
    bindDigit(*window, Key::Digit6, entry::gpsDataScr({"GPS"_cp, 0, kExtendedOnly}));
    bindDigit(*window, Key::Digit7, entry::pinCodeDlg({"МЭК карта"_cp}));
    auto other = std::make_unique<CUIMenu>("Другие данные"_cp);
    addRows(*other, {
                        {.spec = {"Запросы"_cp, 0, kExtendedOnly}, .make = entry::asoupRequestsScr},
                        {.spec = {"График"_cp, 0, kExtendedOnly}, .make = entry::asoupScheduleStateScr},
                        {.spec = {"Впер. идущ. поезд"_cp, 0, kExtendedOnly}, .make = entry::trainAheadScr},
                        {.spec = {"Ограничения"_cp}, .make = entry::asoupLimitsScr},
                    });
    bindDigit(*window, Key::Digit8, std::move(other));
    parent.addChild(std::move(window));
}

}  // namespace ui
