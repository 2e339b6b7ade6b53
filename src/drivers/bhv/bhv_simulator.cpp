/*
 * Plays a tail unit in memory, with no radio exchange. `brakeCommand` only notes the target, the
 * flags and the deadlines; the next `requestStatus` works out the tail's pressure, ends a braking
 * that is due and moves the valve, which the text methods then read. The deadlines for the repeat
 * check and the automatic reset belong to the device base, whose step acts on them.
 */
#include "drivers/bhv/bhv_simulator.h"

#include <cmath>

#include "facades/sensors.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace driver::bhv {
namespace {

constexpr double kTailLoss = 10000.0;         // Pa the tail's line lies below the locomotive's
constexpr double kChangeThreshold = 1000.0;   // Pa: a smaller change of the tail's line is no news
constexpr double kTargetReached = 5000.0;     // Pa above the target at which the braking ends
constexpr double kBrakingTime = 10.0;         // s at most
constexpr double kResetAfter = 11.0;          // s after a braking: the automatic reset
constexpr double kRepeatCheckAfter = 8.0;     // s after a service braking: the repeat check
constexpr double kEmergencyTarget = 20000.0;  // Pa
constexpr int kCycles = 5;                    // status exchanges per answer with news, when nothing changes
constexpr double kStatusPageTime = 1.0;       // s the unit takes to read its status page

}  // namespace

BhvSimulator::BhvSimulator() : BhvDevice(0, "bhvEmuProcess", 163840, 0) {}

BhvSimulator::~BhvSimulator() {
    BhvDevice::stop();  // before the fields that the thread uses go
}

std::string BhvSimulator::kindName() const {
    return std::string("тренажер"_cp);
}

BhvExchangeResult BhvSimulator::requestStatus() {
    _cycle = (_cycle + 1) % kCycles;
    const double tail = std::max(sensors::pressure::Plin(consts::OwnSection) - kTailLoss, 0.0);
    bool changed = false;
    {
        os::Lock lock(dataLock());
        // Compared before `setPressure` overwrites the last value, under one hold of the lock. A
        // drift of less than 1000 Pa per exchange is therefore never a change by itself and is
        // reported with the next fifth cycle.
        changed = std::fabs(pressureLocked() - tail) > kChangeThreshold;
        setPressure(tail, false);
    }
    // With a target of 450000 Pa the braking ends once the tail is below 455000 Pa, or when its
    // time has run out.
    if (_braking.load() && (_target.load() + kTargetReached > tail || os::time() > _brakeEnd.load()))
        _braking.store(false);
    // The emergency flag counts only while a braking runs, so it may stay set after the end
    // without showing in the valve.
    const int valve = !_braking.load() ? Closed : _emergency.load() ? Emergency : Braking;
    // `exchange` stores the new state and gives back the old one, so listeners are told only of a
    // real change and already find the new state when they ask.
    const bool valveChanged = _valve.exchange(valve) != valve;
    if (valveChanged) informListeners();
    // Tested last: without an address the pressure and the valve still move on, and only the
    // answer is withheld.
    if (getAddress() == kNoAddress) return {BhvExchangeResult::NoAnswer, BhvExchangeResult::NotApplicable};
    const bool news = _cycle == 0 || _braking.load() || changed || valveChanged;
    return {news ? BhvExchangeResult::Answered : BhvExchangeResult::AnsweredNoNews, BhvExchangeResult::NotApplicable};
}

std::string BhvSimulator::valveTextFull() const {
    switch (_valve.load()) {
        case Closed:
            return std::string("закр (0.0)"_cp);
        case Braking:
            return std::string("торм (5.0)"_cp);
        case Emergency:
            return std::string("экст (1.0)"_cp);
    }
    return "????????";
}

std::string BhvSimulator::valveText() const {
    switch (_valve.load()) {
        case Closed:
            return std::string("закр"_cp);
        case Braking:
            return std::string("торм"_cp);
        case Emergency:
            return std::string("экст"_cp);
    }
    return "????";
}

std::string BhvSimulator::valveLetter() const {
    switch (_valve.load()) {
        case Closed:
            return ".";
        case Braking:
            return std::string("С"_cp);
        case Emergency:
            return std::string("Э"_cp);
    }
    return "?";
}

std::string BhvSimulator::voltageText() const {
    return std::string(">12 В     "_cp);
}

std::string BhvSimulator::voltageBar() const {
    return "\xAE\xAE\xAE";  // three filled segments of the cab display's font
}

void BhvSimulator::fillRecord(std::span<std::uint8_t> record) {
    // The base goes first because it checks the record's length; it leaves byte 0 alone, of which
    // only the lower three bits are set here.
    BhvDevice::fillRecord(record);
    record[0] = static_cast<std::uint8_t>((record[0] & ~0x07) | 7);  // device kind: the simulator
}

bool BhvSimulator::queryFullStatus() {
    // If the pause fails, the old texts stay and the step does not mark the page as ready.
    if (!pause(kStatusPageTime)) return false;
    setFullStatusTexts(std::string("Напр. прм.: 12.6 В\nНапр. прд.: 12.4 В"_cp),
                       std::string("\n\nВерсия ПО БХВ: 11\n (11.01.2015)\nВер. ПО м-ма БХВ: 14"_cp));
    return true;
}

// Success at the first try ends the step's announced channel change at once. The range is not
// checked here.
bool BhvSimulator::setChannel(int channel, bool /*announce*/) {
    _channel.store(channel);
    return true;
}

BhvExchangeResult BhvSimulator::brakeCommand(int kind, double pressure) {
    const double now = os::time();
    switch (kind) {
        // No deadline is set for a release: the step has already put both at infinity before the
        // call.
        case Release:
            _braking.store(false);
            _emergency.store(false);
            _brakeEnd.store(now);
            break;
        case ServiceBraking:
            // A target at or above the present pressure opens nothing, yet the reset and the
            // repeat check are still scheduled.
            _braking.store(getPressure() > pressure);
            _emergency.store(false);
            _target.store(pressure);
            _brakeEnd.store(now + kBrakingTime);
            _resetDeadline.store(now + kResetAfter);
            // Falls before the latest end of the braking at 10 s. If the valve has closed earlier,
            // the step's status query cancels the check.
            _repeatCheckTime.store(now + kRepeatCheckAfter);
            break;
        case EmergencyBraking:
            _braking.store(true);
            _emergency.store(true);
            _target.store(kEmergencyTarget);
            _brakeEnd.store(now + kBrakingTime);
            // The repeat check is not touched here, since the step has already set its own,
            // shorter one for an emergency braking.
            _resetDeadline.store(now + kResetAfter);
            break;
        default:
            break;
    }
    if (getAddress() == kNoAddress) return {BhvExchangeResult::NoAnswer, BhvExchangeResult::NotApplicable};
    return {BhvExchangeResult::Answered, BhvExchangeResult::NotApplicable};
}

}  // namespace driver::bhv
