// The switch functions of the braking, shunting, schedule and emulation lines of the setting, schedule and
// debugging menus. Called with false each only reports the state; with true it switches, writes back what the
// feature keeps in the settings, and reports the new state. They run in the user-interface task; the controller, the
// emulator, the sensors and the journal guard their own state.
#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "drivers/emulator/train_emulator.h"
#include "facades/controller.h"
#include "facades/groundlink.h"
#include "facades/system.h"
#include "kernel/journal/journal.h"
#include "kernel/logs/log_stream.h"
#include "sensors/sensors.h"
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

/// The event that tells the ground-data listeners that the train composition is loaded automatically again.
constexpr int kTrainAutoLoadOn = 23;
/// The forecast mode that the forecast switch sets when it switches the forecast off.
constexpr int kForecastOffMode = 3;

/// Pneumatic braking as it was when the braking switch last switched braking off.
bool rememberedPneumatic = false;

/// Switches a sensor into or out of emulation.
template <class Setter>
bool flipEmulation(bool toggle, bool (*emulated)(), Setter set) {
    if (toggle) set(!emulated());
    return emulated();
}

/// The train emulator runs only while it is active: switched off, its task is parked at its next wait as well.
void runEmulator(bool on) {
    TrainEmu::CTrainEmulator& emulator = TrainEmu::trainEmulator();
    if (on) {
        emulator.start();  // also resumes a parked task
        emulator.setActive(true);
    } else {
        if (emulator.isRunning() && !emulator.isSuspended()) emulator.suspend();
        emulator.setActive(false);
    }
}

}  // namespace

bool switchBraking(bool toggle) {
    if (toggle) {
        if (controller::isEnabledPneumatic()) rememberedPneumatic = true;
        if (controller::isEnabledPneumatic() || controller::isEnabledElectro() || controller::isEnabledBrkChk()) {
            controller::setEnabledPneumatic(false);
            controller::set_enabled_electro(false);
            controller::setEnabledBrkChk(false);
        } else {
            // Brought back on, braking is pneumatic only if it was before; the electric brake and the brake
            // checks are switched on one by one.
            controller::setEnabledPneumatic(rememberedPneumatic);
        }
        controller::writeBrakeSettings();
    }
    return controller::isEnabledBraking();
}

bool switchBrakeCheck(bool toggle) {
    return flipBraking(toggle, controller::isEnabledBrkChk, controller::setEnabledBrkChk);
}

bool switchCoasting(bool toggle) {
    return flipBraking(toggle, controller::isEnabledPodkat, controller::setEnabledPodkat);
}

bool switchSpeedFilter(bool toggle) {
    if (toggle) {
        controller::setFiltrVelocity(!controller::isFiltrVelocity());
        controller::writeSettings();
    }
    return controller::isFiltrVelocity();
}

bool switchForecast(bool toggle) {
    if (toggle) controller::setForecastMode(controller::getForecastMode() != 0 ? 0 : kForecastOffMode);
    return controller::getForecastMode() != 0;
}

bool switchTrainAutoLoad(bool toggle) {
    if (toggle) {
        controller::setTrainAutoLoad(!controller::isTrainAutoLoad());
        controller::writeSettings();
        if (controller::isTrainAutoLoad()) groundlink::informListeners(kTrainAutoLoadOn);
    }
    return controller::isTrainAutoLoad();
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

bool switchEmulator(bool toggle) {
    if (toggle) runEmulator(!TrainEmu::trainEmulator().isActive());
    return TrainEmu::trainEmulator().isActive();
}

bool switchStandMode(bool toggle) {
    if (toggle) {
        kernel::setStand(!kernel::isStand());
        if (TrainEmu::trainEmulator().isActive() != kernel::isStand()) runEmulator(kernel::isStand());
        controller::writeSettings();
    }
    return kernel::isStand();
}

bool switchVoltageEmulation(bool toggle) {
    return flipEmulation(toggle, sensors::voltage::isEmulation, sensors::voltage::setEmulation);
}

bool switchLineEmulation(bool toggle) {
    return flipEmulation(toggle, sensors::misc::isEmulation, sensors::misc::setEmulation);
}

bool switchPressureEmulation(bool toggle) {
    return flipEmulation(toggle, sensors::pressure::isEmulation, sensors::pressure::setEmulation);
}

bool switchAlsnEmulation(bool toggle) {
    return flipEmulation(toggle, sensors::alsn::isEmulation, sensors::alsn::setEmulation);
}

bool switchAlsnLight(sensors::alsn::Light light, bool toggle) {
    // The sensor takes the light only while it is emulated.
    if (toggle && sensors::alsn::light() != light) sensors::alsn::emuSetLight(light);
    return sensors::alsn::light() == light;
}

bool switchJournal(bool toggle) {
    if (toggle) {
        if (jou::isSwitchOn()) {
            if (jou::isOn()) logs::get(logs::App) << logs::Info << "******* STOP JOU" << std::endl;
            jou::setSwitch(false);
        } else {
            jou::setSwitch(true);
        }
    }
    return jou::isSwitchOn();
}

}  // namespace ui
