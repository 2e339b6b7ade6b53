/*
 * Runs one control cycle of the driving logic at a time. Each cycle first reacts to the brake
 * valve, the train ahead and the signals, and, while automatic driving is on, to switch-off
 * causes, overspeed and red lights. The strategies then leave their actions in `_records`,
 * `selectAction` merges these into `_chosen`, and `executeAction` turns that into a brake order or
 * a traction command. The texts and target speed published at the end are derived from the same
 * `_chosen`, so the order inside `step` matters. Warnings keep their own flags, times and counters
 * between cycles, where a time of 0.0 mostly means "not running".
 */
#include "controller/logic/controller_logic.h"

#include <cmath>
#include <limits>

#include "controller/core/cause_table.h"
#include "controller/core/service_switches.h"
#include "controller/settings/controller_settings.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "sensors/sensors.h"

namespace controller {

namespace {

using sensors::alsn::Light;

constexpr double kTrainAheadWarnDistance = 7000.0;  // m
constexpr double kSignalFarAhead = 15000.0;         // m: beyond it the route data count as ended
constexpr double kPromptLookBack = 400.0;           // m
constexpr double kEntryAhead = 500.0;               // m
constexpr double kSecondSignalBeyond = 30.0;        // m
constexpr double kEndOfDataRepeat = 10.0;           // s
constexpr double kOverSpeedPneumatic = kmh(2.5);
constexpr double kOverSpeedElectric = 0.25;    // m/s (0.9 km/h)
constexpr double kOverSpeedRepeatNear = 60.0;  // s, below the braking curve without the operating limit
constexpr double kOverSpeedRepeat = 10.0;      // s
constexpr double kGapTime = 40.0;              // s of travel kept to the train ahead
constexpr double kGapDistance = 100.0;         // m
constexpr double kCurveWindow = 20000.0;       // m of curves kept ahead
constexpr double kCurveDataMargin = 200.0;     // m before the end of the route data
constexpr double kCurveBehind = 900.0;         // m
constexpr double kBrakeTestReminder = 1800.0;  // s standing
constexpr double kSpeedHandleRepeat = 15.0;    // s
constexpr double kCartridgeRepeat = 10.0;      // s
constexpr unsigned kWarnings = 4;
constexpr double kLowBrakeLine = 200000.0;  // Pa
constexpr double kCauseHold = 2.0;          // s
constexpr double kRemoteGrace = 4.0;        // s
constexpr int kRouteDiffers = 1;
constexpr int kRouteEqual = 2;
constexpr int kEventBrakeLine = 1;
constexpr int kEventNoCabSignal = 5;

// Works on the numeric order of the positions: 3 to 7 count as applied, 2 and 8 do not.
// Renumbering the enum would change which positions switch automatic driving off.
bool isBrakeValveApplied(sensors::kkm::Position p) {
    const int n = static_cast<int>(p);
    return n >= 3 && n <= 7;
}

}  // namespace

// Both reminder times start at the present, so the first cartridge or speed-handle prompt waits
// its full 10 s or 15 s after construction.
ControllerLogic::ControllerLogic(Neighbours& world)
    : _world(world),
      _planner(world),
      _brktest(world),
      _notrack(world),
      _vlim(world),
      _cartridgeWarnTime(os::time()),
      _speedHandleWarnTime(os::time()) {}

void ControllerLogic::setRemoteGraceTime(double time) {
    _remoteGraceTime.store(time);
}

// Returns a copy made under the lock, so the caller can keep reading its strings while the next
// cycle replaces the original.
ControllerLogic::Snapshot ControllerLogic::snapshot() const {
    os::Lock lock(_snapshotLock);
    return _snapshot;
}

// One false reading clears the timer, so the condition must hold without a break. With a period of
// 2 s and a first detection at 100.0, a call at 102.0 still answers false and one at 102.1 answers
// true. If the condition persists after that, a new period starts with the next call.
bool ControllerLogic::_heldFor(double& since, bool condition, double period) {
    if (!condition) {
        since = 0.0;
        return false;
    }
    if (since == 0.0) since = os::time();
    if (!(os::timeSince(since) > period)) return false;
    since = 0.0;
    return true;
}

void ControllerLogic::step() {
    const double x = _world.x();
    const double v = _world.v();
    _watchBrakeValve();
    _watchTrainAhead(v);
    _watchEndOfData(x);
    _trackPrompt(x);
    // May switch automatic driving off, yet the rest of the cycle still runs, so an action is
    // selected and executed in this cycle too.
    if (_world.isAuto()) _whileAuto(x, v);
    _keepCurvesAhead(x);
    _askStrategies();
    // Kept as a member because the state texts and the target speed are worked out from it in
    // `_publish`.
    _chosen = selectAction();
    executeAction(_chosen);
    if (!_world.isShuntingMode()) _announceMotion(v);
    // Must follow `_announceMotion`, which compares the old speed with the new one. It is also
    // updated in shunting mode, so leaving that mode does not announce a start or stop that
    // happened earlier.
    _previousSpeed = v;
    _publish(x, v);
}

// Acts whether or not automatic driving is on. The check for braking already in progress keeps the
// sound and the order from repeating in later cycles.
void ControllerLogic::_watchBrakeValve() {
    if (_world.brakeValvePosition() == sensors::kkm::Emergency && _world.isRtMaster() && !_world.isShuntingMode() &&
        !_world.isExtrimBraking()) {
        _world.play(ui::Sound::ToStop);
        _world.extrimBraking();
    }
}

void ControllerLogic::_watchTrainAhead(double v) {
    // Returning here leaves both "shown" flags as they are, so a warning given before a stop is
    // not repeated on moving off if its reason still holds.
    if (!_world.isFollower() || _world.isShuntingMode() || !(v > 0.0)) return;
    if (_world.isForwardTrainEmergency()) {
        if (!_emergencyAheadShown) {
            _world.play(ui::Sound::Attention);
            _world.message("Внимание!"_cp, "Экстр.торм.на ведущем!"_cp, 3, 1, 1, 0);
            _world.play(ui::Sound::ToStop);
            _emergencyAheadShown = true;
        }
    } else {
        _emergencyAheadShown = false;
    }
    // The flag clears as soon as the train ahead has its valve back in running position or is 7000
    // m or more away; the next braking within that distance is then announced afresh.
    if (!_world.isForwardTrainKkmRunning() && _world.forwardTrainDist() < kTrainAheadWarnDistance) {
        if (!_brakingAheadShown) {
            _world.play(ui::Sound::Attention);
            _world.message("Внимание!"_cp, "Торм.на ведущем!"_cp, 3, 1, _quiet() ? 0 : 1, 0);
            _world.play(ui::Sound::BrakingStep);
            _brakingAheadShown = true;
        }
    } else {
        _brakingAheadShown = false;
    }
}

// Sounds once for each time the data run out, with or without automatic driving. The repeated
// popup asking the driver to switch off is handled separately in `_whileAuto`.
void ControllerLogic::_watchEndOfData(double x) {
    const bool ended =
        x > _world.dataLength() - _world.dataLengthPost() || _world.signalAhead(x).x - x > kSignalFarAhead;
    if (!ended) {
        _endOfDataSounded = false;
        return;
    }
    if (_endOfDataSounded) return;
    _world.play(ui::Sound::EndOfDatabase);
    _endOfDataSounded = true;
}

// Prompts once per station. After the prompt, or while the yellow main-track mode is on, the
// method only waits for the exit signal to be passed, and then makes itself ready for the next
// station.
void ControllerLogic::_trackPrompt(double x) {
    if (_trackPromptShown || _corrector.isYellowMainTrack()) {
        // The search starts behind the train so that a signal just passed is still found. At x =
        // 5000 it starts from 4600, and an exit signal at 4900 counts as passed.
        const storage::svetofor::elem s = _world.signalAhead(x - kPromptLookBack);
        if (sensors::alsn::isVyhodnoy(s.type) && s.x < x) {
            _trackPromptShown = false;
            // The call is a toggle, so without the check it would turn the mode on instead of
            // ending it.
            if (_corrector.isYellowMainTrack()) _corrector.toggleYellowMainTrack();
        }
        return;
    }
    const storage::svetofor::elem s1 = _world.signalAhead(x);
    // Searching from 30 m past the first signal keeps the same signal from being returned as the
    // second one.
    const storage::svetofor::elem s2 = _world.signalAhead(s1.x + kSecondSignalBeyond);
    // The station counts as reached when the next signal is an entry or exit signal, or when the
    // one after it is an entry signal and the next is less than 500 m away.
    const bool atStation = (sensors::alsn::isVhodnoy(s2.type) && s1.x - x < kEntryAhead) ||
                           sensors::alsn::isVhodnoy(s1.type) || sensors::alsn::isVyhodnoy(s1.type);
    if (!atStation || _world.isShuntingMode()) return;
    // A master, or a train without distributed traction, is prompted only at a yellow light or in
    // the `isPoUdaleniju` state; a follower is prompted regardless of the light.
    const bool leading = (_world.isRtMaster() || _world.isRtOff()) &&
                         (_world.light() == sensors::alsn::Yellow || _world.isPoUdaleniju());
    if (!leading && !_world.isFollower()) return;
    _world.message("Внимание!"_cp,
                   _corrector.isYellowMainTrack() ? "нажм.6+6 на бок.путь"_cp : "нажм.6+6 по гл.пути"_cp, 5, 0,
                   _quiet() ? 0 : 1, 0);
    _world.play(ui::Sound::Attention);
    _trackPromptShown = true;
}

void ControllerLogic::_whileAuto(double x, double v) {
    // The cause search comes first because it also announces what it finds. A stop at a
    // restrictive light switches off without a message of its own.
    if (analizeSwitchOffConditions() || isStopAtRestrictiveLight()) _world.switchOff(false);

    if (x > _world.dataLength() - _world.dataLengthPost()) {
        // Zero means not yet warned, so the first warning comes at once and later ones more than
        // 10 s apart. Leaving the end zone sets it back to zero.
        if (_endOfDataWarnTime == 0.0 || os::timeSince(_endOfDataWarnTime) > kEndOfDataRepeat) {
            _world.message("Отключи автоведение!"_cp, " Окончание базы"_cp, 1, 1, 1, 0);
            _world.play(ui::Sound::EndOfDatabase);
            _endOfDataWarnTime = os::time();
        }
    } else {
        _endOfDataWarnTime = 0.0;
    }

    // The tolerated excess is 2.5 km/h with pneumatic braking enabled and 0.9 km/h without it.
    const double margin = isEnabledPneumatic() ? kOverSpeedPneumatic : kOverSpeedElectric;
    if (v > _world.velLims(x) + margin) {
        // Overspeed that is still below the braking curve computed without the operating limit is
        // repeated after 60 s; above that curve the warning returns after 10 s.
        const double repeat = v < _world.velLimBrakeWithoutOperating(x) ? kOverSpeedRepeatNear : kOverSpeedRepeat;
        if (_overSpeedWarnTime == 0.0 || os::timeSince(_overSpeedWarnTime) > repeat) {
            // Quiet mode drops the popup only; the sound below is still played.
            if (!_quiet()) _world.message("Автоведение!"_cp, " Огран. скорости!"_cp, 1, 1, 1, 0);
            _world.play(ui::Sound::SpeedLimit);
            _overSpeedWarnTime = os::time();
        }
    } else {
        _overSpeedWarnTime = 0.0;
    }

    if (_world.light() == sensors::alsn::Red && !_world.isExtrimBraking() && !_world.isStoppedSensor()) {
        _world.play(ui::Sound::ToStop);
        _world.extrimBraking();
        logs::get(logs::App) << logs::Error << "extrim_braking "
                             << "sensors::alsn::light() == " << _world.lightStatusText() << std::endl;
    }

    if (_world.isFollower() && _world.isForwardTrainInfoActual() && !_world.isExtrimBraking()) {
        const double d = _world.forwardTrainDist();
        const double vf = _world.forwardTrainV();
        // The gap must cover 100 m plus 40 s of the speed difference. At v = 20 and vf = 15 m/s
        // that is 300 m: a distance of 290 gives 900 > 890 and brakes, while 310 gives 900 against
        // 910 and does not. The separate 100 m test is needed when the train ahead is faster,
        // since the second test could then pass at a very short distance.
        if (d < kGapDistance || kGapTime * v + kGapDistance > d + kGapTime * vf) {
            _world.play(ui::Sound::ToStop);
            _world.extrimBraking();
            logs::get(logs::App) << logs::Error << "extrim_braking "
                                 << " forwardTrainDist=" << d << " v=" << v << " forwardTrainV() =" << vf << std::endl;
        }
    }
}

bool ControllerLogic::isStopAtRestrictiveLight() {
    const Light light = _world.light();
    return _world.isStoppedSensor() && (light == sensors::alsn::RedYellow || light == sensors::alsn::Red) &&
           _world.isAuto();
}

// Runs through the causes in a fixed order. Each find is logged, but a later one replaces the
// earlier one, so the driver is told the last cause found. Several checks also advance warning
// counters and timers, so calling this more often than once a cycle changes their behaviour.
bool ControllerLogic::analizeSwitchOffConditions() {
    int cause = 0;
    bool found = false;
    std::string extra;
    const auto find = [&](SulCause c, const char* log) {
        cause = static_cast<int>(c);
        found = true;
        logs::get(logs::App) << logs::Error << log << std::endl;
    };
    const auto announce = [&] {
        _world.message("откл управления!"_cp, std::string(causeText(cause)) + extra, 6, 1, 1, 1);
        _world.play(_world.causeSound(cause));
        return true;
    };
    // Gates the checks that concern the driver's own handles: traction, brake valve, speed handle
    // and traction controller.
    const bool checkDriver = isCheckMashinistInterrupt();

    if (checkDriver && _world.isMachinistIntervention()) {
        find(SulCause::Tractor, "cause_Tractor");
        extra = " управл. тягой"_cp;
    }
    if (checkDriver && isBrakeValveApplied(_world.brakeValvePosition())) find(SulCause::KKM, "cause_KKM");
    if (_world.isGV() && !_planner.isActive()) find(SulCause::GV, "cause_GV");

    // While the driver is being warned, only the warning's own cause waits: the others still switch off. The
    // speed-handle warnings also let a driver intervention pass, since moving the handle back is one.
    if (checkDriver && !_world.isZeroSpeed()) {
        // The driver gets four prompts more than 15 s apart. The check after the fourth finds the
        // count at 4 and raises the cause without a further wait. Setting the handle to zero
        // starts the count again.
        if (_speedHandleWarnCount < kWarnings) {
            // Only a cause that is still Tractor is withdrawn; if the brake valve or GV check has
            // replaced it, that cause stands.
            if (cause == static_cast<int>(SulCause::Tractor)) {
                cause = 0;
                found = false;
                extra.clear();
            }
            if (os::timeSince(_speedHandleWarnTime) > kSpeedHandleRepeat) {
                _world.message("Установите"_cp, " задатчик скорости в 0"_cp, 4, 1, 1, 0);
                _world.play(ui::Sound::Attention);
                _speedHandleWarnTime = os::time();
                ++_speedHandleWarnCount;
            }
        } else {
            find(SulCause::SpeedCtrl, "cause_speedCtrl");
            _speedHandleWarnCount = 0;
        }
    } else {
        _speedHandleWarnCount = 0;
    }

    if (!_world.isMaxTraction() && !(_world.isMonitorNearSection() && _world.v() != 0.0) && checkDriver)
        find(SulCause::TractionCtrl, "cause_tractionCtrl: Traction Controller");

    // Pneumatic braking itself lowers the brake-line pressure, so neither line check is made while
    // the controller's own braking is under way.
    if (!_world.isOwnBraking()) {
        if (_world.isTM() && serviceSwitches().brakeLineSignal.load()) {
            _world.sendEventCode(kEventBrakeLine);
            find(SulCause::TM, "cause_TM");
        } else if (_heldFor(_lowBrakeLineTime, isCheckLowTM() && _world.plin() < kLowBrakeLine, kCauseHold)) {
            extra = "давление ТМ"_cp;
            find(SulCause::TMLow, "cause_TM_low");
        }
    }

    if (_heldFor(_pneumoFailureTime, serviceSwitches().pneumoBrakeFault.load() && _world.isPneumoBrakeFailure(),
                 kCauseHold))
        find(SulCause::PneumoBrkFailure, "cause_PneumoBrkFailure");

    if (!_world.isConnected()) find(SulCause::CircuitsClearing, "cause_CircuitsClearing");

    // Follows the same pattern as the speed handle: four prompts more than 10 s apart, then the
    // cause at the next check. A defined section clears the count.
    if (_world.isSectionDefined()) {
        _cartridgeWarnCount = 0;
    } else if (_cartridgeWarnCount < kWarnings) {
        if (os::timeSince(_cartridgeWarnTime) > kCartridgeRepeat) {
            _world.message("Установите"_cp, " картридж"_cp, 4, 1, 1, 0);
            _world.play(ui::Sound::Attention);
            _cartridgeWarnTime = os::time();
            ++_cartridgeWarnCount;
        }
    } else {
        find(SulCause::CartrigeOff, "cause_cartrigeOff");
        _cartridgeWarnCount = 0;
    }

    // A missing cab-signal code that lasts more than 2 s takes precedence over whatever was found
    // above and is announced at once.
    if (_heldFor(_noCabSignalTime, _world.light() == sensors::alsn::NoCode, kCauseHold)) {
        _world.sendEventCode(kEventNoCabSignal);
        find(SulCause::NoALSN, "cause_ALSN");
        return announce();
    }

    // These checks run only when nothing above was found. On a master, the state of the slave can
    // still replace a shunting or pre-trip cause found here.
    if (!found) {
        if (_world.isShuntingMode()) find(SulCause::ShuntingMode, "cause_ShuntingMode");
        if (_world.needPretripTest()) find(SulCause::VodadurarProhibition, "cause_VodadurarProhibition");
        if (_world.isRtMaster()) {
            // With a grace time set at 100, the slave's causes, an unfinished route comparison and
            // a slave not driving automatically are ignored up to 104. The initial minus infinity
            // makes the grace count as over.
            const bool graceOver = os::timeSince(_remoteGraceTime.load()) > kRemoteGrace;
            if (_world.hasRemoteSulCause()) {
                if (graceOver) {
                    cause = _world.remoteSulCause();
                    extra = " на ведомом"_cp;
                    return announce();
                }
            } else if (_world.isRemoteAutoDrive()) {
                const int route = _world.rtRouteStatus();
                if (route == kRouteEqual) {
                    // Once the routes agree, the grace has served its purpose and is ended early,
                    // so a later failure on the slave counts immediately.
                    _remoteGraceTime.store(-std::numeric_limits<double>::infinity());
                } else if (route == kRouteDiffers) {
                    cause = static_cast<int>(SulCause::IncorrectRoute);
                    return announce();
                } else if (graceOver) {
                    cause = static_cast<int>(SulCause::SyncNotFinished);
                    return announce();
                }
            } else if (graceOver) {
                cause = static_cast<int>(SulCause::SlaveNotVodadurar);
                return announce();
            }
        }
    }
    return found ? announce() : false;
}

// Recalculates when the curves end too close ahead or begin too far in front of the train.
void ControllerLogic::_keepCurvesAhead(double x) {
    double ahead = kCurveWindow;
    if (isScheduleEnabled()) {
        const storage::stations::elem stop = _world.stopAhead(x);
        // With a scheduled stop ahead, curves reaching 1 m beyond it are enough; otherwise 20 km
        // are wanted.
        if (stop.found) ahead = stop.x - x + 1.0;
    }
    const double far = _world.calcedLength();
    // At x = 10000 with 20000 m wanted, curves ending at 28000 are short, since 8000 < 10000. No
    // recalculation follows if they already reach the last 200 m of the data, where there is
    // nothing more to add, or if the light is not permissive.
    const bool shortAhead = far - ahead < x && far < _world.dataLength() - kCurveDataMargin &&
                            sensors::alsn::isPermissiveLight(_world.light()) && !_world.isPoUdaleniju();
    // Curves that begin more than 900 m ahead of the train are recalculated whatever the light
    // shows.
    if (shortAhead || _world.calcedFrom() - kCurveBehind > x) _world.recalcCurves();
}

void ControllerLogic::_askStrategies() {
    _records.notrack = _notrack.getAction();
    _records.corrector = _corrector.step();
    _records.vlim = _vlim.getAction();
    _records.brktest = _brktest.getAction();
    _records.planner = _planner.getAction();
}

// A lower weight means a stronger, more restrictive command. Kinds not listed, such as sbros, get
// 0 and so beat all the listed ones.
int ControllerLogic::commandWeight(const tractor::CComand& command) {
    switch (static_cast<int>(command.kind)) {
        case tractor::stabilisate:
            return 4;
        case tractor::razgon:
            return 5;
        case 4:
            return 6;
        case tractor::nooper:
            return 7;
        default:
            return 0;
    }
}

// The lower weight wins, then the lower speed; on a full tie b is returned. Stabilisate at 20
// beats razgon at 25 by weight 4 against 5, and of two razgon commands at 15 and 20 the one at 15
// wins.
tractor::CComand ControllerLogic::strongerCommand(const tractor::CComand& a, const tractor::CComand& b) {
    const int kb = static_cast<int>(b.kind);
    const bool bActs = kb == tractor::nooper || kb == tractor::razgon || kb == 4 || kb == tractor::stabilisate;
    if (bActs && commandWeight(a) < commandWeight(b)) return a;
    if (commandWeight(a) == commandWeight(b) && a.speed < b.speed) return a;
    return b;
}

action::Action ControllerLogic::selectAction() const {
    const action::Action& s = _records.vlim;
    const action::Action& b = _records.brktest;
    // Braking asked for by the speed strategy comes before everything else. If the brake test
    // brakes as well, the speed strategy's target v and x are kept, while the kind and the two
    // step speeds come from the test.
    if (s.kind == action::Kind::brake) {
        if (b.kind != action::Kind::brake) return s;
        action::Action combined = s;
        const brake::command step = action::brakeStepFrom(b.brakeCommand);
        combined.brakeCommand.kind = step.kind;
        combined.brakeCommand.vStart = step.vStart;
        combined.brakeCommand.vEnd = step.vEnd;
        combined.command = tractor::CComand(tractor::nooper, 0.0);
        return combined;
    }
    // An active brake test, braking or pulling, overrides the remaining strategies without
    // comparing weights.
    if (b.kind == action::Kind::brake || b.kind == action::Kind::tractor) return b;
    // The commands are compared in pairs, so the most restrictive of the four is left at the end.
    // `createTractor` throws if the winner's kind is out of range.
    tractor::CComand winner = strongerCommand(s.command, b.command);
    winner = strongerCommand(winner, _records.notrack.command);
    winner = strongerCommand(winner, _records.corrector.command);
    return action::createTractor(winner);
}

void ControllerLogic::executeAction(const action::Action& chosen) {
    switch (chosen.kind) {
        case action::Kind::brake:
            // The brake waits until traction is off.
            if (_world.currentTractionCommand().kind == tractor::sbros && _world.isTractionFree())
                _world.directorOperate(chosen.brakeCommand);
            else
                _world.sendTractionCommand(tractor::CComand(tractor::sbros, 0.0));
            break;
        case action::Kind::tractor:
            // While the director is braking, traction commands are held back so that they do not
            // pull against the brake.
            if (!_world.isDirectorBraking()) _world.sendTractionCommand(chosen.command);
            break;
        default:
            break;
    }
}

void ControllerLogic::_announceMotion(double v) {
    if (_previousSpeed == 0.0) {
        // Zero means no stop has been seen yet, so there is no reminder before the first one.
        // After 1800 s standing the time is set to the present, which repeats the reminder every
        // half hour.
        if (_lastStopTime != 0.0 && os::timeSince(_lastStopTime) > kBrakeTestReminder) {
            if (!_quiet()) _world.message("Внимание"_cp, " Проба тормозов"_cp, 5, 1, 1, 0);
            _world.play(ui::Sound::Brake);
            _lastStopTime = os::time();
        }
        if (v > 0.0) {
            if (!_quiet()) _world.message("Внимание"_cp, " Начало движения"_cp, 1, 1, 1, 0);
            _world.play(ui::Sound::StartOfMotion);
        }
    } else if (_previousSpeed > 0.0 && v == 0.0) {
        if (!_quiet()) _world.message("Внимание"_cp, " Остановка"_cp, 1, 1, 1, 0);
        _lastStopTime = os::time();
    }
}

// The first source that is engaged names the state: speed strategy, corrector, brake test,
// planner, then the current command. An empty name from any of them becomes the "off" text.
std::string ControllerLogic::_stateName() {
    std::string name;
    if (_vlim.getMode() != css_vlim::None)
        name = _vlim.getCause();
    else if (_corrector.isPoUdaleniju())
        name = _corrector.name();
    else if (_brktest.isEngaged())
        name = _brktest.getCause();
    else if (_planner.inZone())
        name = _planner.getCause();
    else
        name = _world.currentCommandText();
    return name.empty() ? std::string("отключен"_cp) : name;
}

// The order decides whose target is shown: a braking director first, then the planner unless the
// speed strategy reports overspeed, then the speed strategy, and last the chosen action.
// `_strategyStateText` follows the same order after its brake-test case, so the two should be
// changed together.
double ControllerLogic::_targetVelocity() {
    if (_world.isDirectorBraking()) return _world.directorTargetSpeed();
    if (_vlim.getMode() != css_vlim::OverSpeed && _planner.stage() != 0) return _planner.getRequiredSpeed();
    if (_vlim.getMode() != css_vlim::None) return _vlim.getTargetSpeed();
    switch (_chosen.kind) {
        case action::Kind::brake:
            return _chosen.brakeCommand.v;
        case action::Kind::tractor:
            return _world.commandTargetSpeed(_chosen.command);
        default:
            return 0.0;
    }
}

std::string ControllerLogic::_recommendedSpeedText(double x, double v) {
    double speed = 0.0;
    if (_chosen.kind == action::Kind::brake)
        speed = _chosen.brakeCommand.v;
    else if (_chosen.kind == action::Kind::tractor)
        speed = _chosen.command.speed;
    else
        return "??";
    double number = std::trunc(speed * 3.6);
    // A target of zero while the train is more than 2.5 km/h below the braking curve shows the
    // present speed instead: at 10 m/s the text is 36, not 0.
    if (number == 0.0 && v + kmh(2.5) < _world.velLimBrake(x)) number = std::trunc(v * 3.6);
    if (!(std::abs(number) <= 2147483647.0)) return "??";
    return std::to_string(static_cast<long long>(number));
}

std::string ControllerLogic::_strategyStateText(double x, double v) {
    if (_brktest.isEngaged() && _records.brktest.kind != action::Kind::tolerance) {
        const double value = _brktest.getTargetSpeed();
        if (value != 0.0) return std::string("п:"_cp) + util::speedToString(value);
    }
    if (_world.isDirectorBraking()) return _world.directorTargetText();
    if (_vlim.getMode() != css_vlim::OverSpeed && _planner.stage() != 0) return _planner.getSpeedText();
    if (_vlim.getMode() != css_vlim::None) return _vlim.getStateText();

    const double brakeCurve = _world.velLimBrake(x);
    std::string text;
    if (_chosen.kind == action::Kind::brake) {
        text = std::string("р:"_cp) + util::speedToString(_chosen.brakeCommand.v, 4, 1, true);
    } else if (_chosen.kind == action::Kind::tractor) {
        const double target = _world.commandTargetSpeed(_chosen.command);
        const double coast = _world.velLimVybeg(x);
        // The coasting prefix needs a target within 1 km/h of the coasting curve. Where that curve
        // coincides with the braking curve, the ordinary prefix stays.
        const bool coasting = sensors::alsn::isPermissiveLight(_world.light()) &&
                              std::abs(coast - target) <= kmh(1.0) && coast != brakeCurve && !_world.isVybegNull(x);
        text = std::string(coasting ? "в:"_cp : "р:"_cp) + util::speedToString(target, 4, 1, true);
    } else {
        text = std::string("р:??.?"_cp);
    }
    // An exclamation mark replaces the coasting type once the speed is more than 0.1 km/h above
    // the braking curve.
    return text + (v > brakeCurve + kmh(0.1) ? std::string("!") : _world.vybegTypeText(x, v));
}

std::string ControllerLogic::_brakingText(double x) {
    constexpr double kNearTarget = 200.0;  // m
    if (_chosen.kind == action::Kind::brake) {
        const brake::command& c = _chosen.brakeCommand;
        const std::string speed = util::speedToString(c.v, 2, 0, false);
        switch (c.kind) {
            case brake::command::Service:
                // From 200 m upwards the text gives the place where the target speed is due;
                // nearer than that it only says braking to that speed.
                if (std::abs(c.x - x) >= kNearTarget)
                    return std::string("торм до "_cp) + speed + std::string(" на "_cp) + _world.kmPiketText(c.x);
                return std::string("торможение "_cp) + speed + std::string(" км/ч"_cp);
            case brake::command::Test:
            case brake::command::TestShallow:
                return std::string("проба торм"_cp);
            case brake::command::ElectroCheck:
                return std::string("проверка эл.торм"_cp);
            default:
                return {};
        }
    }
    if (_chosen.kind == action::Kind::tractor) {
        const tractor::CComand& c = _chosen.command;
        if (c.kind == tractor::undef || c.kind == tractor::nooper) return {};
        // Holding a speed of zero is not worth a text; the negated test treats NaN the same way.
        if (c.kind == tractor::stabilisate && !(c.speed > 0.0)) return {};
        return _world.commandText(c);
    }
    return {};
}

// The snapshot is built in a local object, because working out the texts calls the strategies and
// must not hold up readers. The lock covers only the final move, so other threads see all values
// from one cycle.
void ControllerLogic::_publish(double x, double v) {
    Snapshot s;
    s.stateName = _stateName();
    s.recommendedSpeedText = _recommendedSpeedText(x, v);
    s.strategyStateText = _strategyStateText(x, v);
    s.brakingText = _brakingText(x);
    s.speedTargetCause = _vlim.getCause();
    s.neutralSectionCause = _planner.getCause();
    s.vrtClassText = _notrack.getVrtClassText();
    s.targetVelocity = _targetVelocity();
    s.speedTargetMode = _vlim.getMode();
    s.speedTargetActive = _vlim.getMode() != css_vlim::None;
    s.brakeCommand = _vlim.getBrakeCommand();
    s.brakeTestEngaged = _brktest.isEngaged();
    s.brakeTestPlace = _brktest.place();
    s.neutralSectionStage = _planner.stage();
    s.chosen = _chosen;
    os::Lock lock(_snapshotLock);
    _snapshot = std::move(s);
}

}  // namespace controller
