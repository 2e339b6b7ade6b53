// The switch functions of the settings, parameter and debugging menus that flip a feature of another subsystem:
// the GPS correction, the driver-intervention logic, the informer, the main-reservoir pressure check, the motion
// corrector and the registration log. Called with false each only reports; with true it switches, writes back what
// the feature keeps in the settings, and reports the new state. They run in the user-interface task; the switched
// objects guard their own state.
#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/recorder.h"
#include "integrator/corrector/corrector.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "sensors/positioning/gps_manager.h"
#include "storage/current/route_db.h"
#include "ui/core/screen.h"
#include "ui/core/user_interface.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"

namespace ui {

namespace {
constexpr int kPopupLife = 3;  // paints
constexpr std::uint8_t kServiceOnly = 32;

void noGpsCorrectionPoints() {
    messageBox("Внимание"_cp, "В БД нет данных по GPS коррекции"_cp, kPopupLife, 0, 0, 0);
}
}  // namespace

bool gpsCorrectionSwitch(bool toggle) {
    if (toggle) {
        if (sensors::GPSManager::isCorrectionOn())
            sensors::GPSManager::setCorrectionOn(false);
        else if (storage::hasGpsCorrections())
            sensors::GPSManager::setCorrectionOn(true);
        else
            noGpsCorrectionPoints();
    }
    return sensors::GPSManager::isCorrectionOn();
}

void createGpsCorrectionMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"GPS коррекция"_cp, 0, kServiceOnly}, .make = menu(), .fill = [](CUIScreen& gps) {
                          addRows(gps, {{.spec = {"Включить"_cp},
                                         .make = switchLine(gpsCorrectionSwitch, " да"_cp, " нет"_cp)}});
                      }}});
}

bool machinistInterruptLogicSwitch(bool toggle) {
    if (toggle) {
        controller::setMachinistInterruptDirect(!controller::isMachinistInterruptDirect());
        controller::writeSettings();
        // The input is read with the new logic only after a restart.
        UserInterface::message("внимание"_cp, "перегрузите систему !"_cp, kPopupLife, 1, 1, 0);
    }
    return controller::isMachinistInterruptDirect();
}

bool informerSwitch(bool toggle) {
    if (toggle) {
        informer::setActive(!informer::isActive());
        kernel::mainSettings().setBool("interface", "informator", informer::isActive());
        kernel::saveSettingsDelayed();
    }
    return informer::isActive();
}

int informerMessages(int, std::int32_t flag) {
    informer::setShowMessages(flag != 0);
    return 0;
}

bool pmrsSwitch(bool toggle) {
    if (toggle) {
        controller::set_enabled_pmrs(!controller::isEnabledPmrs());
        controller::writeBrakeSettings();
        logs::get(logs::Drv) << logs::Debug << "UIFTrigerEnablePM reverse value " << std::endl;
    }
    return controller::isEnabledPmrs();
}

bool registrationSwitch(bool toggle) {
    if (toggle) recorder::setActive(!recorder::isActive());
    return recorder::isActive();
}

bool correctorSwitch(bool toggle) {
    if (toggle) corrector::setEnabled(!corrector::isEnabled());
    return corrector::isEnabled();
}

bool registrationLogSwitch(bool toggle) {
    if (toggle) {
        controller::setRegistrationLog(!controller::isRegistrationLog());
        recorder::setLogChanged();
        controller::writeSettings();
    }
    return controller::isRegistrationLog();
}

}  // namespace ui
