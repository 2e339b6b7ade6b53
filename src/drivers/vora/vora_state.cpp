/*
 * Decodes the control system's state record, keeps its fields for the getters and posts the flags
 * to the discrete-input sensor. Each reception goes from onPdo to receive, which fills the fields
 * under the lock, then, with the lock released, reports the brake scheme if asked and posts the
 * signals. Many getters answer with fixed values while the train is emulated; the rest return what
 * the last record left.
 */
#include "drivers/vora/vora_state.h"

#include <atomic>
#include <bit>

#include "drivers/layer/event_hub.h"
#include "drivers/layer/sensor_bridge.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "facades/controller.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"

namespace driver {
namespace {

std::atomic<VORAState*> theState{nullptr};

/// 1 + the index of the lowest set bit among the `width` low bits; 0 when none is set.
int lowestBit(std::uint8_t byte, int width) {
    // The mask drops the bits above the field: for 0x0C and width 5 the lowest set bit is 2, so
    // the result is 3. If several bits are set, the lowest wins.
    const auto masked = static_cast<std::uint8_t>(byte & ((1u << width) - 1u));
    return masked == 0 ? 0 : std::countr_zero(masked) + 1;
}

bool bit(std::uint8_t byte, int n) {
    return ((byte >> n) & 1u) != 0;
}

}  // namespace

VORAState::VORAState(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link), _pdo(kPdo, canopen::kWholePdo, "voraState", &link), _lastRxTime(os::time()) {}

VORAState::~VORAState() {
    stop();
    _pdo.listeners().remove(this);
}

void VORAState::start() {
    _pdo.init();
    _pdo.listeners().addUnique(this);
}

void VORAState::publish() {
    theState.store(this);
}

// The exchange succeeds only while this object is the published one. It needs a local copy, as a
// failure writes the found pointer into it.
void VORAState::stop() {
    VORAState* self = this;
    theState.compare_exchange_strong(self, nullptr);
}

VORAState* VORAState::instance() {
    return theState.load();
}

// The address isn't needed, because this object listens to a single PDO.
void VORAState::onPdo(const canopen::CanObjAddr*) {
    receive(_pdo.get());
}

// Switching on is delayed, switching off is immediate. A `since` of 0.0 means that no timing is
// running. The first set record only starts it, and a later one, more than kDebounce after it,
// turns the flag on; a single clear record in between starts the wait again.
void VORAState::Debounced::feed(bool set, double now) {
    if (!set) {
        on = false;
        since = 0.0;
    } else if (since == 0.0) {
        since = now;
    } else if (now - since > kDebounce) {
        on = true;
    }
}

void VORAState::receive(const Record& r) {
    bool report = false;
    int scheme = 0;
    {
        os::Lock lock(_lock);
        const double now = os::time();
        _controllerPosition = lowestBit(r[0], 5);
        _zeroSpeed = bit(r[0], 5);
        // Bit 6 takes precedence if both bits are set.
        _bits67Code = bit(r[0], 6) ? 1 : bit(r[0], 7) ? 2 : 0;
        _gv.feed(bit(r[1], 0), now);
        _protection.feed(bit(r[1], 1), now);
        _wheelspin = bit(r[1], 2);
        _tc = bit(r[1], 3);
        _autoRegulation = bit(r[1], 4);
        _fieldWeakening = bit(r[1], 5);
        _buAuto = bit(r[1], 6);
        _fieldCurrentLimited = bit(r[1], 7);
        _tdOffMask = r[2];
        // Byte 3 holds three fields: 0xA4 gives scheme 3 (bit 2), maximum traction off (bit 3) and
        // a _vipOff of 0x0A.
        _electroBrakeScheme = lowestBit(r[3], 3);
        _maxTraction = bit(r[3], 3);
        _vipOff = static_cast<std::uint8_t>(r[3] >> 4);
        _armatureLimitRaw = r[4];
        _lastRxTime = now;
        // Copied under the lock, so the report below uses the flag and scheme as they stood for
        // this record.
        report = _reportScheme;
        scheme = _electroBrakeScheme;
    }
    // Called after the lock is released, so the controller's code doesn't run while readers are
    // kept waiting.
    if (report) controller::onPretripElectroBrakeScheme(scheme);
    _postSignals();
}

// Only the receive thread writes the fields; it reads them here without the lock.
void VORAState::_postSignals() {
    setGV(_gv.on);
    setGeneralProtection(_protection.on);
    setWheelspin(_wheelspin);
    setTC(_tc);
    setMaxTraction(_maxTraction);
    setZeroSpeed(_zeroSpeed);
    setAutoRegulation(_autoRegulation);
    setControlOP(_fieldWeakening);
    setTdOff(_tdOffMask != 0);
    setSI(_vipOff != 0);
    // Raised again with each record for as long as the debounced flag is on, not just at its
    // rising edge.
    if (_gv.on) raiseCriticalError(DriverEvent::MainBreaker, std::string("Сигнал ГВ"_cp));
}

// Static, so that vora::electroBrakeScheme can use the same mapping when no state object is
// published.
int VORAState::emulatedScheme(int lastCommandKind) {
    switch (lastCommandKind) {
        case CVORACmdExch::kKindTraction:
        case CVORACmdExch::kKindLeave:
        case CVORACmdExch::kKindNone:
            return 2;
        case CVORACmdExch::kKindRecuperation:
            return 3;
        default:
            return 0;
    }
}

int VORAState::getControllerPosition() {
    if (TrainEmu::isActive()) return 4;
    os::Lock lock(_lock);
    return _controllerPosition;
}
int VORAState::getBits67Code() {
    if (TrainEmu::isActive()) return 1;
    os::Lock lock(_lock);
    return _bits67Code;
}
int VORAState::getElectroBrakeScheme() {
    if (TrainEmu::isActive()) {
        // The command kind is fetched before this object's lock is taken, so the two objects'
        // locks aren't nested here.
        CVORACmdExch* exchange = CVORACmdExch::instance();
        return emulatedScheme(exchange ? exchange->getLastCommandKind() : CVORACmdExch::kKindNone);
    }
    os::Lock lock(_lock);
    return _electroBrakeScheme;
}
bool VORAState::isZeroSpeed() {
    if (TrainEmu::isActive()) return true;
    os::Lock lock(_lock);
    return _zeroSpeed;
}
bool VORAState::isMaxTraction() {
    if (TrainEmu::isActive()) return true;
    os::Lock lock(_lock);
    return _maxTraction;
}
bool VORAState::isAutoRegulationOn() {
    if (TrainEmu::isActive()) return true;
    os::Lock lock(_lock);
    return _autoRegulation;
}
std::uint8_t VORAState::getTdOffMask() {
    if (TrainEmu::isActive()) return 0;
    os::Lock lock(_lock);
    return _tdOffMask;
}
std::uint8_t VORAState::getVipOffMask() {
    if (TrainEmu::isActive()) return 0;
    os::Lock lock(_lock);
    return _vipOff;
}
double VORAState::getArmatureCurrentLimit() {
    if (TrainEmu::isActive()) return kEmulatedCurrentLimit;
    os::Lock lock(_lock);
    // One raw unit is 10: a byte of 85 gives 850.0, and the largest possible limit is 2550.0.
    return _armatureLimitRaw * 10.0;
}
// No emulation branch here or in the next four getters: they return the stored value in emulation
// too.
bool VORAState::isFieldWeakening() {
    os::Lock lock(_lock);
    return _fieldWeakening;
}
bool VORAState::isBuAuto() {
    os::Lock lock(_lock);
    return _buAuto;
}
bool VORAState::isFieldCurrentLimited() {
    os::Lock lock(_lock);
    return _fieldCurrentLimited;
}
bool VORAState::isGV() {
    os::Lock lock(_lock);
    return _gv.on;
}
bool VORAState::isGeneralProtection() {
    os::Lock lock(_lock);
    return _protection.on;
}
bool VORAState::isDataFresh() {
    // Tests the sensor emulation, not the train emulation that the value getters use. The
    // constructor's time stamp lets a new object count as fresh until kFreshLimit has passed.
    if (sensors::misc::isEmulation()) return true;
    os::Lock lock(_lock);
    return os::timeSince(_lastRxTime) <= kFreshLimit;
}
// Takes effect with the next record whose decoding starts after this call; the scheme already
// stored isn't reported.
void VORAState::setSchemeReport(bool on) {
    os::Lock lock(_lock);
    _reportScheme = on;
}

}  // namespace driver
