/*
 * Converts received speed words to metres per second and derives distance and acceleration from
 * them. VORASpeedReceiver decodes the PDOs and passes the speed to whichever VORASpeed is
 * published at that moment; wheel speeds bypass that object and go to the wheel sensor. The first
 * update only sets the starting point, and later ones advance the sums once a full step has
 * passed.
 */
#include "drivers/vora/vora_speed.h"

#include <atomic>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"

namespace driver {
namespace {

std::atomic<VORASpeed*> theSpeed{nullptr};
constexpr std::uint32_t kSpeedPdo = 0x14F0;
constexpr std::uint32_t kFirstWheelPdo = 0x14F1;
constexpr double kRawPerMetrePerSecond = 36.0;  // 0.1 km/h

}  // namespace

// _tAcc copies _tDist, which works because _tDist is declared first and so is initialised first.
VORASpeed::VORASpeed() : _tDist(os::time()), _tAcc(_tDist) {}

void VORASpeed::publish() {
    theSpeed.store(this);
}
void VORASpeed::stop() {
    VORASpeed* self = this;
    theSpeed.compare_exchange_strong(self, nullptr);
}
VORASpeed* VORASpeed::instance() {
    return theSpeed.load();
}

void VORASpeed::update(double speed) {
    os::Lock lock(_lock);
    const double now = os::time();
    _speed = speed;
    // Without this seeding the first step would integrate from the initial zero speed over the
    // time since construction.
    if (_first) {
        _tDist = _tAcc = now;
        _distVPrev = _accVPrev = speed;
        _first = false;
        return;
    }
    const double dtDist = now - _tDist;
    // Updates that come sooner change only _speed. The real elapsed time is used: with updates at
    // 0.2, 0.4 and 0.6 s the step is taken at 0.6 with dt = 0.6.
    if (dtDist >= kStep) {
        // From 10 to 12 m/s in 0.5 s adds (10 + 12) * 0.5 * 0.5 = 5.5 m.
        _distance += (_distVPrev + speed) * dtDist * 0.5;
        _tDist = now;
        _distVPrev = speed;
    }
    const double dtAcc = now - _tAcc;
    if (dtAcc >= kStep) {
        // The mean of the new slope and the two previous results, which are themselves averaged.
        // From rest history, 10 to 12 m/s in 0.5 s gives (4 + 0 + 0) / 3 = 1.33 m/s². A speed of
        // exactly zero forces 0 at once.
        _acceleration = speed == 0.0 ? 0.0 : ((speed - _accVPrev) / dtAcc + _acc2 + _acc1) * (1.0 / 3.0);
        _tAcc = now;
        _accVPrev = speed;
        // The older value has to be shifted before _acc1 is overwritten.
        _acc2 = _acc1;
        _acc1 = _acceleration;
    }
}

double VORASpeed::getSpeed() {
    os::Lock lock(_lock);
    return _speed;
}
double VORASpeed::getAcceleration() {
    os::Lock lock(_lock);
    return _acceleration;
}
double VORASpeed::getDistance() {
    os::Lock lock(_lock);
    return _distance;
}
bool VORASpeed::isDataFresh() {
    if (sensors::misc::isEmulation()) return true;
    os::Lock lock(_lock);
    // _tDist moves only with a distance step, so the age is counted from the last step, not the
    // last update.
    return os::timeSince(_tDist) <= kFreshLimit;
}

VORASpeedReceiver::VORASpeedReceiver(canopen::ICanopen& link)
    : _speed(kSpeedPdo, canopen::kWholePdo, "voraSpeed", &link),
      _wheels{canopen::CUserRpdo<Wheels>(kFirstWheelPdo, canopen::kWholePdo, "speedWheel_1_4", &link),
              canopen::CUserRpdo<Wheels>(kFirstWheelPdo + 1, canopen::kWholePdo, "speedWheel_5_8", &link),
              canopen::CUserRpdo<Wheels>(kFirstWheelPdo + 2, canopen::kWholePdo, "speedWheel_9_12", &link),
              canopen::CUserRpdo<Wheels>(kFirstWheelPdo + 3, canopen::kWholePdo, "speedWheel_13_16", &link)} {}

VORASpeedReceiver::~VORASpeedReceiver() {
    _speed.listeners().remove(this);
    for (auto& pdo : _wheels) pdo.listeners().remove(this);
}

void VORASpeedReceiver::start() {
    _speed.init();
    _speed.listeners().addUnique(this);
    for (auto& pdo : _wheels) {
        pdo.init();
        pdo.listeners().addUnique(this);
    }
}

void VORASpeedReceiver::takeSpeed(std::uint16_t raw) {
    if (sensors::misc::isEmulation()) return;
    // A raw 720 is 72 km/h and becomes 20 m/s.
    if (VORASpeed* speed = VORASpeed::instance()) speed->update(raw / kRawPerMetrePerSecond);
}

void VORASpeedReceiver::takeWheels(const Wheels& b, unsigned char first) {
    double values[4];
    // The wheel values are passed on unscaled.
    for (int i = 0; i < 4; ++i) values[i] = b[2 * i] | (b[2 * i + 1] << 8);
    sensors::theDpsSensor().setWheelSpeeds(values, first);
}

void VORASpeedReceiver::onPdo(const canopen::CanObjAddr* address) {
    if (address == nullptr) return;
    if (address->index == kSpeedPdo) {
        const auto bytes = _speed.get();
        takeSpeed(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
        return;
    }
    // Unsigned arithmetic: an index below the first wheel PDO wraps to a huge k and fails the
    // range test. Index 0x14F3 gives k = 2 and first wheel set 8.
    const std::uint32_t k = address->index - kFirstWheelPdo;
    if (k < _wheels.size()) takeWheels(_wheels[k].get(), static_cast<unsigned char>(4 * k));
}

}  // namespace driver
