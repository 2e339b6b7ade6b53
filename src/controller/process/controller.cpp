/*
 * Runs one pass of the driving logic per paced step and turns operator requests, sensor events and
 * connection changes into switching automatic driving on or off. The flags sit in the core, which
 * the step and the event handlers both use, so a handler can switch off without waiting for the
 * next step. Switching off clears the braking first, then the core, and last the force ordered
 * from slaves. The readiness check at the end ranks its refusals: the first that applies is the
 * one reported.
 */
#include "controller/process/controller.h"

#include <algorithm>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "controller/core/cause_table.h"
#include "controller/logic/driving_logic.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace controller {

namespace {

// 5 km/h, about 1.39 m/s.
constexpr double kScheduleMargin = 5.0 / 3.6;  // m/s
constexpr int kTimetableTarget = 2;
constexpr int kLinkInactive = 3;

enum RouteStatus : int { RouteUnknown = 0, RouteDiffers = 1 };

}  // namespace

Controller::Controller(int priority, std::uint32_t stackSize, Neighbours& world)
    : ControllerProcess(priority, stackSize, world), _core(world) {}

Controller::~Controller() {
    // Done in the destructor body, while `_core` still exists, because the event handlers use it.
    unregisterListeners();
}

void Controller::start() {
    // Braking and traction run before the thread does, so its first step finds them started.
    _world.startBraking();
    _world.startTraction();
    startTask();
    _started.store(true);
}

void Controller::shutdown() {
    stop();
    _wake.set();  // the pause would only delay the end
    // The thread is joined before braking and traction are stopped, so a last step does not
    // command stopped units.
    join(-1.0);
    _world.stopBraking();
    _world.stopTraction(false);
}

void Controller::code() {
    _guarded([this] {
        _core.checkExtrimBrakingEnd();
        _core.stepHook();
        _core.checkDeadline();
        // The pause comes before the clock is read, so the statistics cover the logic alone.
        _wake.waitFor(kStepPause);
        const double t0 = os::time();
        logic::step();
        const double dt = os::timeSince(t0);
        // A running average in which the newest step weighs half. It starts from 0, so steps of
        // 0.2 s give 0.1, then 0.15, and approach 0.2 only after several steps.
        _average.store((dt + _average.load()) * 0.5);
        _maximum.store(std::max(_maximum.load(), dt));
        _minimum.store(std::min(_minimum.load(), dt));
    });
}

void Controller::switchOn() {
    _core.checkSetpointsAndSwitchOn();
    const action::Action chosen = logic::chosenAction();
    if (chosen.command.kind == tractor::stabilisate) {
        int kind = 0;
        const double target = logic::scheduleTarget(kind);
        // At 20 m/s a timetable target of 18 m/s warns, since 18.61 > 18; a target of 19 does not.
        // Targets of another kind are ignored, and the warning does not hold back the switching
        // on.
        if (_world.v() - kScheduleMargin > target && kind == kTimetableTarget)
            _world.message(
                "Проверьте расписание"_cp,
                std::string(" по расп. "_cp) + util::speedToString(target, 2, 0, false) + std::string(" кмч"_cp), 4, 1,
                0, 0);
    }
    logic::checkNext();
    logic::setRemoteGraceTime(os::time());
}

void Controller::switchOff(bool keepTraction) {
    _world.resetBraking(keepTraction);
    _core.switchOff(keepTraction);
    // Traction kept on a working, connected train stays with the slaves too.
    const bool slavesKeep = keepTraction && _world.isConnected() && !_core.isShuntingMode();
    // Only a master orders its slaves to zero force. In shunting mode or when disconnected it does
    // so even if `keepTraction` is set.
    if (_world.isRtMaster() && !slavesKeep) _world.commandForce(0.0, 0.0);
}

void Controller::extrim_braking() {
    // Set whether or not automatic driving is on; each step calls the core's check for the end of
    // this braking.
    _core.setExtrimBraking(true);
    if (_core.isAutoFlag()) switchOffAndAnnounce(true);
    _world.pneumoCommand(condevs::PneumoCmd::Step, 0.0, brake::SourceEmergency);
    _world.tractionReset();
    if (!_world.isRtOff() && _world.isRtMaster()) _world.sendUrgent();
}

