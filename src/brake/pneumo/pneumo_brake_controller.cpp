// The pneumatic brake controller: its thread, the issue of commands, the state reports and the queries.
#include "brake/pneumo/pneumo_brake_controller.h"

#include <array>
#include <limits>
#include <string_view>

#include "condevs/text/si_text.h"
#include "facades/brake.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "sensors/sensors.h"

namespace brake {

namespace {

// Any time minus this is plus infinity, so something that has never happened counts as infinitely
// long ago, and an over-charge end set to it has already passed.
constexpr double kNever = -std::numeric_limits<double>::infinity();

constexpr int kPriority = 0;
constexpr std::uint32_t kStackSize = 0x28000;
constexpr std::int32_t kProcessId = 0;

struct SourceText {
    std::string_view log;
    std::string_view brief;
};
// Indexed by PneumoSource, so the rows must stay in the order of the values 0 to 4.
constexpr std::array<SourceText, 5> kSourceTexts{{
    {"автоведение"_cp, "АВТОВЕД"_cp},
    {"ручное"_cp, "РУЧКИ"_cp},
    {"САУТ"_cp, "САУТ"_cp},
    {"экстренное"_cp, "ЭКСТРА"_cp},
    {"РТ"_cp, "РТ"_cp},
}};

std::string sourceBrief(int source) {
    // The sign is tested before the cast, which would turn a negative source into a huge index.
    if (source < 0 || source >= static_cast<int>(kSourceTexts.size())) return std::to_string(source);
    return std::string(kSourceTexts[static_cast<std::size_t>(source)].brief);
}

std::string timeText() {
    return util::signedTimeToString(os::dayTime(), 0, false, true, true);
}

std::string speedText() {
    return util::speedToString(sensors::dps::v(), 4, 1, false);
}

bool debugOn() {
    return logs::isEnabled(logs::Brakelo, logs::Debug);
}

/// The controller state a device state code leads to; false for codes that lead to none.
bool mapDeviceState(condevs::PneumoBrkState code, PNEUMO_BRAKE_STATES& state) {
    switch (code) {
        case condevs::PneumoBrkState::Braking:
            state = TORMOZHENIE;
            return true;
        case condevs::PneumoBrkState::Lap:
            state = PEREKRYSHA;
            return true;
        case condevs::PneumoBrkState::Release:
            state = OTPUSK;
            return true;
        case condevs::PneumoBrkState::Running:
            state = POEZDNOE;
            return true;
        // The caller's variable is left untouched here, so it may be used only after a true
        // answer.
        default:
            return false;
    }
}

}  // namespace

std::string pneumoStateName(PNEUMO_BRAKE_STATES state) {
    static constexpr std::array<std::string_view, 6> names{
        "ПОЕЗДНОЕ"_cp, "ТОРМОЖЕНИЕ"_cp, "ПЕРЕКРЫША"_cp, "ОТПУСК"_cp, "ОЖИДАНИЕ ОТПУСКА"_cp, "ОЖИДАНИЕ М"_cp,
    };
    // A negative state becomes a huge index in the cast, so the single comparison below covers
    // both ends of the range.
    const auto index = static_cast<std::size_t>(state);
    return index < names.size() ? std::string(names[index]) : std::to_string(static_cast<int>(state));
}

std::string pbcSourceAsString(int source) {
    if (source < 0 || source >= static_cast<int>(kSourceTexts.size())) return std::to_string(source);
    return std::string(kSourceTexts[static_cast<std::size_t>(source)].log);
}

// The valve sensor is read already here, so it must be usable before the controller is first asked
// for. The minus-infinity stamps let the first charging pressure be taken without waiting out the
// quiet time.
PneumoBrakeController::PneumoBrakeController()
    : LoopProcess(kPriority, "PneumoBrakeController", kStackSize, kProcessId),
      _zavyshenieEnd(kNever),
      _kkmPosition(sensors::kkm::position()),
      _kkmTime(kNever),
      _eventTime(kNever),
      _lastBrakeReportTime(kNever) {}

// The sensors may be gone by the end of the program, so only the thread is stopped here.
PneumoBrakeController::~PneumoBrakeController() {
    _stopThread();
}

void PneumoBrakeController::start() {
    sensors::theKkmSensor().addListener(this);
    sensors::misc::addListener(this);
    driver::bhv::addListener(this);
    // This must come before the valve event below, which stamps the present time: with a known
    // valve position the quiet time would then start from 0 and the pressure would be refused for
    // 180 s.
    updatePzar();
    // Takes the valve's present position and stamps it.
    onSensorEvent(static_cast<int>(sensors::SensorEvent::BrakeValveMoved));
    // updatePzar has already set the wake event, so the thread's first step gives the device its
    // charging pressure at once.
    Task::start();
}

void PneumoBrakeController::stop() {
    sensors::theKkmSensor().removeListener(this);
    sensors::misc::removeListener(this);
    driver::bhv::removeListener(this);
    _stopThread();
}

void PneumoBrakeController::_stopThread() {
    // A stop request left behind by a controller that never ran would end the next start's thread after one step.
    if (!isRunning()) return;
    // The stop request precedes the wake. The other way round, the thread could finish a step, see
    // no request and wait again, and the join would not return.
    Process::stop();
    _wakeEvent.set();
    join(-1.0);
}

// The issue runs under the same lock, so a sender waits here until a command being issued is
// through. It must therefore hold no lock that the issue needs.
void PneumoBrakeController::setCommand(const condevs::PneumoCmd& command, int source) {
    os::Lock lock(_commandLock);
    _command = command;
    _source = source;
    _newCommand = true;
    _wakeEvent.set();
}

void PneumoBrakeController::code() {
    _wakeEvent.wait();
    // Reset before the flags are read: a request arriving afterwards sets the event again and
    // costs at most an empty step, whereas a later reset could wipe out its wake-up.
    _wakeEvent.reset();
    {
        os::Lock lock(_commandLock);
        // The pressure goes out ahead of the command, so the device has it before it acts. getPzar
        // takes the pressure lock inside the command lock, which is the permitted order.
        if (_pzarChanged.exchange(false)) condevs::pneumoBdu::setPzar(getPzar());
        if (_newCommand) {
            // Cleared before the issue: a command set while it runs is a new one and stays pending. None is set from
            // this thread (the device's reports wait until the lock is released, and distributed traction applies
            // its command from its own thread).
            _newCommand = false;
            _issueCommand(_command, _source);
        }
    }
    _tellHeldReports();
}

void PneumoBrakeController::_tellHeldReports() {
    // A report leaves the list only once told, so that one coming meanwhile from the device's thread waits behind it.
    for (;;) {
        HeldReport next;
        {
            os::Lock lock(_stateLock);
            if (_heldReports.empty()) return;
            next = _heldReports.front();
        }
        // Called with the state lock released, since taking a report may go on to the pre-trip
        // test, which takes a lock of its own.
        _takeReport(next.report, next.valid);
        os::Lock lock(_stateLock);
        // Only this thread removes entries and others append at the back, so the front is still
        // the report just told.
        _heldReports.pop_front();
    }
}

// Runs on the controller's thread with the command lock held.
void PneumoBrakeController::_issueCommand(const condevs::PneumoCmd& command, int source) {
    if (debugOn())
        logs::get(logs::Brakelo) << logs::Debug << timeText() << " PBC command " << command << " from "
                                 << pbcSourceAsString(source) << " v = " << speedText() << std::endl;

    // On a master, ordinary commands leave here without touching the own device, the step flag,
    // the sounds or the driver module. Commands from SourceRt must pass, or they would be handed
    // back to distributed traction instead of reaching the brake; emergency commands and shunting
    // also act directly on the own device.
    if (rt::isMaster() && source != SourceRt && source != SourceEmergency && !controller::isShuntingMode()) {
        rt::commandBrakes(command);
        return;
    }
    if (command.kind == condevs::PneumoCmd::Step) {
        // The charging pressure is taken now, before the step lowers the line. The update wakes
        // the thread again, so the device receives the value on the next step, after this command.
        updatePzar();
        // Raised before the device is operated, so that no report caused by this command can come
        // ahead of it.
        _stepCommandSent.store(true);
        ui::play(source == SourceEmergency ? ui::Sound::ToStop : ui::Sound::BrakingStep);
    } else if (command.kind == condevs::PneumoCmd::Release) {
        ui::play(ui::Sound::Release);
    }
    condevs::pneumoBdu::operate(command);
    driver::bhv::command(command);
}

void PneumoBrakeController::onBduState(const condevs::IPneumoBrk::State& report, bool valid) {
    {
        // A device that reports from inside the issue is on this thread, under the command lock: the report waits.
        // One from another thread while reports wait goes after them, so that the last state reported is the one kept.
        os::Lock lock(_stateLock);
        // The test and the append share the state lock with the removal in _tellHeldReports, so a
        // report either queues behind the held ones or finds the list empty and goes straight on.
        if (_commandLock.isHeldByCurrentThread() || !_heldReports.empty()) {
            _heldReports.push_back({report, valid});
            return;
        }
    }
    _takeReport(report, valid);
}

void PneumoBrakeController::_takeReport(const condevs::IPneumoBrk::State& report, bool valid) {
    PNEUMO_BRAKE_STATES mapped = POEZDNOE;
    // For an unmapped code the initial running position is not used: the condition is false and
    // the state stays as it was.
    if (mapDeviceState(report.state, mapped) && valid) {
        // Devices may repeat a state; only a change goes through _setState, so repeats do not
        // restart the lap or the over-charge window.
        if (mapped != getState()) {
            if (debugOn())
                logs::get(logs::Brakelo) << logs::Debug << timeText() << " BDU State: " << report
                                         << " v = " << speedText() << std::endl;
            _setState(mapped);
        }
        // Stamped on repeats too, so the 30 s for a recent braking count from the last report of
        // braking or lap, not from the first.
        if (mapped == TORMOZHENIE || mapped == PEREKRYSHA) _lastBrakeReportTime.store(os::time());
        _wakeEvent.set();
    }
    // Forwarded even when the report is invalid or its code unmapped, and after the state change,
    // so that the receiver already finds the new state in getState.
    if (_brdForwarding.load())
        controller::onPretripBduState(static_cast<int>(report.state), report.flag1, report.flag2, report.flag3);
}

void PneumoBrakeController::_setState(PNEUMO_BRAKE_STATES next) {
    // Held from reading the old state to storing the new one, since what happens depends on the
    // pair.
    os::Lock lock(_stateLock);
    const PNEUMO_BRAKE_STATES old = _state;
    const double now = os::time();
    switch (next) {
        case POEZDNOE:
            // Only a release soon after braking over-charges the line; the window blocks automatic braking.
            if (old == OTPUSK && os::timeSince(_lastBrakeReportTime.load()) < kRecentBrakeReport) {
                _zavyshenieStart = now;
                _zavyshenieEnd = now + getZavyshenieTime();
            }
            // Normally the release after a lap has cleared the flag. A release straight from
            // braking has not, so it is cleared and logged here; otherwise isOwnBraking would stay
            // true with the brakes released.
            if (_stepCommandSent.exchange(false))
                logs::get(logs::Brake) << logs::Warn << timeText() << " isStepCommandSent not reseted" << std::endl;
            break;
        case PEREKRYSHA:
            // A lap reached from any other state keeps the earlier start, so its remaining time
            // may already be 0.
            if (old == TORMOZHENIE) _perekrStart = now;
            break;
        case OTPUSK:
            if (old == PEREKRYSHA) _stepCommandSent.store(false);
            break;
        default:
            break;
    }
    _state = next;
}

void PneumoBrakeController::onSensorEvent(int code) {
    switch (static_cast<sensors::SensorEvent>(code)) {
        case sensors::SensorEvent::BrakeValveMoved: {
            const sensors::kkm::Position position = sensors::kkm::position();
            if (debugOn())
                logs::get(logs::Brakelo) << logs::Debug << timeText()
                                         << "KKM: " << sensors::kkm::positionAsString(position) << std::endl;
            // Leaving the running position is the last moment at which the charged line can be read.
            if (_kkmPosition.load() == sensors::kkm::Running) updatePzar();
            _kkmPosition.store(position);
            _kkmTime.store(os::time());
            break;
        }
        case sensors::SensorEvent::EpkSet:
        case sensors::SensorEvent::TailUnitStateChanged:
            // Both kinds share one stamp, and the 10 s bonus applies to it: after an event at 1000
            // s the quiet time reaches 180 s at 1170 s.
            _eventTime.store(os::time());
            break;
        default:
            break;
    }
}

PNEUMO_BRAKE_STATES PneumoBrakeController::getState() const {
    os::Lock lock(_stateLock);
    return _state;
}

// The flag drops before the issue starts, but the lock is held throughout, so another thread reads
// false only once the issue has returned. It does not mean that the device has carried the command
// out.
bool PneumoBrakeController::hasNewCommand() const {
    os::Lock lock(_commandLock);
    return _newCommand;
}

// The command stays readable after its issue, until the next one or reset replaces it.
condevs::PneumoCmd PneumoBrakeController::getCommand() const {
    os::Lock lock(_commandLock);
    return _command;
}

int PneumoBrakeController::getSource() const {
    os::Lock lock(_commandLock);
    return _source;
}

bool PneumoBrakeController::isFree() const {
    os::Lock lock(_stateLock);
    // State and window end are read under one lock, so they belong together. The exact end moment
    // still counts as not free.
    return _state == POEZDNOE && os::time() > _zavyshenieEnd;
}

bool PneumoBrakeController::isAutoBrakeAllowed() const {
    if (!isFree()) return false;
    const sensors::kkm::Position valve = _kkmPosition.load();
    // A valve without data does not forbid automatic braking; only a known position other than
    // running does.
    if (valve != sensors::kkm::NoData && valve != sensors::kkm::Running) return false;
    if (driver::bhv::exists() && (driver::bhv::isBraking() || driver::bhv::commandState() != 0)) return false;
    return !sensors::misc::isEPK();
}

void PneumoBrakeController::reset() {
    // Done before the command lock is taken, so the two locks do not nest. An over-charge window
    // already open stays open, and isFree remains false until it ends.
    _setState(POEZDNOE);
    os::Lock lock(_commandLock);
    _command = {};
    _source = SourceAutoDrive;
    _newCommand = false;
    // A charging pressure not yet sent is dropped along with the command.
    _pzarChanged.store(false);
}

std::string PneumoBrakeController::bduStateText() const {
    std::string text = ui::brakeLineAlarm() + condevs::pneumoBdu::stateEX().asString();
    // The choice follows the device's own state, not the controller's, which may lag while reports
    // are held.
    const condevs::PneumoBrkState state = condevs::pneumoBdu::state();
    if (state == condevs::PneumoBrkState::Braking || state == condevs::PneumoBrkState::Release)
        text += si::asString_atm(condevs::pneumoBdu::getCurrentCommand().value, 3, 1, false);
    return text;
}

// Each query takes and releases its own lock, so the lines may come from slightly different
// moments.
std::string PneumoBrakeController::statusText() const {
    const auto atm = [](double pressure) { return si::asString_atm(pressure, 3, 1, false); };
    std::string text = "ZD:" + atm(getPzar()) + " " + "TM:" + atm(sensors::pressure::Plin(consts::OwnSection)) + " " +
                       "UR:" + atm(sensors::pressure::Pers()) + "\n";
    text += "bdu cmd:" + condevs::pneumoBdu::getCurrentCommand().asString() + "\n";
    text += "bdu state:" + condevs::pneumoBdu::stateEX().asString() + "\n";
    text += "PBC state:" + std::string(controller::isExtrimBraking() ? "Э!"_cp : std::string_view{}) +
            pneumoStateName(getState()) + "\n";
    text += "PBC cmd:" + getCommand().asString() + "\n";
    text += "PBC source:" + sourceBrief(getSource());
    return text;
}

PneumoBrakeController& thePneumoBrakeController() {
    // The language makes this first construction safe against simultaneous callers; the thread
    // starts only with start.
    static PneumoBrakeController controller;
    return controller;
}

PNEUMO_BRAKE_STATES pneumoBrakeController_getPBstate() {
    return thePneumoBrakeController().getState();
}

// What the lower subsystems and the system process ask of the controller.
bool isAutoBrakeAllowed() {
    return thePneumoBrakeController().isAutoBrakeAllowed();
}
// True from the issue of a step, before the device reports braking. Braking that was not issued
// here does not set it.
bool isOwnBraking() {
    return thePneumoBrakeController().isStepCommandSent();
}
// Stricter than isAutoBrakeAllowed: it also asks for the quiet time and the reservoir pressure
// limits.
bool isPoezdnoeAllowed() {
    return thePneumoBrakeController().canUpdatePzar();
}
void onBduState(const condevs::IPneumoBrk::State& state, bool valid) {
    thePneumoBrakeController().onBduState(state, valid);
}
void startPneumoController() {
    thePneumoBrakeController().start();
}
void stopPneumoController() {
    thePneumoBrakeController().stop();
}

}  // namespace brake
