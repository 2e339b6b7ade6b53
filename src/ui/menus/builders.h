#pragma once
/// The builders of the menu tree. Each takes the parent screen, creates its menu, appends it and fills it from its
/// table; conditions on the role, the virtual coupling and the tail unit are read once, while it runs.
/// Run under "UI_proc_sync" by `createMainMenu`.
#include <cstdint>

#include "ui/core/screen.h"

namespace ui {

void createSettingsMenu(CUIScreen& parent);
void createCoordinateMenu(CUIScreen& parent);
void createBhvSettingsMenu(CUIScreen& parent);
void createVirtCouplingSettingsMenu(CUIScreen& parent);
void createTempLimitsMenu(CUIScreen& parent);
void createScreenSoundMenu(CUIScreen& parent);

void createParametersMenu(CUIScreen& parent);
void createTractionMenu(CUIScreen& parent);
void createBrakingMenu(CUIScreen& parent);
void createCompositionMenu(CUIScreen& parent);
void createCompositionRtMenu(CUIScreen& parent);
void createTripMenu(CUIScreen& parent);
void createBhvLinkMenu(CUIScreen& parent);

void createScheduleMenu(CUIScreen& parent);
void createInformationMenu(CUIScreen& parent);

/// The tail-unit type of the settings (key "LastType" of section "BHV"); 0 without a tail unit.
int tailUnitType();

/// Flag callback of "Речь": (0, 0) sound off, (0, 1) on; the setting "interface"/"sound" follows.
int soundSwitch(int operation, std::int32_t state);

}  // namespace ui

namespace ui {
void createDiagnosticsMenu(CUIScreen& parent);
void createDevicesMenu(CUIScreen& parent);
void createSoundMenu(CUIScreen& parent);
void createGroundDataMenu(CUIScreen& parent);
void addBrakeParamsItem(CUIScreen& parent);
/// "Контроль обор-ия": the equipment monitoring, with the brake unit key's window behind its "1".
void createMonitoringMenu(CUIScreen& parent);
}  // namespace ui

namespace ui {
/// The tail-unit service menu "БХВ"; for the driver only when a tail unit is configured.
void createBhvServiceMenu(CUIScreen& parent);
}  // namespace ui

namespace ui {
/// "Эмуляция": the emulation switches of the debugging menu.
void createEmulationMenu(CUIScreen& parent);
/// "Зависон": the service tests that make the user-interface task hang or fail.
void createHangTestMenu(CUIScreen& parent);
/// "Эмул.светофора": the cab-signal emulation and the light it shows.
void createAlsnEmulationMenu(CUIScreen& parent);
/// The service builders of the debugging menu.
void createCheckSettingsMenu(CUIScreen& parent);
void createDriverInterventionMenu(CUIScreen& parent);
void createCompositionDebugMenu(CUIScreen& parent);
void createUkkMenu(CUIScreen& parent);
void createFileCleanupMenu(CUIScreen& parent);
void createBhvDebugMenu(CUIScreen& parent);
void createGpsDebugMenu(CUIScreen& parent);
void createRegulatorsDebugMenu(CUIScreen& parent);
void addCoordGridWindow(CUIScreen& parent);
void addCorrectorWindow(CUIScreen& parent);
void addExecTimeWindow(CUIScreen& parent);

void createDebugMenu(CUIScreen& parent);
void createTimeMenu(CUIScreen& parent);
/// "[crashtest]": with false reports off; with true logs its three lines and hangs the user-interface task until
/// the watchdog ends the program.
bool crashTesterSwitch(bool toggle);
/// The stop data of the cab display unit's picture are shown; switching shows or hides them.
bool stopDataSwitch(bool toggle);
}  // namespace ui
