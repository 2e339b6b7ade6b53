/*
 * Handles the driver events that the main and the slave controller treat alike and leaves the
 * differences to virtual methods. A critical error first clears the traction or braking flags it
 * concerns, then is dropped if automatic driving is off or the code is an ignored one. What
 * remains goes to the derived class's switch-off, and after that to the message and sound that
 * `_criticalText` chooses. Adding and removing the listeners hangs on one atomic flag, so a
 * repeated call has no effect.
 */
#include "controller/process/controller_process.h"

#include "controller/settings/controller_settings.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace controller {

namespace {
constexpr std::uint32_t kCriticalPositionFault = 1;
}

ControllerProcess::ControllerProcess(int priority, std::uint32_t stackSize, Neighbours& world)
    : LoopProcess(priority, "Controller", stackSize, kProcessId), _world(world) {}

void ControllerProcess::switchOffAndAnnounce(bool keepTraction) {
    switchOff(keepTraction);
    _world.play(ui::Sound::AutoDriveAdvisory);
    _world.raiseModemRequest();
}

void ControllerProcess::registerListeners() {
    // `exchange` sets the flag and returns its old value in one atomic step, so of two threads
    // calling at once just one adds the listeners.
    if (_registered.exchange(true)) return;
    _world.addListeners(this, this, this);
}

void ControllerProcess::unregisterListeners() {
    if (!_registered.exchange(false)) return;
    _world.removeListeners(this, this, this);
}

void ControllerProcess::evDriverEvent(std::string name, std::string value) {
    logs::get(logs::App) << "Controller event: " << name << " " << value << std::endl;
    if (name != "section") return;
    // A cartridge out for a minute costs the pre-trip verdict; one put back in time keeps it.
    core().setDeadline(value == "undef" ? os::time() : ControllerCore::kDisarmed);
    // Any value but "2", "undef" included, selects the wheel of section 1.
    _world.setWheel(bandageDiameter(value == "2" ? 2 : 1));
}

void ControllerProcess::evDriverCriticalError(std::int32_t code, std::string) {
    if (code == kCriticalPositionFault) {
        _world.message("внимание!"_cp, "сбой позиции"_cp, 3, 1, 1, 1);
        return;
    }
    ControllerCore& c = core();
    // Both resets stand before the filter below: code 4 still ends manual traction, although it
    // then returns without a message.
    if ((code == 2 || code == 3 || code == 4) && c.isManualTraction()) c.setManualTraction(false);
    if ((code == 3 || code == 14) && c.isExtrimBraking() != 0) c.setExtrimBraking(false);
    // These events are the drivers' own business: the cause search sees their effects.
    const bool ignored = code == 4 || code == 5 || code == 6 || (code >= 8 && code <= 11);
    // Code 9 stops here, while code 7 goes on to the switch-off, the message and its own sound.
    if (!c.isAutoFlag() || ignored) return;
    _switchOffForCriticalError();
    const CriticalText what = _criticalText(code);
    _world.message(_criticalCaption(), what.text, 3, 1, 1, 1);
    if (what.sound != ui::Sound::None) _world.play(what.sound);
}

ControllerProcess::CriticalText ControllerProcess::_criticalText(int code) {
    switch (code) {
        case 2:
            return {"отсутствует картридж"_cp};
        case 3:
            return {"выключены цепи"_cp};
        case 7:
            return {"неисправность БДУ"_cp, ui::Sound::BduFault};
        case 12:
            return {"изменилась секция"_cp};
        case 13:
            return {"нет связи с СУЛ"_cp, ui::Sound::Attention};
        case 14:
            return {"вмеш. машиниста (ПТ)"_cp, ui::Sound::DriverIntervention};
        default:
            return {"неизвестная причина"_cp};
    }
}

void ControllerProcess::_logException(std::string_view text, bool known) {
    logs::CLogStream& log = logs::get(logs::Contr);
    log << logs::Fatal;
    if (known)
        log << "EXCEPTION: " << text << std::endl;
    else
        log << "Unknown EXCEPTION " << std::endl;
}

}  // namespace controller
