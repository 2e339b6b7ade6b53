/*
 * Passes the driver's braking on to the tail unit. A task looks at the valve ten times a second,
 * `KkmMirror` turns changes of position and falls of line pressure into orders, and the task posts
 * them to the current device. Commands of the pneumatic brake controller take a second path
 * through `forwardPbcToBhv`. Both paths rest while `isBhvBrakingActive` is false, and both shift
 * service targets by `bhvPressureCorrection` just before posting.
 */
#include "drivers/bhv/bhv_kkm_braking.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "drivers/bhv/bhv_device.h"
#include "drivers/bhv/bhv_locomotive.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace driver::bhv {
namespace {

using sensors::kkm::Position;

constexpr double kFirstStep = 55000.0;     // Pa below the charge level: the first braking step
constexpr double kFollowGap = 30000.0;     // Pa: entry-step limit and follow-up threshold
constexpr double kLapGap = 30000.0;        // Pa: lap alignment's band and step
constexpr double kLapTolerance = 20000.0;  // Pa: lap alignment's tolerance
constexpr double kUrTmLow = 15000.0;       // Pa: the correction window
constexpr double kUrTmHigh = 35000.0;      // Pa
constexpr double kActivePeriod = 0.1;      // s between two looks at the valve while braking with the unit
constexpr double kRestPeriod = 1.0;        // s otherwise
constexpr double kStopWait = 5.0;          // s for the task to end before it is cancelled

std::atomic<bool> brakingEnabled{true};
std::atomic<bool> emergencyEnabled{true};

struct Task {
    os::CCriticalSection lock;
    std::unique_ptr<BhvKkmBraking> task;
};
Task& theTask() {
    static Task holder;
    return holder;
}

logs::CLogStream& log() {
    return logs::get(logs::Bhv);
}

std::string atm(double pressure) {
    return util::floatToString(pressure / 100000.0, 4, 2, false);
}

// With emergency braking switched off, the Emergency position counts as service, so the unit
// follows the falling line pressure and gets no emergency order.
bool isService(Position position, bool emergencyOn) {
    return position == sensors::kkm::Service || position == sensors::kkm::ServiceSlowRelease ||
           (position == sensors::kkm::Emergency && !emergencyOn);
}

bool isLap(Position position) {
    return position == sensors::kkm::Lap || position == sensors::kkm::LapWithFeed;
}

bool wasBraking(Position position) {
    return position == sensors::kkm::Service || position == sensors::kkm::ServiceSlowRelease ||
           position == sensors::kkm::Emergency;
}

/// Posts to the current unit; nothing without one.
void post(int kind, double pressure) {
    if (const BhvDevice::Pointer device = BhvDevice::instance()) device->submitCommand(kind, pressure);
}

void postServiceBraking(double pressure) {
    if (const BhvDevice::Pointer device = BhvDevice::instance())
        device->submitCommand(ServiceBraking, pressure + bhvPressureCorrection());
}

void countEvent(std::string_view counter) {
    bhvStatistics().count("events", counter);
}

}  // namespace

bool isBhvBrakingEnabled() {
    return brakingEnabled.load();
}

// The release is posted here because, once the flag is off, neither the task nor `forwardPbcToBhv`
// posts anything that would end a braking. The flag goes first, so a task pass that starts later
// adds no new one.
void setBhvBrakingEnabled(bool on) {
    brakingEnabled.store(on);
    if (!on) post(Release, 0.0);
}

bool isBhvEmergencyEnabled() {
    return emergencyEnabled.load();
}

void setBhvEmergencyEnabled(bool on) {
    emergencyEnabled.store(on);
}

bool isBhvBrakingActive() {
    return locomotive().isDistributedTractionOff() && brakingEnabled.load() && BhvDevice::exists();
}

double bhvPressureCorrection() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    if (!device) return 0.0;
    // Only the part of the reservoir's lead between 15000 and 35000 Pa counts. A lead of 25000
    // gives 10000; less an offset of 20000 the correction is -10000, so a target of 450000 Pa is
    // sent as 440000.
    const double lead = std::clamp(locomotive().reservoirOverLine() - kUrTmLow, 0.0, kUrTmHigh - kUrTmLow);
    return lead - device->chargeOffset();
}

