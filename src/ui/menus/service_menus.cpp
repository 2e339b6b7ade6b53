// The service sub-menus that several menus delegate to.
#include "kernel/util/cp1251.h"
#include "ui/core/items.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"

namespace ui {

namespace {
constexpr std::uint8_t kExtendedOnly = 64;
}  // namespace

void createBhvServiceMenu(CUIScreen& parent) {
    // The radio modem's state and statistics "Состояние МОСТа", "Статистика МОСТа" (extended mode) join this table
    // with the modem's screens.
    addRows(parent, {{.spec = {"БХВ"_cp, 22, tailUnitType() != 0 ? kDriverMode : kExtendedOnly},
                      .make = menu(),
                      .fill = [](CUIScreen& bhv) {
                          addRows(bhv,
                                  {
                                      {.spec = {"Статистика"_cp}, .make = entry::bhvStatisticsScr},
                                      {.spec = {"Ручные тесты"_cp, 0, kExtendedOnly}, .make = entry::bhvPressureScr},
                                  });
                      }}});
}

}  // namespace ui
