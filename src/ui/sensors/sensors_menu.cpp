// The sensors menu "Датчики" and the windows of the control system and of the SAUT.
#include "kernel/util/cp1251.h"
#include "ui/core/items.h"
#include "ui/menus/menu_table.h"
#include "ui/sensors/sensor_screens.h"

namespace ui {

namespace {

// Binds a painter to a factory. The title and the mask come later from the row, so the same helper
// serves every window of this menu table.
ScreenFactory window(CUIFuncWindow::Painter painter) {
    // The painter is moved into the lambda once and then copied for each window made, so the
    // factory can be called repeatedly without being emptied.
    return [painter = std::move(painter)](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
        return std::make_unique<CUIFuncWindow>(spec.title, painter, 0, spec.mask);
    };
}

}  // namespace

std::string yesNoText(bool on) {
    return std::string(on ? "да"_cp : "нет"_cp);
}

// The outer row makes the submenu, and its fill callback receives that screen, so the eleven
// windows hang under it and not under the parent. Fields left out of a row keep their defaults;
// only "ТОК" sets a shortcut. Designated fields must follow the order of their declaration.
void createSensorsMenu(CUIScreen& parent, std::string_view title) {
    addRows(parent, {{.spec = {title}, .make = menu(), .fill = [](CUIScreen& sensors) {
                          addRows(sensors,
                                  {
                                      {.spec = {"ДПС"_cp}, .make = window(dpsText)},
                                      {.spec = {"АЛСН"_cp}, .make = window(alsnText)},
                                      {.spec = {"ДАВЛЕНИЕ"_cp}, .make = window(pressureText)},
                                      {.spec = {"ТОК"_cp}, .make = window(currentText), .shortcut = Key::Digit4},
                                      {.spec = {"НАПРЯЖЕНИЕ"_cp}, .make = window(voltageText)},
                                      {.spec = {"ИНФО"_cp}, .make = window(infoText)},
                                      {.spec = {"KKM"}, .make = window(kkmText)},
                                      {.spec = {"счетчик СЭППТ"_cp}, .make = window(energyMeterText)},
                                      {.spec = {"GPS"}, .make = window(gpsText)},
                                      {.spec = {"СИЛЫ"_cp}, .make = window(forceText)},
                                      {.spec = {"ДПС КЛУБ и VORA"_cp}, .make = window(speedCompareText)},
                                  });
                      }}});
}

void addVoraStateWindow(CUIScreen& parent) {
    addRows(parent, {{.spec = {"VORA Состояние"_cp}, .make = window(voraStateText)}});
}

// This painter also acts on its key: it passes the digit to sautScreenText together with the
// shared sensor, while most other painters here ignore theirs.
void addSautWindow(CUIScreen& parent) {
    addRows(parent, {{.spec = {"САУТ"_cp}, .make = window(sautText)}});
}

}  // namespace ui