void forwardPbcToBhv(const condevs::PneumoCmd& command) {
    if (!isBhvBrakingActive()) return;
    BhvLocomotive& loco = locomotive();
    if (!loco.isConnected()) {
        log() << logs::Info << "PBC command rejected (Circuit)" << std::endl;
        countEvent("Отбр PBC (цепи)"_cp);
        return;
    }
    const Position valve = sensors::kkm::position();
    // In other positions the task mirrors the valve itself, so the controller's command yields to
    // it. A valve without data does not block the command.
    if (valve != sensors::kkm::Running && valve != sensors::kkm::NoData) {
        log() << logs::Warn << "PBC command rejected (KKM)" << std::endl;
        countEvent("Отбр PBC (ККМ)"_cp);
        return;
    }
    if (loco.isPretripTestRunning()) {
        log() << logs::Info << "PBC command rejected (BeforeRun)" << std::endl;
        countEvent("Отбр PBC (тест)"_cp);
        return;
    }
    countEvent("Команды PBC"_cp);
    switch (command.kind) {
        case condevs::PneumoCmd::Step:
        case condevs::PneumoCmd::QuietStep:
            postServiceBraking(command.value);
            break;
        case condevs::PneumoCmd::Lap:
            postServiceBraking(sensors::pressure::Pers());
            break;
        case condevs::PneumoCmd::Release:
        case condevs::PneumoCmd::QuietRelease:
        case condevs::PneumoCmd::Running:
            post(Release, 0.0);
            break;
        default:
            break;
    }
}

void startKkmBhv() {
    log() << logs::Info << "Starting KKM BHV" << std::endl;
    Task& holder = theTask();
    os::Lock lock(holder.lock);
    holder.task = std::make_unique<BhvKkmBraking>();
    holder.task->start();
    condevs::addConnectListener(holder.task.get());
    log() << logs::Warn << "KKM BHV started" << std::endl;
}

void stopKkmBhv() {
    log() << logs::Info << "Stopping KKM BHV" << std::endl;
    Task& holder = theTask();
    os::Lock lock(holder.lock);
    if (holder.task) {
        holder.task->requestStop();
        if (!holder.task->join(kStopWait)) holder.task->terminate();
        // Unregistered before the task is freed, because the listener list was given a plain
        // pointer to it.
        condevs::removeConnectListener(holder.task.get());
        holder.task.reset();
    }
    log() << logs::Warn << "KKM BHV stopped" << std::endl;
}

std::vector<KkmMirror::Order> KkmMirror::step(const Reading& reading) {
    std::vector<Order> orders;
    const Position p = reading.position;
    // NoData leaves the remembered position alone: Lap, NoData and Lap again gives no new order.
    if (p != _lastPosition && p != sensors::kkm::NoData) {
        _onNewPosition(reading, orders);
        _lastPosition = p;
    }
    if (isService(p, reading.emergencyEnabled)) {
        // An order goes out when the line is more than 30000 Pa below the last target, not at each
        // look. With a target of 445000, a line at 410000 is under 415000, so 410000 is ordered
        // and becomes the next target.
        if (_following && reading.pers < _targetPressure - kFollowGap) {
            log() << logs::Debug << "KM 5 r: Pers " << atm(reading.pers) << " Pbhv " << atm(reading.pbhv) << " Plc "
                  << atm(_targetPressure) << std::endl;
            _brakeTo(reading.pers, orders);
        }
    } else {
        _following = false;
    }
    return orders;
}

