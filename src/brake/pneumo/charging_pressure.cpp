// The pneumatic brake controller's charging pressure, its lap and release times and the windows they open.
#include <algorithm>
#include <limits>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/text/si_text.h"
#include "facades/brake.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/integrator.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "sensors/sensors.h"

namespace brake {

namespace {

constexpr double kLapBase = 3.0;                  // s
constexpr double kLapPerCoach = 0.04;             // s
constexpr double kMaxLap = 150.0;                 // s, the longest lap
constexpr double kStandingZavyshenieEmpty = 5.0;  // s, a locomotive without coaches
constexpr double kStandingZavyshenie = 90.0;      // s
constexpr double kMovingZavyshenieBase = 5.0;     // s, added to the last coach's release time
constexpr double kMaxZavyshenie = 180.0;          // s
constexpr double kSecondsPerPressureStep = 0.5;   // s for every 0.1 atm
constexpr double kPressureStep = 10000.0;         // Pa, 0.1 atm
constexpr double kMinFullRelease = 7.0;           // s

unsigned coaches() {
    return integrator::trainCoachCount(integrator::TrainKind::Single);
}

std::string timeText() {
    return util::signedTimeToString(os::dayTime(), 0, false, true, true);
}

}  // namespace

// With emulated pressures the source selector is ignored, so the throw below cannot be reached
// then.
double PneumoBrakeController::getPzar() const {
    os::Lock lock(_pzarLock);
    if (sensors::pressure::isEmulation()) return _pzar;
    switch (_pzarSrc) {
        case 0:
            return _pzar;
        case 1:
            return _pzarExt;
    }
    // setPzarSrc stores its number unchecked, so a source other than 0 or 1 shows up only here, at
    // the next read.
    throw kernel::Error("invalid pzarSrc");
}

// The cheap refusals come first; the pressure limits are inclusive, so exactly 470000 Pa and
// 600000 Pa both pass.
bool PneumoBrakeController::canUpdatePzar() const {
    if (!isAutoBrakeAllowed()) return false;
    if (getQuietTime() < kQuietForPzar) return false;
    const double pers = sensors::pressure::Pers();
    return pers >= kPzarMin && pers <= kPzarMax;
}

// The smallest of the times wins. With the over-charge ended 300 s ago, the valve moved 200 s ago
// and an EPK event 175 s ago, the answer is min(300, 200, 185) = 185 s. A stamp still at minus
// infinity gives plus infinity and so does not limit the result.
double PneumoBrakeController::getQuietTime() const {
    const double now = os::time();
    double zavyshenieEnd;
    {
        os::Lock lock(_stateLock);
        zavyshenieEnd = _zavyshenieEnd;
    }
    double quiet = now - zavyshenieEnd;
    if (isKkmKnown()) quiet = std::min(quiet, now - _kkmTime.load());
    return std::min(quiet, now - _eventTime.load() + kEventQuietBonus);
}

// The check runs before the pressure lock is taken, because it takes the state lock by itself.
void PneumoBrakeController::updatePzar() {
    if (canUpdatePzar()) {
        {
            os::Lock lock(_pzarLock);
            const double pers = sensors::pressure::Pers();
            // With 520000 Pa in the reservoir, a line at 515000 Pa gives a difference of 5000 Pa,
            // one at 525000 Pa gives 0, and one at 470000 Pa leaves the earlier difference in
            // place.
            const double plin = sensors::pressure::Plin(consts::OwnSection);
            _pzar = pers;
            // A line far below the reservoir is still charging; its difference says nothing of the running position.
            if (pers - kUrTmWindow < plin) _urTm = std::max(pers - plin, 0.0);
            auto& log = logs::get(logs::Brakelo);
            if (log.isEnabled(logs::Info))
                log << logs::Info << timeText() << " Update pzar: " << si::asString_atm(_pzar, 4, 2, false)
                    << " ur-tm: " << si::asString_atm(_urTm, 4, 2, false) << std::endl;
        }
        // The block above has released the pressure lock, so the driver module's code does not run
        // under it.
        if (driver::bhv::exists()) driver::bhv::updateChargingPressure();
    } else if (logs::isEnabled(logs::Brakelo, logs::Debug)) {
        logs::get(logs::Brakelo) << logs::Debug << timeText() << " Pzar not updated" << std::endl;
    }
    // The flag goes up before the event. In the other order the thread could wake, find the flag
    // down and wait again with the pressure unsent.
    _pzarChanged.store(true);
    _wakeEvent.set();
}

int PneumoBrakeController::getPzarSrc() const {
    os::Lock lock(_pzarLock);
    return _pzarSrc;
}

// A change of source does not wake the thread; the device is given the newly chosen pressure only
// after the next updatePzar.
void PneumoBrakeController::setPzarSrc(int source) {
    os::Lock lock(_pzarLock);
    _pzarSrc = source;
}

void PneumoBrakeController::setExternalPzar(double pressure) {
    os::Lock lock(_pzarLock);
    _pzarExt = pressure;
}

double PneumoBrakeController::getUrTm() const {
    os::Lock lock(_pzarLock);
    return _urTm;
}

// For 50 coaches this is 3.0 + 0.04 * 50 = 5.0 s.
double PneumoBrakeController::getPerekrTimeByConsist() {
    return kLapBase + kLapPerCoach * coaches();
}

// The setting only lengthens the lap: against 5.0 s by consist, a setting of 4 leaves 5.0 and one
// of 8 gives 8.
double PneumoBrakeController::getMinPerekrTime() {
    return std::max(getPerekrTimeByConsist(), controller::brakeSettings().minLapTime);
}

double PneumoBrakeController::getMaxPerekrTime() {
    return kMaxLap;
}

// On the move the last coach's release time decides: 40 s gives 45 s, while 200 s would give 205
// and is cut to 180.
double PneumoBrakeController::getZavyshenieTime() {
    if (sensors::dps::isStopped()) return coaches() == 0 ? kStandingZavyshenieEmpty : kStandingZavyshenie;
    return std::min(kMovingZavyshenieBase + controller::brakeSettings().lastCoachReleaseTime, kMaxZavyshenie);
}

// A razradka of 50000 Pa takes 0.5 * 50000 / 10000 = 2.5 s.
double PneumoBrakeController::getRazradkaTime() {
    return kSecondsPerPressureStep * controller::brakeSettings().razradka / kPressureStep;
}

// A first step of 60000 Pa works out at 3 s and is raised to 7; the floor stops mattering above
// 140000 Pa.
double PneumoBrakeController::getFullOtpuskTime() {
    return std::max(kSecondsPerPressureStep * controller::brakeSettings().firstStep / kPressureStep, kMinFullRelease);
}

double PneumoBrakeController::getTotalOtpuskTime() {
    return getZavyshenieTime() + getFullOtpuskTime() + getMinPerekrTime() + getRazradkaTime();
}

// Before the first window the end is minus infinity, which the lower bound turns into 0.
double PneumoBrakeController::getZavyshenieRemaining() const {
    os::Lock lock(_stateLock);
    if (_state != POEZDNOE) return 0.0;
    return std::max(0.0, _zavyshenieEnd - os::time());
}

double PneumoBrakeController::getTimeSinceZavyshenieStart() const {
    os::Lock lock(_stateLock);
    if (_state != POEZDNOE) return kNoZavyshenieStart;
    return std::max(0.0, os::time() - _zavyshenieStart);
}

// Outside the running position the answer is 999 s, well above the 40 s limit, so this is false
// there.
bool PneumoBrakeController::isZavyshenieRecent() const {
    return getTimeSinceZavyshenieStart() <= kRecentZavyshenie;
}

// With a minimum lap of 5 s, a lap begun 2 s ago has 3 s left; one begun 6 s ago has 0.
double PneumoBrakeController::getPerekrRemaining() const {
    double lapStart = 0.0;  // s
    {
        // Only the state and its time are read under the lock: the lap length reads the settings and the consist,
        // whose locks must not nest inside it.
        os::Lock lock(_stateLock);
        if (_state != PEREKRYSHA) return 0.0;
        lapStart = _perekrStart;
    }
    return std::max(0.0, getMinPerekrTime() - (os::time() - lapStart));
}

// The facade's times and charging pressure.
double getZavyshenieTime() {
    return PneumoBrakeController::getZavyshenieTime();
}
// This is the lap with the setting's floor applied, not the time by consist alone.
double getPerekrTime() {
    return PneumoBrakeController::getMinPerekrTime();
}
double getRazradkaTime() {
    return PneumoBrakeController::getRazradkaTime();
}
double getFullOtpuskTime() {
    return PneumoBrakeController::getFullOtpuskTime();
}
double getTotalOtpuskTime() {
    return PneumoBrakeController::getTotalOtpuskTime();
}
// The longest braking is answered with the longest lap, a fixed 150 s that depends on neither
// consist nor settings.
double getMaxBrakeTime() {
    return PneumoBrakeController::getMaxPerekrTime();
}
double getPzar() {
    return thePneumoBrakeController().getPzar();
}
double getSteadyTime() {
    return thePneumoBrakeController().getQuietTime();
}
double getUrTm() {
    return thePneumoBrakeController().getUrTm();
}

}  // namespace brake
