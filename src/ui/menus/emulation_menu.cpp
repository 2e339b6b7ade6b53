// "Эмуляция" (service mode only): the train emulator, its speed, and the emulation of the cab signal and of the
// voltage, line and pressure sensors, for a desk run without the locomotive's equipment.
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "facades/virtrt.h"
#include "kernel/util/cp1251.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"

namespace ui {

namespace {

constexpr std::uint8_t kServiceOnly = 32;
constexpr int kTailUnitEmulator = 7;  ///< the tail-unit type of the stand's emulator

/// "Эмул. БХВ": on while the tail-unit device is the emulator; choosing it removes any device, or starts the
/// emulator when there is none.
bool tailUnitEmulatorSwitch(bool toggle) {
    if (toggle) {
        if (driver::bhv::exists())
            driver::bhv::switchOff();
        else
            driver::bhv::startByType(kTailUnitEmulator);
    }
    return driver::bhv::exists() && driver::bhv::deviceType() == kTailUnitEmulator;
}

/// The line that makes the emulated cab signal show one light.
ScreenFactory lightLine(sensors::alsn::Light light) {
    return langSwitchLine([light](bool toggle) { return switchAlsnLight(light, toggle); });
}

}  // namespace

void createAlsnEmulationMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Эмул.светофора"_cp, 32}, .make = menu(), .fill = [](CUIScreen& alsn) {
                          addRows(alsn, {
                                            {.spec = {"Эмуляция"_cp, 26}, .make = langSwitchLine(switchAlsnEmulation)},
                                            {.spec = {"Зеленый"_cp, 33}, .make = lightLine(sensors::alsn::Green)},
                                            {.spec = {"Кр-желт"_cp, 34}, .make = lightLine(sensors::alsn::RedYellow)},
                                            {.spec = {"Желтый"_cp, 35}, .make = lightLine(sensors::alsn::Yellow)},
                                            {.spec = {"Белый"_cp, 36}, .make = lightLine(sensors::alsn::White)},
                                            {.spec = {"Красный"_cp, 37}, .make = lightLine(sensors::alsn::Red)},
                                            {.spec = {"По вирт.рт"_cp},
                                             .make = flagLine(virtrt::isAlsnByVirtrt, virtrt::setAlsnByVirtrt),
                                             .when = virtrt::virtrtslave()},
                                        });
                      }}});
}

void createEmulationMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Эмуляция"_cp, 26, kServiceOnly}, .make = menu(), .fill = [](CUIScreen& emulation) {
                          addRows(emulation,
                                  {
                                      {.spec = {"Эмулятор"_cp, 27}, .make = langSwitchLine(switchEmulator)},
                                      {.spec = {"Эмул. скор."_cp, 31}, .make = entry::emulSpeedDlg},
                                      built(createAlsnEmulationMenu),
                                      {.spec = {"Эму напряж"_cp, 28}, .make = langSwitchLine(switchVoltageEmulation)},
                                      {.spec = {"Эму линий"_cp, 29}, .make = langSwitchLine(switchLineEmulation)},
                                      {.spec = {"Эму давл"_cp, 30}, .make = langSwitchLine(switchPressureEmulation)},
                                      {.spec = {"Настр.эмулятора"_cp}, .make = entry::emulationScr},
                                      {.spec = {"Эмул. БХВ"_cp},
                                       .make = switchLine(tailUnitEmulatorSwitch, "вкл"_cp, "выкл"_cp)},
                                  });
                      }}});
}

}  // namespace ui
