#pragma once
/// The screens and switch functions that the menus open or show but that other parts of the driver interface
/// build: the setting dialogs and switch functions, the wizard's route choice, the information windows, and the
/// train, route, ground-data and service screens. Each is reached through one named entry here. A screen entry
/// answers null while its screen is not built, and the menus then leave its line out; a switch entry without its
/// function reports off and switches nothing.
#include <memory>

#include "facades/sensors.h"
#include "ui/core/screen.h"
#include "ui/menus/menu_table.h"

namespace ui {

// ---- switch functions of the setting and schedule menus: (toggle) -> state ----
bool switchPneumaticBraking(bool toggle);
bool switchElectroBraking(bool toggle);
bool switchComboBraking(bool toggle);
bool switchManualElectroBraking(bool toggle);
bool switchManualExtStep(bool toggle);
bool switchShunting(bool toggle);
bool switchSchedule(bool toggle);
bool switchScheduleAutoEnable(bool toggle);
bool switchScheduleAutoLoad(bool toggle);
bool switchScheduleNullification(bool toggle);
/// The stand flag; the train emulator started or stopped to match, the controller settings written.
bool switchStandMode(bool toggle);
/// The train emulator: switched off, its task is parked; switched on, it runs again.
bool switchEmulator(bool toggle);
// The emulation of the sensors: switched on, each sensor shows its emulated values instead of the equipment's.
bool switchVoltageEmulation(bool toggle);
bool switchLineEmulation(bool toggle);
bool switchPressureEmulation(bool toggle);
bool switchAlsnEmulation(bool toggle);
/// One line per light: choosing it makes the emulated cab signal show that light. @return the light is shown
bool switchAlsnLight(sensors::alsn::Light light, bool toggle);
/// "journal": the trace journal's menu switch.
bool switchJournal(bool toggle);
/// Pneumatic braking, electric braking and brake checks all off, or pneumatic braking back as it was when braking
/// was last switched off.
bool switchBraking(bool toggle);
bool switchBrakeCheck(bool toggle);
bool switchCoasting(bool toggle);
bool switchSpeedFilter(bool toggle);
/// The what-if forecast of the display picture: any mode but 0 is on; switched off it goes to 0, on to 3.
bool switchForecast(bool toggle);
/// Switched on, the ground-data listeners hear that the composition is loaded automatically again.
bool switchTrainAutoLoad(bool toggle);

// ---- switch functions of the parameter and debugging menus ----
/// Switching on is refused with a popup while the route holds no GPS correction points.
bool gpsCorrectionSwitch(bool toggle);
/// Inverts the driver-intervention logic and asks for a restart.
bool machinistInterruptLogicSwitch(bool toggle);
bool pmrsSwitch(bool toggle);
bool correctorSwitch(bool toggle);
bool registrationSwitch(bool toggle);
bool registrationLogSwitch(bool toggle);

namespace entry {

// ---- main menu ----
std::unique_ptr<CUIScreen> pushButtonController(const ScreenSpec& spec);

// ---- settings ----
std::unique_ptr<CUIScreen> coordCorrectionDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> coordStationMenu(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> runIntensityDlg(const ScreenSpec& spec);
/// The GPS check screen of the wizard leading to a route choice "Новый маршрут" and then to the home screen.
std::unique_ptr<CUIScreen> newRouteGpsCheck(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> cartridgeLoader(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> specAccessDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> bhvNumberDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> bhvChannelDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> bhvMainScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> bhvStateRequestScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> virtRtAddressDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> linkTestScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> slaveDelayDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> dynVlimEditScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> soundVolumeDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> simScreenDlg(const ScreenSpec& spec);
/// The train emulator's speed.
std::unique_ptr<CUIScreen> emulSpeedDlg(const ScreenSpec& spec);

// ---- train and trip parameters ----
std::unique_ptr<CUIScreen> currentSetpointsDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> tractionLimitsDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> sectionCountDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> setpointsScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> pneumaticsDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> recupParamsDlg(const ScreenSpec& spec);
/// @param selector  0 the own train, 1 the coupled train, 2 the master's parameters
std::unique_ptr<CUIScreen> compositionUpdateDlg(const ScreenSpec& spec, int selector);
std::unique_ptr<CUIScreen> compositionTypeDlg(const ScreenSpec& spec);
/// The confirmation of a received composition; on the master its digit "2" opens the master's parameters.
std::unique_ptr<CUIScreen> asoupTrainConfirmScr(const ScreenSpec& spec, bool master);
std::unique_ptr<CUIScreen> wagonsByTypeDlg(const ScreenSpec& spec, int selector);
std::unique_ptr<CUIScreen> emptyWagonsDlg(const ScreenSpec& spec, int selector);
std::unique_ptr<CUIScreen> compositionList(const ScreenSpec& spec, int selector);
std::unique_ptr<CUIScreen> singleTrainMassScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> coupledTrainScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> wagonTypesScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> trainNumberDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> personnelNumberDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> pinCodeDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> routeStartTimeDlg(const ScreenSpec& spec);
/// The list of stations with their times; choosing one opens the station-times dialog.
std::unique_ptr<CUIScreen> stationTimesList(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> locoNumberDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> dpsSetupDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> modemSetupDlg(const ScreenSpec& spec);

// ---- schedule and information ----
std::unique_ptr<CUIScreen> scheduleGraphScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> schedulePassTimeScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> scheduleExecScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> scheduleConfirmScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> objectsAheadScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> routeTimeScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> signalsScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> objectsScr(const ScreenSpec& spec);
/// @param which  0 the permanent limits, 1 those of automatic driving, 2 those recorded for the cartridge
std::unique_ptr<CUIScreen> dynVlimListScr(const ScreenSpec& spec, int which);
std::unique_ptr<CUIScreen> stationListScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> signalListScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> dbInfoScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> versionInfoScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> tripInfoScr(const ScreenSpec& spec);

}  // namespace entry
}  // namespace ui

namespace ui {
/// The informer's announcements, stored as key "informator" of section "interface".
bool informerSwitch(bool toggle);
/// Flag callback of "Сообщения": (0, flag) switches the informer's messages.
int informerMessages(int operation, std::int32_t flag);
/// The menu "GPS коррекция" (service mode) with its switch; without it nothing is appended.
void createGpsCorrectionMenu(CUIScreen& parent);
namespace entry {
/// "Яркость": a flag line "день"/"ночь" that switches the cab display's brightness.
std::unique_ptr<CUIScreen> brightnessLine(const ScreenSpec& spec);
/// The actions over the temporary speed limits: delete them, reload the stored ones.
std::unique_ptr<CUIScreen> deleteDynVlimsAction(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> restoreDynVlimsAction(const ScreenSpec& spec);
}  // namespace entry
}  // namespace ui

namespace ui::entry {
// ---- diagnostics ----
std::unique_ptr<CUIScreen> pretripTestScr(const ScreenSpec& spec);
/// The virtual-coupling screens of the diagnostics menu.
std::unique_ptr<CUIScreen> virtCouplingDiagMenu(const ScreenSpec& spec);
/// "Пневматика": the brake parameters dialog.
std::unique_ptr<CUIScreen> brakeParamsDlg(const ScreenSpec& spec);
/// Plays a sound by its number.
std::unique_ptr<CUIScreen> messageCodeDlg(const ScreenSpec& spec);
// The ground-data window and the screens its digit keys open.
std::unique_ptr<CUIScreen> simStateScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> lorkModemScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> asoupScheduleScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> serverScheduleScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> asoupTrainUpdateScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> asoupTrainScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> asoupCoachesScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> asoupTestScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> asoupDriverScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> gpsDataScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> asoupRequestsScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> asoupScheduleStateScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> trainAheadScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> asoupLimitsScr(const ScreenSpec& spec);
}  // namespace ui::entry

namespace ui::entry {
// ---- tail unit ----
/// The statistics of the tail-unit device.
std::unique_ptr<CUIScreen> bhvStatisticsScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> bhvPressureScr(const ScreenSpec& spec);
}  // namespace ui::entry

namespace ui::entry {
// ---- debugging ----
std::unique_ptr<CUIScreen> outputSettingsDlg(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> dateTimeDlg(const ScreenSpec& spec);
/// "Отлад.состав": the masses of the coupled train, and the reset of the own consist.
std::unique_ptr<CUIScreen> mainTrainMassScr(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> clearConsistAction(const ScreenSpec& spec);
/// "УКК": the coordinate correction at the УКК signal, its impulse and the coordinate by the nearest signal.
std::unique_ptr<CUIScreen> ukkImpulseAction(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> coordViewScr(const ScreenSpec& spec);
}  // namespace ui::entry
namespace ui {
/// The controller's "CheckUKK", written with the controller settings when switched.
bool switchCheckUkk(bool toggle);
}  // namespace ui

namespace ui {
/// The readiness checks and check flags of "Устан.проверок" and "Вмешат.машиниста", each on at start: switched
/// off, the check no longer stops or blocks automatic driving.
enum class Check {
    CircuitOutputs,      ///< "Вых.цепей "
    WheelSlip,           ///< "Боксования"
    LowBrakePipe,        ///< "Низкое ТМ"
    BrakePipeSignal,     ///< "Сигнал ТМ"
    PretripTest,         ///< "Предрейс.тест."
    GeneralProtection,   ///< "Обобщ.Защит"
    EquipmentFailure,    ///< "ОтказОборуд."
    Bdu39Failure,        ///< "Отказ БДУ39"
    DriverIntervention,  ///< "Вмешат.маш"
    LocoReady,           ///< "Готовн лок"
    BrakeUnitFailure,    ///< "Исправн. ПТ"
    MotorsOff,           ///< "Откл.двиг."
};
/// Flips the check with true, writing the controller settings where the check is stored, and reports it.
bool switchCheck(Check check, bool toggle);
/// "Прд.данных РТ" of the radio-link menu: the radio link's data operation; nothing without a radio link.
int radioLinkDataAction(int operation, std::int32_t argument);
/// The route database's detailed log: true inverts it and writes the controller settings; switched on, it also
/// creates the folder "wd" in the log folder. @return the flag
bool databaseLogSwitch(bool toggle);
/// "Упр. БХВ": on while a tail-unit device exists; true switches it off, or starts the configured type.
bool bhvControlSwitch(bool toggle);
/// "Поездное": the running-position command to the present tail-unit device; nothing without one.
int bhvRunningPositionAction(int operation, std::int32_t argument);

// Menus of the service screens, each appending its menu to the parent; without its screens nothing is appended.
void addCanTestMenu(CUIScreen& parent);        ///< "CAN": the tests of the CAN links
void addLinkMenu(CUIScreen& parent);           ///< the radio-link menu of the coupled trains
void addSystemConsoleMenu(CUIScreen& parent);  ///< "СИСТЕМНОЕ": the system console

namespace entry {
/// "Корректор сопр.": the motion-model corrector's screen.
std::unique_ptr<CUIScreen> correctorScr(const ScreenSpec& spec);
/// "Настр.эмулятора": the train emulator beside the speed sensor.
std::unique_ptr<CUIScreen> emulationScr(const ScreenSpec& spec);
/// "Т процесс  ": the switch of the service screens' test process.
std::unique_ptr<CUIScreen> testProcessLine(const ScreenSpec& spec);
/// The radio modem's state window and statistics of the tail-unit service menu.
std::unique_ptr<CUIScreen> modemStateWindow(const ScreenSpec& spec);
std::unique_ptr<CUIScreen> modemStatisticsScr(const ScreenSpec& spec);
/// "Тест БХВ": the tail unit's tests.
std::unique_ptr<CUIScreen> bhvTestScr(const ScreenSpec& spec);
// Setting dialogs of the debugging menus.
/// The GPS correction settings.
std::unique_ptr<CUIScreen> gpsSettingsDlg(const ScreenSpec& spec);
/// The traction force regulator's settings and the trace journal's size budget.
std::unique_ptr<CUIScreen> regulFlagsDlg(const ScreenSpec& spec);
/// The brake force regulator's largest acceleration and correction times.
std::unique_ptr<CUIScreen> accelRegulDlg(const ScreenSpec& spec);
/// "Состояние": the GPS correction's state.
std::unique_ptr<CUIScreen> gpsInfoScr(const ScreenSpec& spec);
}  // namespace entry
}  // namespace ui