std::string Controller::getStepTimeStats() const {
    return "avg = " + util::floatToString(_average.load(), 15, 3, false) + "\n" +
           "max = " + util::floatToString(_maximum.load(), 15, 3, false) + "\n" +
           "min = " + util::floatToString(_minimum.load(), 15, 3, false) + "\n";
}

void Controller::onSensorEvent(int code) {
    if (code != static_cast<int>(sensors::SensorEvent::EmergencyBraking)) return;
    // A single locomotive without a tail unit leaves the emergency input to the brake valve.
    if (_world.isRtOff() && !_world.hasTailUnit()) return;
    // In shunting mode the event is ignored.
    if (!_core.isShuntingMode()) extrim_braking();
}

void Controller::onConnect(bool connected) {
    if (!connected) {
        _world.resetBraking(false);
        _core.switchOff(false);
        if (_world.isRtMaster()) _world.commandForce(0.0, 0.0);
        _world.message("Откл. автоведения!"_cp, " отключены & цепи управления"_cp, 4, 1, 1, 1);
        _world.play(ui::Sound::CircuitsOff);
    }
    // Both the queried state and the event's are logged, as they may differ.
    logs::get(logs::App) << "Vihodnije tsepi: iscon-" << (_world.isConnected() ? 1 : 0) << ", evnt-"
                         << (connected ? 1 : 0) << std::endl;
}

void Controller::evDriverOffCause(std::int32_t cause) {
    logs::get(logs::App) << logs::Error << causeName(cause) << " (sul)" << std::endl;
    // Manual traction is dropped even when automatic driving is off; the message, sound and
    // switching off follow only when it is on.
    _core.setManualTraction(false);
    if (!_core.isAutoFlag()) return;
    _world.message("откл управления!"_cp, std::string(" ") + std::string(causeText(cause)), 6, 1, 1, 1);
    _world.play(_world.causeSound(cause));
    switchOffAndAnnounce(false);
}

std::string_view Controller::_criticalCaption() {
    return "откл. автоведения!"_cp;
}

ReadinessAnswer Controller::Core::readiness() {
    if (ReadinessAnswer answer = ControllerCore::readiness(); !answer.ready()) return answer;
    const auto refuse = [](Refusal refusal, std::string_view caption, std::string_view text) {
        return ReadinessAnswer{refusal, std::string(caption), std::string(text)};
    };
    constexpr std::string_view kBanned = " Автоведение запрещено!"_cp;

    const sensors::alsn::Light light = _world.light();
    const bool follower = _world.isFollower();
    // A follower is refused only on red and red-yellow, so any other light passes; otherwise only
    // green, yellow and white pass.
    const bool permitted =
        follower ? light != sensors::alsn::Red && light != sensors::alsn::RedYellow
                 : light == sensors::alsn::Green || light == sensors::alsn::Yellow || light == sensors::alsn::White;
    if (!permitted) return refuse(Refusal::CabSignal, " Запрет АЛСН!"_cp, " АЛСН-запрет автовед."_cp);

    if (_world.isRtMaster()) {
        const int route = _world.rtRouteStatus();
        if (route == RouteDiffers) return refuse(Refusal::RoutesDiffer, kBanned, " не соотв. маршруты"_cp);
        // With channel 2 inactive and channel 1 nonzero, the slave's cause, mode and unknown route
        // are not checked. Differing routes still refuse, as they are tested earlier.
        const bool linkDown = _world.channelLinkStatus(2) == kLinkInactive && _world.channelLinkStatus(1) != 0;
        if (!linkDown) {
            if (_world.hasRemoteSulCause())
                return refuse(Refusal::RemoteCause, kBanned,
                              " " + std::string(causeText(_world.remoteSulCause())) + std::string(" на ведомом"_cp));
            if (!_world.isRemoteAutoDrive()) return refuse(Refusal::SlaveNotAuto, kBanned, " вед. не в автовед."_cp);
            if (route == RouteUnknown) return refuse(Refusal::Synchronising, kBanned, " идет синхронизация"_cp);
        }
    }
    if (follower) {
        const int route = _world.forwardRouteStatus();
        if (route == RouteDiffers) return refuse(Refusal::RoutesDiffer, kBanned, " не соотв. маршруты"_cp);
        // A follower has no such exception for a lost link: an unknown route always refuses.
        if (route == RouteUnknown) return refuse(Refusal::Synchronising, kBanned, " идет синхронизация"_cp);
    }
    return {};
}

}  // namespace controller