void KkmMirror::_onNewPosition(const Reading& reading, std::vector<Order>& orders) {
    const Position p = reading.position;
    const Position last = _lastPosition;
    // Going from Release to Running gives no second release, since the Release position has
    // ordered it already. Running reached from another known position does release.
    if (last != sensors::kkm::NoData && p == sensors::kkm::Running && last != sensors::kkm::Release) {
        log() << logs::Info << "Release KM II" << std::endl;
        _release(reading, orders);
    }
    if (p == sensors::kkm::Release) {
        log() << logs::Info << "Release KM I" << std::endl;
        _release(reading, orders);
    }
    if (p == sensors::kkm::Emergency && reading.emergencyEnabled) {
        log() << logs::Info << "Emrg brake KM" << std::endl;
        orders.push_back({EmergencyBraking, 0.0});
        _targetPressure = 0.0;
        _following = false;
    }
    if (isService(p, reading.emergencyEnabled) && !isService(last, reading.emergencyEnabled)) {
        log() << logs::Debug << "KM 5: Pers " << atm(reading.pers) << " Pbhv " << atm(reading.pbhv) << " Plc "
              << atm(_targetPressure) << " Zar " << atm(reading.pzar) << std::endl;
        // A line at 500000 Pa and a charge level of 490000 give a step of 445000, within the limit
        // of 470000, so it is ordered. A line at 460000 and a charge level of 500000 give 445000
        // again, now above the limit of 430000, so nothing is ordered here. If the target still is
        // that charge level, `step` then orders 460000 in the same pass.
        const double step = std::max(reading.pers, reading.pzar) - kFirstStep;
        _following = true;
        if (step >= 0.0 && step <= reading.pers - kFollowGap) _brakeTo(step, orders);
    }
    if (isLap(p) && wasBraking(last)) {
        log() << logs::Debug << "KM 3-4: Pers " << atm(reading.pers) << " Pbhv " << atm(reading.pbhv) << " Plc "
              << atm(_targetPressure) << std::endl;
        _following = false;
        // For a target of 445000 Pa, a line at 410000 or 450000 is ordered as it stands. A line at
        // 420000, between 20000 and 30000 under the target, gives a whole step down to 415000, and
        // one at 430000 is close enough for no order. After an emergency order the target is 0, so
        // a positive line pressure is ordered.
        if (reading.pers + kLapGap < _targetPressure || _targetPressure < reading.pers)
            _brakeTo(reading.pers, orders);
        else if (reading.pers + kLapTolerance < _targetPressure)
            _brakeTo(_targetPressure - kLapGap, orders);
    }
}

void KkmMirror::_brakeTo(double pressure, std::vector<Order>& orders) {
    orders.push_back({ServiceBraking, pressure});
    // Kept without the correction, which is added on posting, so that it compares directly with
    // the locomotive's line pressure.
    _targetPressure = pressure;
}

void KkmMirror::_release(const Reading& reading, std::vector<Order>& orders) {
    orders.push_back({Release, 0.0});
    // The next braking measures its fall from the charge level again, not from the target of the
    // braking just ended.
    _targetPressure = reading.pzar;
    _following = false;
}

BhvKkmBraking::BhvKkmBraking() : LoopProcess(0, "BHV KKM", 8192, 0) {}

BhvKkmBraking::~BhvKkmBraking() {
    if (isRunning()) {
        requestStop();
        join(-1.0);
    }
}

void BhvKkmBraking::requestStop() {
    Process::stop();
    _stopping.set();
}

void BhvKkmBraking::onConnect(bool connected) {
    if (connected || !isBhvBrakingActive()) return;
    log() << logs::Info << "Rele disconnected" << std::endl;
    post(Release, 0.0);
}

void BhvKkmBraking::code() {
    _switchOnWhenMoving();
    if (!isBhvBrakingActive()) {
        // The mirror is not stepped here, so a position changed in the meantime is met as new on
        // the first active pass.
        _wait(kRestPeriod);
        return;
    }
    KkmMirror::Reading reading;
    reading.position = sensors::kkm::position();
    reading.pers = sensors::pressure::Pers();
    reading.pzar = locomotive().chargePressure();
    reading.emergencyEnabled = emergencyEnabled.load();
    // This reading goes only into the mirror's log lines; no order depends on it.
    if (const BhvDevice::Pointer device = BhvDevice::instance()) reading.pbhv = device->getPressure();
    for (const KkmMirror::Order& order : _mirror.step(reading)) {
        if (order.kind == ServiceBraking)
            postServiceBraking(order.pressure);
        else
            post(order.kind, order.pressure);
    }
    _wait(kActivePeriod);
}

void BhvKkmBraking::_switchOnWhenMoving() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    if (!device || locomotive().isShuntingMode() || !device->isRecentlyOnline()) return;
    if (!(sensors::dps::v() > 0.0)) {
        _movingSeen = false;
        return;
    }
    // `_movingSeen` limits this to the start of a movement. If the driver switches the braking off
    // on the way, this method leaves it off until the train has been seen standing and moves
    // again.
    if (!brakingEnabled.load() && !_movingSeen) {
        brakingEnabled.store(true);  // not stored: the driver's choice in the settings stays
        locomotive().message("Внимание"_cp, "Включено торможение с БХВ"_cp);
    }
    _movingSeen = true;
}

void BhvKkmBraking::_wait(double seconds) {
    _stopping.waitFor(seconds);
}

}  // namespace driver::bhv
