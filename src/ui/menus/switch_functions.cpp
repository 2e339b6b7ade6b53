// The switch functions of the braking, shunting and schedule lines of the setting and schedule menus. Called with
// false each only reports the state; with true it switches, writes back what the feature keeps in the settings, and
// reports the new state. They run in the user-interface task; the controller guards its own flags.
#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

/// Flips a braking switch of the controller and stores the braking settings.
bool flipBraking(bool toggle, bool (*state)(), void (*set)(bool)) {
    if (toggle) {
        set(!state());
        controller::writeBrakeSettings();
    }
    return state();
}

/// Whether pneumatic braking was ever on when the braking switch switched braking off.
bool rememberedPneumatic = false;

}  // namespace

bool switchBraking(bool toggle) {
    if (toggle) {
        if (controller::isEnabledPneumatic()) rememberedPneumatic = true;
        if (controller::isEnabledPneumatic() || controller::isEnabledElectro() || controller::isEnabledBrkChk()) {
            controller::setEnabledPneumatic(false);
            controller::set_enabled_electro(false);
            controller::setEnabledBrkChk(false);
        } else {
            // Brought back on, braking is pneumatic only if it was before; the electric brake and the brake checks
            // are switched on one by one.
            controller::setEnabledPneumatic(rememberedPneumatic);
        }
        controller::writeBrakeSettings();
    }
    return controller::isEnabledBraking();
}

bool switchPneumaticBraking(bool toggle) {
    return flipBraking(toggle, controller::isEnabledPneumatic, controller::setEnabledPneumatic);
}

bool switchElectroBraking(bool toggle) {
    return flipBraking(toggle, controller::isEnabledElectro, controller::set_enabled_electro);
}

bool switchComboBraking(bool toggle) {
    return flipBraking(toggle, controller::isEnabledCombo, controller::setEnabledCombo);
}

bool switchManualElectroBraking(bool toggle) {
    return flipBraking(toggle, controller::isEnabledManualElectro, controller::setEnabledManualElectro);
}

bool switchManualExtStep(bool toggle) {
    return flipBraking(toggle, controller::isEnabledManualExtStep, controller::setEnabledManualExtStep);
}

bool switchShunting(bool toggle) {
    if (toggle) controller::setShuntingMode(!controller::isShuntingMode());
    return controller::isShuntingMode();
}

bool switchSchedule(bool toggle) {
    if (toggle) {
        const bool wasOn = controller::isScheduleEnabled();
        // Switched off by hand, the schedule must not come back on by itself with the next timetable.
        if (wasOn) controller::clearScheduleAutoEnable();
        controller::setScheduleEnabled(!wasOn);
        controller::writeSettings();
    }
    return controller::isScheduleEnabled();
}

bool switchScheduleAutoEnable(bool toggle) {
    if (toggle) {
        if (controller::isScheduleAutoEnable())
            controller::clearScheduleAutoEnable();
        else
            controller::setScheduleAutoEnable();
    }
    return controller::isScheduleAutoEnable();
}

bool switchScheduleAutoLoad(bool toggle) {
    if (toggle) controller::setScheduleAutoLoad(!controller::isScheduleAutoLoad());
    return controller::isScheduleAutoLoad();
}

bool switchScheduleNullification(bool toggle) {
    if (toggle) {
        controller::setScheduleNullification(!controller::isScheduleNullification());
        controller::writeSettings();
    }
    return controller::isScheduleNullification();
}

}  // namespace ui
