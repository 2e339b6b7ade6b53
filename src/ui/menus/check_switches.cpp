// The check enables of "Устан.проверок" and "Вмешат.машиниста": each lets a safety check of automatic driving count,
// is on at start and is switched off only by hand, for a test on the stand. The four that the controller keeps in
// its settings are written back with them; the others are service switches, never stored, so that every start
// checks everything again. They run in the user-interface task; the flags are atomics of their owners.
#include "controller/core/service_switches.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/ui.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

using Flag = std::atomic<bool> controller::ServiceSwitches::*;

/// Where a check enable lives.
struct CheckFlag {
    Flag service = nullptr;   ///< a service switch of the controller, or
    bool (*get)() = nullptr;  ///< a setting of the controller, written back after a change
    void (*set)(bool) = nullptr;
};

CheckFlag checkFlag(Check check) {
    using controller::ServiceSwitches;
    switch (check) {
        case Check::CircuitOutputs:
            return {.get = controller::isRealMode, .set = controller::setRealMode};
        case Check::WheelSlip:
            return {.get = controller::isCheckWheelspin, .set = controller::setCheckWheelspin};
        case Check::LowBrakePipe:
            return {.get = controller::isCheckLowTM, .set = controller::setCheckLowTM};
        case Check::DriverIntervention:
            return {.get = controller::isCheckMashinistInterrupt, .set = controller::setCheckMashinistInterrupt};
        case Check::BrakePipeSignal:
            return {.service = &ServiceSwitches::brakeLineSignal};
        case Check::PretripTest:
            return {.service = &ServiceSwitches::pretripTest};
        case Check::GeneralProtection:
            return {.service = &ServiceSwitches::generalProtection};
        case Check::EquipmentFailure:
            return {.service = &ServiceSwitches::equipmentFailure};
        case Check::Bdu39Failure:
            return {.service = &ServiceSwitches::bduFault};
        case Check::LocoReady:
            return {.service = &ServiceSwitches::locoReady};
        case Check::BrakeUnitFailure:
            return {.service = &ServiceSwitches::pneumoBrakeFault};
        case Check::MotorsOff:
            return {.service = &ServiceSwitches::motorsOff};
    }
    return {.service = &ServiceSwitches::pretripTest};  // not reached: every check is listed
}

}  // namespace

bool switchCheck(Check check, bool toggle) {
    const CheckFlag flag = checkFlag(check);
    if (flag.service != nullptr) {
        std::atomic<bool>& service = controller::serviceSwitches().*flag.service;
        if (toggle) service.store(!service.load());
        return service.load();
    }
    if (toggle) {
        flag.set(!flag.get());
        controller::writeSettings();
    }
    return flag.get();
}

int radioLinkDataAction(int, std::int32_t) {
    links::sendRadioLinkData();
    return 0;
}

}  // namespace ui

// The checks of the driver events read the same enables as the controller: one line switches both.
namespace checks {
bool bduFault() {
    return controller::serviceSwitches().bduFault.load();
}
bool driverIntervention() {
    return controller::isCheckMashinistInterrupt();
}
bool tmSignal() {
    return controller::serviceSwitches().brakeLineSignal.load();
}
}  // namespace checks
