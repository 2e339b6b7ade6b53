/*
 * Runs the slave's one-second watch over its own locomotive and answers events that arrive from
 * other threads. Each step first deals with emergency braking, the cartridge deadline, passed
 * stations and neutral sections, then searches for a reason to drop automatic driving. A cause
 * found while automatic driving is on switches it off and is shown to the driver; without one, the
 * idle causes are looked up instead. The result is stored under `_causeLock`, where
 * `getRecentSulCause` weighs it against a cause that came in through `evDriverOffCause`.
 */
#include "controller/process/slave_controller.h"

#include <cmath>
#include <limits>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "controller/core/cause_table.h"
#include "controller/core/service_switches.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "kernel/util/translit.h"

namespace controller {

namespace {

// The pause follows the work of a step, so the period is slightly longer than 1 s. Time limits are
// therefore measured with the clock and not by counting steps.
constexpr double kStepPause = 1.0;                  // s
constexpr double kHandleWarningPeriod = 15.0;       // s, cartridge and speed handle
constexpr double kTractionWarningPeriod = 20.0;     // s
constexpr double kTractionLastWarningGrace = 10.0;  // s
constexpr int kHandleWarnings = 4;
constexpr int kTractionWarnings = 3;
constexpr double kLowBrakeLine = 200000.0;  // Pa
constexpr double kLowBrakeLineTime = 2.0;   // s
constexpr double kStationZone = 100.0;      // m
constexpr int kSilentPopupsMode = 64;
constexpr int kControllerPositionP = 1;

void logCause(std::string_view name) {
    logs::get(logs::App) << logs::Error << name << std::endl;
}

}  // namespace

SlaveController::SlaveController(int priority, std::uint32_t stackSize, Neighbours& world)
    : ControllerProcess(priority, stackSize, world), _core(world) {
    // The warning periods run from construction, so the first cartridge or handle reminder comes
    // 15 s later at the earliest.
    const double now = os::time();
    _cartridge.time = now;
    _speedHandle.time = now;
    _tractionController.time = now;
}

SlaveController::~SlaveController() {
    // The registered listener methods use `_core`, a member of this class, so they are removed
    // while it still exists.
    unregisterListeners();
}

void SlaveController::start() {
    startTask();
    _world.startPneumoController();
    _world.startTraction();
    // Raised last, so `isStarted` turns true only after all three start calls have returned.
    _started.store(true);
}

void SlaveController::shutdown() {
    stop();
    // The thread is joined before traction is stopped, so no running step can still send
    // `tractionCoast` afterwards.
    join(-1.0);
    _world.stopTraction(true);
}

void SlaveController::extrim_braking() {
    if (_core.isShuntingMode()) return;
    // The flag goes up before the commands. The step tests it, which keeps a valve left in the
    // emergency position from triggering the braking again each second.
    _core.setExtrimBraking(true);
    _world.pneumoCommand(condevs::PneumoCmd::Step, 0.0, brake::SourceEmergency);
    _world.tractionReset();
}

int SlaveController::getRecentSulCause() {
    os::Lock lock(_causeLock);
    // With a cause reported at 100.0 s, a call at 103.9 s returns it and a call at 104.0 s returns
    // the analysed one. Zero means that nothing has been reported yet.
    if (_recentCause != 0 && os::timeSince(_recentCauseTime) < kRecentCauseLife) return _recentCause;
    return _analysedCause;
}

std::string SlaveController::getNeutralSectionText() {
    constexpr double kAnnounceBefore = 999.0;  // m
    constexpr double kAnnounceAfter = 500.0;   // m
    const double x = _world.x();
    // The search starts two train lengths back: at x = 10000 m with a 500 m train it is made from
    // 9000 m.
    const storage::nsections::elem section = _world.nearestNeutralSection(x - 2.0 * _world.trainLength());
    const std::string label("нейтр. вст.: "_cp);
    // For a section from 5000 to 5200 m the distance is shown while x lies between 4001 and 5700
    // m, both ends excluded.
    if (section.found && section.begin != 0.0 && x > section.begin - kAnnounceBefore &&
        x < section.end + kAnnounceAfter) {
        // Positive ahead of the section, 0 inside it and negative beyond it: at x = 5300 m a
        // section ending at 5200 m gives -100.
        const double distance = x < section.begin ? section.begin - x : (x <= section.end ? 0.0 : section.end - x);
        return label + std::to_string(util::toInt<int>(std::floor(distance + 0.5))) + std::string("м"_cp);
    }
    return label + _world.kmPiketText(section.begin);
}

void SlaveController::code() {
    _guarded([this] {
        _core.checkExtrimBrakingEnd();
        _core.stepHook();
        if (_world.brakeValvePosition() == sensors::kkm::Emergency && !_core.isShuntingMode() &&
            _core.isExtrimBraking() == 0) {
            _world.play(ui::Sound::ToStop);
            extrim_braking();
            logs::get(logs::App) << logs::Error << "controller::extrim_braking()" << std::endl;
        }
        _core.checkDeadline();
        _checkPassedStation(_world.x());
        if (isNeutralSectionNear(_world) && !_world.isTractionFree()) _world.tractionCoast();

        int cause = _analizeisSwitchOffConditions();
        if (cause != 0) {
            logs::get(logs::Contr) << "_analizeisSwitchOffConditions:" << causeText(cause) << std::endl;
            // Once automatic driving is off, a standing cause is still logged and stored in each
            // step, but the message and sound are not repeated.
            if (_core.isAutoFlag()) {
                _core.switchOff(false);
                _world.message("откл управления!"_cp, " " + std::string(causeText(cause)), 6, 1, 1, 1);
                _world.play(_world.causeSound(cause));
            }
        } else {
            cause = _checkIdleCauses();
        }
        {
            // The inner block releases the lock before the pause; otherwise threads asking for the
            // cause would wait up to a second.
            os::Lock lock(_causeLock);
            _analysedCause = cause;
        }
        os::delay(kStepPause);
    });
}

bool SlaveController::_warn(Warning& warning, double period, std::string_view text) {
    const double now = os::time();
    // With a period of 15 s and the last warning at 100 s, a call at 110 s does nothing and one at
    // 115 s warns. Only a warning actually shown raises the count.
    if (now - warning.time < period) return false;
    _world.message("Установите"_cp, text, 4, 1, 1, 0);
    _world.play(ui::Sound::Attention);
    warning.time = now;
    ++warning.count;
    return true;
}

// Later checks overwrite the cause set by earlier ones, so their order is the priority: shunting
// mode together with a lost connection yields `CircuitsClearing`. The brake-line signal outranks
// them all by returning at once. Moving a check therefore changes which cause the master and the
// driver see.
int SlaveController::_analizeisSwitchOffConditions() {
    int cause = 0;
    const bool checkIntervention = isCheckMashinistInterrupt();
    const bool moving = _world.v() > 0.0;
    if (_core.needPretripTest()) cause = static_cast<int>(SulCause::VodadurarProhibition);
    if (_core.isShuntingMode()) cause = static_cast<int>(SulCause::ShuntingMode);
    if (checkIntervention && _world.isMachinistIntervention()) cause = static_cast<int>(SulCause::Tractor);
    const sensors::kkm::Position valve = _world.brakeValvePosition();
    // The comparison relies on the order of the enumerators: it takes in each position from `Lap`
    // to `Emergency`.
    if (valve >= sensors::kkm::Lap && valve <= sensors::kkm::Emergency) cause = static_cast<int>(SulCause::Tractor);
    if (!_world.isConnected()) cause = static_cast<int>(SulCause::CircuitsClearing);

    if (_world.isSectionDefined()) {
        _cartridge.count = 0;
    } else if (_cartridge.count >= kHandleWarnings) {
        cause = static_cast<int>(SulCause::CartrigeOff);
        logCause("cause_cartrigeOff");
        _cartridge.count = 0;
    } else {
        _warn(_cartridge, kHandleWarningPeriod, " картридж"_cp);
    }

    // The count is kept across episodes: four warnings in all, then the cause.
    if (_core.isAutoFlag() && !_world.isZeroSpeed() && checkIntervention) {
        if (_speedHandle.count >= kHandleWarnings) {
            cause = static_cast<int>(SulCause::SpeedCtrl);
            logCause("cause_speedCtrl");
            _speedHandle.count = 0;
        } else {
            _warn(_speedHandle, kHandleWarningPeriod, " рукоятку скорости в 0"_cp);
        }
    }

    if (_world.isMaxTraction() || _world.isMonitorNearSection() || !checkIntervention) {
        _tractionController.count = 0;
    } else if (_world.controllerPosition() == kControllerPositionP) {
        // This position counts as a cause at once, without any warning and even at standstill.
        cause = static_cast<int>(SulCause::TractionCtrl);
    } else if (moving && !_world.isGV()) {
        if (!_core.isAutoFlag() || _world.isOwnBraking()) {
            cause = static_cast<int>(SulCause::TractionCtrl);
        } else if (_tractionController.count >= kTractionWarnings) {
            // The third warning is given its own grace: with warnings at 20, 40 and 60 s the cause
            // comes just after 70 s.
            if (os::timeSince(_tractionController.time) > kTractionLastWarningGrace) {
                cause = static_cast<int>(SulCause::TractionCtrl);
                _tractionController.count = 0;
            }
        } else {
            _warn(_tractionController, kTractionWarningPeriod, " контроллер в максимум"_cp);
        }
    }

    // While the locomotive itself is braking, neither the brake-line signal nor low pressure is
    // taken as a cause.
    if (_world.isOwnBraking()) return cause;
    if (_world.isTM() && serviceSwitches().brakeLineSignal) {
        logCause("cause_TM");
        return static_cast<int>(SulCause::TM);
    }
    if (isCheckLowTM() && _world.plin() < kLowBrakeLine) {
        // The first low reading only starts the timer. If it falls at 100 s, the cause appears in
        // the first step later than 102 s, so a dip seen once reports nothing.
        if (_lowBrakeLineTime == 0.0) {
            _lowBrakeLineTime = os::time();
            return cause;
        }
        // The time keeps running, so the cause repeats every step while the pressure stays low.
        if (os::timeSince(_lowBrakeLineTime) > kLowBrakeLineTime) {
            logCause("cause_TM_low");
            cause = static_cast<int>(SulCause::TMLow);
        }
        return cause;
    }
    // Reached only when the pressure is not low or its check is off, so the next drop must last
    // its full two seconds again.
    _lowBrakeLineTime = 0.0;
    return cause;
}

// Reasons why the slave could not follow the master, which the master reads; they switch nothing off.
int SlaveController::_checkIdleCauses() {
    int cause = 0;
    const bool near = _world.isMonitorNearSection();
    if (!_world.isMaxTraction() && _world.v() == 0.0 && !near && isCheckMashinistInterrupt())
        cause = static_cast<int>(SulCause::TractionCtrl);
    // Checked second, so it replaces `TractionCtrl` when both apply; near a section neither is
    // reported.
    if (_world.isGV() && !near) cause = static_cast<int>(SulCause::GV);
    return cause;
}

void SlaveController::_checkPassedStation(double x) {
    const storage::stations::elem station = _world.nearestStationBehind(x);
    // A station at 5000 m is noticed while x is between 4900 and 5100 m. Leaving the zone clears
    // the flag, which is what keeps the notice from recurring in each step inside it.
    if (!station.found || !(x - kStationZone < station.x && station.x < x + kStationZone)) {
        _stationNoticed = false;
        return;
    }
    if (_stationNoticed) return;
    const double dayTime = os::dayTime();
    _world.markStationPassed(station.x, dayTime);
    // The silent mode drops just the popup; the passing time and the recorder request are kept.
    if ((_world.userMode() & kSilentPopupsMode) == 0) _world.message(station.name, "Прослед. станцию"_cp, 5, 1, 1, 0);
    _world.requestControllerRecord();
    _stationNoticed = true;
    if (logs::isEnabled(logs::Contr, logs::Warn))
        logs::get(logs::Contr) << logs::Warn << util::signedTimeToString(dayTime, 0, false, true, true) << " Arrival "
                               << station.name << " " << util::translit(station.name) << std::endl;
}

void SlaveController::onSensorEvent(int code) {
    if (code == static_cast<int>(sensors::SensorEvent::EmergencyBraking)) extrim_braking();
}

void SlaveController::evDriverOffCause(std::int32_t cause) {
    logs::get(logs::App) << logs::Error << causeName(cause) << " (sul)" << std::endl;
    // Manual traction ends even when automatic driving is already off, but in that case the cause
    // is not kept as the recent one.
    _core.setManualTraction(false);
    if (!_core.isAutoFlag()) return;
    _core.switchOff(false);
    _world.message("откл управления!"_cp, " " + std::string(causeText(cause)), 6, 1, 1, 1);
    _world.play(_world.causeSound(cause));
    // The cause and its time are set under one lock, so a reader never pairs a new cause with an
    // old time.
    os::Lock lock(_causeLock);
    _recentCause = cause;
    _recentCauseTime = os::time();
}

ControllerProcess::CriticalText SlaveController::_criticalText(int code) {
    if (code == 3) return {" отключение цепей"_cp, ui::Sound::CircuitsOff};
    if (code == 14) return {"вмешат. маш. (ПТ)"_cp, ui::Sound::DriverIntervention};
    return ControllerProcess::_criticalText(code);
}

std::string_view SlaveController::_criticalCaption() {
    return "Откл. автоведения!"_cp;
}

}  // namespace controller
