/*
 * Turns the KLUB-U's PDOs into values in the system's units and hands them on to the sensors, the
 * speed limit, the GPS manager and the data subscribers. The link's receive thread enters through
 * onPdo, which picks a decoder by PDO index; the decoder stores its result with a reception time
 * under the lock and calls other units after releasing it. The unit's own process compares those
 * times with the clock and withdraws what has grown old. Getters copy from the same store, and a
 * query sends an id and waits until the receive thread brings the matching answer. The unit must
 * be initialised before the link starts.
 */
#include "drivers/klub/klub_in.h"

#include <algorithm>
#include <atomic>

#include "drivers/klub/klub_retrans.h"
#include "drivers/layer/sensor_bridge.h"
#include "drivers/layer/stop_task.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/positioning/gps_data.h"
#include "sensors/positioning/gps_manager.h"
#include "sensors/signal/alsn_sensor.h"
#include "storage/limits/vlims.h"

namespace driver {
namespace {

// ipdDate marks an impossible date with day 2361221, so 2361222 is the first day taken; smaller
// day numbers are refused with it.
constexpr std::uint32_t kFirstValidDay = datetime::kInvalidDay + 1;

// Local to a function so that the mutex is built on first use, independent of the order in which
// other files initialise their statics.
os::CMutex& instanceLock() {
    static os::CMutex lock{"KLUBuIn::instance"};
    return lock;
}
KLUBuIn* theUnit = nullptr;

// The names of the counters by PDO index; the unit hears only its eight RPDOs, the rest are counted only if their
// PDOs ever reach it.
constexpr std::pair<std::uint32_t, const char*> kMessageNames[] = {
    {0x1410, "MCO_STATE_A"},    {0x1411, "MCO_STATE_B"},  {0x1412, "MCO_LIM_A"},    {0x1413, "MCO_LIM_B"},
    {0x1414, "IPD_STATE_A"},    {0x1415, "IPD_STATE_B"},  {0x1416, "IPD_DATE"},     {0x1417, "MM_ALT_LONG"},
    {0x1418, "MM_COORD"},       {0x1419, "RC_STATE"},     {0x141C, "REG_STATE"},    {0x141D, "BVU_STATE_A"},
    {0x141E, "BVU_STATE_B"},    {0x1423, "RC_TARGET"},    {0x1426, "SYS_DATA"},     {0x1427, "AUX_REC_MCO_A"},
    {0x1428, "SYS_DATA_STATE"}, {0x142D, "IPD_NEUTRAL"},  {0x142F, "INPUT_DATA"},   {0x1430, "SAUT_DIST_A"},
    {0x1431, "SAUT_DIST_B"},    {0x1432, "SAUT_SPEED_A"}, {0x1433, "SAUT_SPEED_B"}, {0x1434, "SAUT_INDATA_A"},
    {0x1435, "SAUT_INDATA_B"},  {0x1436, "SAUT_STATE_A"}, {0x1437, "SAUT_STATE_B"},
};

// The order of the debug counter.
constexpr const char* kCountOrder[] = {
    "MCO_STATE_A",  "MCO_STATE_B",   "IPD_DATE",       "IPD_STATE_A",  "MM_ALT_LONG",  "MCO_LIM_A",   "MCO_LIM_B",
    "IPD_STATE_B",  "MM_COORD",      "RC_STATE",       "REG_STATE",    "BVU_STATE_A",  "BVU_STATE_B", "RC_TARGET",
    "SYS_DATA",     "AUX_REC_MCO_A", "SYS_DATA_STATE", "IPD_NEUTRAL",  "SAUT_DIST_A",  "SAUT_DIST_B", "SAUT_SPEED_A",
    "SAUT_SPEED_B", "SAUT_INDATA_A", "SAUT_INDATA_B",  "SAUT_STATE_A", "SAUT_STATE_B",
};
// Next place in kCountOrder; guarded by the unit's _lock.
std::size_t countPosition = 0;

// Null for an index without a name, which makes onPdo drop the message uncounted.
const char* messageName(std::uint32_t index) {
    for (const auto& [i, name] : kMessageNames)
        if (i == index) return name;
    return nullptr;
}

bool bit(std::uint8_t byte, int n) {
    return (byte >> n & 1) != 0;
}

// Latitude and longitude are in radians. An invalid fix is sent too, so that the manager learns of
// the loss.
void sendCoordinates(double latitude, double longitude, bool valid) {
    sensors::GPSData fix;
    fix.setSource(sensors::GPSData::Klub);
    fix.setLatitude(latitude);
    fix.setLongitude(longitude);
    fix.setValid(valid);
    sensors::GPSManager::putData(fix);
}

}  // namespace

// Received codes are 0 to 15, from four bits. Codes 9 to 12 repeat the lights of 1 to 4, and 13 to
// 15 are green as well; 5 to 8 and the time-out's -1 end in NoCode.
sensors::alsn::Light klubAlsnLight(std::int32_t code) {
    using L = sensors::alsn::Light;
    switch (code) {
        case 0:
            return L::White;
        case 1:
        case 9:
            return L::Red;
        case 2:
        case 10:
            return L::RedYellow;
        case 3:
        case 11:
            return L::Yellow;
        case 4:
        case 12:
        case 13:
        case 14:
        case 15:
            return L::Green;
        default:
            return L::NoCode;
    }
}

// Nothing runs yet: init binds the PDOs and starts the process. In CANopen the 0x14xx indices
// belong to receive PDOs and 0x18xx to transmit PDOs, so _query is the one message declared here
// for sending.
KLUBuIn::KLUBuIn(canopen::ICanopen& link)
    : DiscrProcess(-2, "driver::KLUBuIn", kPeriod, 8192),
      _link(link),
      _mcoStateA(0x1410, canopen::kWholePdo, "ReksKLUB_MCO_STATE_A", &link),
      _mcoStateB(0x1411, canopen::kWholePdo, "ReksKLUB_MCO_STATE_B", &link),
      _ipdDate(0x1416, canopen::kWholePdo, "ReksKLUB_IPD_DATE", &link),
      _ipdStateA(0x1414, canopen::kWholePdo, "ReksKLUB_IPD_STATE_A", &link),
      _altLong(0x1417, canopen::kWholePdo, "Reks_MM_ALT_LONG", &link),
      _coord(0x1418, canopen::kWholePdo, "ReksKLUB_MM_COORD", &link),
      _sysData(0x1426, canopen::kWholePdo, "ReksKLUB_SYS_DATA", &link),
      _inputData(0x142F, canopen::kWholePdo, "ReksKLUB_INPUT_DATA", &link),
      _query(0x1810, canopen::kWholePdo, "Teks_SYS_DATA_QUERY", &link),
      _statistics(std::string("Статистика"_cp)),
      _timeSync(groundlink::makeDeviceTimeSync()) {}

// The process is stopped first so that code() no longer touches the members, then the listeners
// are removed so that no PDO calls into a destroyed unit.
KLUBuIn::~KLUBuIn() {
    stopUnit();
    for (canopen::CUserRpdoBase* rpdo : std::initializer_list<canopen::CUserRpdoBase*>{
             &_mcoStateA, &_mcoStateB, &_ipdDate, &_ipdStateA, &_altLong, &_sysData, &_inputData, &_coord})
        rpdo->listeners().remove(this);
}

void KLUBuIn::init() {
    for (canopen::CUserRpdoBase* rpdo : std::initializer_list<canopen::CUserRpdoBase*>{
             &_mcoStateA, &_mcoStateB, &_ipdDate, &_ipdStateA, &_altLong, &_sysData, &_inputData, &_coord}) {
        rpdo->init(nullptr);
        // addUnique keeps one registration per PDO; a double one would decode and count each
        // message twice.
        rpdo->listeners().addUnique(this);
    }
    _query.init();
    {
        os::Lock lock(_lock);
        // The time-outs run from now. With the initial 0.0 the first check could already declare
        // the light lost before the device had a chance to send.
        const double now = os::time();
        _values.mcoTime = _values.dateTime = _values.ipdTime = _values.coordinatesTime = now;
        _values.mcoValid = _values.dateValid = _values.ipdValid = false;
    }
    start();
}

void KLUBuIn::stopUnit() {
    stopProcess(*this);
}

KLUBuIn* KLUBuIn::instance() {
    os::Lock lock(instanceLock());
    return theUnit;
}

void KLUBuIn::setInstance(KLUBuIn* unit) {
    os::Lock lock(instanceLock());
    theUnit = unit;
}

// Runs on the receive thread. A named message is counted before it is decoded; 0x1411 and 0x1418
// are received but only counted.
void KLUBuIn::onPdo(const canopen::CanObjAddr* address) {
    if (!address) return;
    const char* name = messageName(address->index);
    if (!name) return;
    _statistics.add(name);
    switch (address->index) {
        case 0x1410:
            return _onMcoStateA();
        case 0x1414:
            return _onIpdStateA();
        case 0x1416:
            return _onIpdDate();
        case 0x1417:
            return _onAltLong();
        case 0x1426:
            return _onData(_sysData.get(), KlubDataEvent::kSysData);
        case 0x142F:
            return _onData(_inputData.get(), KlubDataEvent::kInputData);
        default:
            return;
    }
}

void KLUBuIn::_onMcoStateA() {
    const Record8 r = _mcoStateA.get();
    double allowed = 0.0;
    bool request = false;
    {
        os::Lock lock(_lock);
        Values& v = _values;
        v.mcoTime = os::time();
        v.mcoValid = true;
        v.epkSec = bit(r[0], 7);
        v.epkFst = bit(r[0], 6);
        v.targetKind = r[0] & 0x0F;
        // Speeds have nine bits, the ninth in r[3], and the distance shares that byte. With r[3] =
        // 0x81, r[1] = 4 and r[4] = 44 the allowed speed is 256 + 4 = 260 km/h, about 72.2 m/s,
        // and the target distance 1 * 256 + 44 = 300 m. The mask 0x1F keeps the speed bits out of
        // the distance, which ends at 8191 m.
        v.allowedSpeed = ((bit(r[3], 7) ? 256 : 0) + r[1]) * kKmh;
        v.targetSpeed = ((bit(r[3], 6) ? 256 : 0) + r[2]) * kKmh;
        v.targetDistance = (r[3] & 0x1F) * 256 + r[4];
        v.rb = bit(r[5], 7);
        v.rbs = bit(r[5], 6);
        v.epkOn = bit(r[5], 5);
        v.predv = bit(r[5], 4);
        v.alsnCode = r[5] & 0x0F;
        // Copied out so that the calls below can use this message's values after the lock is
        // released.
        allowed = v.allowedSpeed;
        request = v.predv && !v.epkOn;
    }
    // While the emulator runs, the message is still decoded for the getters, but the light and the
    // EPK input are left alone and the limit is the fixed 93 km/h.
    if (TrainEmu::isActive()) {
        storage::vlims::setEksKlubVLim(kEmulatedLimit);
        return;
    }
    // Must stay outside the locked block: getAlsnLight takes _lock itself.
    sensors::theAlsnSensor().setLight(getAlsnLight());
    storage::vlims::setEksKlubVLim(allowed);
    // The bridge ignores the input while the discrete-input sensor is emulated.
    setEPK(_epk.take(request, os::time()));
}

// A request that begins at 100.0 s counts from 104.5 s. If it drops at 103.0 s and returns at
// 104.0 s, the wait begins again and ends at 108.5 s. Time is looked at only when a message brings
// a call, so the change shows with the first message after the hold.
bool EpkRequestFilter::take(bool request, double now) {
    if (!request) {
        _start = 0.0;
        return false;
    }
    if (_start == 0.0) _start = now;
    return now - _start >= kHold;
}

void KLUBuIn::_onIpdStateA() {
    const Record8 r = _ipdStateA.get();
    os::Lock lock(_lock);
    Values& v = _values;
    v.ipdTime = os::time();
    v.ipdValid = true;
    // One byte carries two warnings: 0xA3 gives 10 for the high and 3 for the low.
    v.warningHigh = static_cast<std::uint8_t>(r[0] >> 4);
    v.warningLow = static_cast<std::uint8_t>(r[0] & 0x0F);
    v.course = bit(r[1], 7);
    // Here the ninth speed bit is bit 0 of r[1]: 0x81 with r[2] = 4 means 260 km/h with the course
    // flag set. The value stays in whole km/h; getSpeed converts it.
    v.speedKmh = static_cast<std::uint16_t>((bit(r[1], 0) ? 256 : 0) + r[2]);
}

datetime::CSDateTime ipdDate(const std::array<std::uint8_t, 7>& r) {
    // Most significant byte first: 0x07, 0xE8 gives 7 * 256 + 232 = 2024.
    const int year = r[0] * 256 + r[1];
    const std::uint32_t day =
        datetime::isValidDate(year, r[2], r[3]) ? os::dateToDayNumber(year, r[2], r[3]) : datetime::kInvalidDay;
    // Date and time are judged separately. 23:59:59 gives 86399000 ms, just under the invalid mark
    // of 86400000; a second of 60 makes the time invalid, and _onIpdDate then refuses the whole
    // record.
    const std::uint32_t ms = r[4] < 24 && r[5] < 60 && r[6] < 60
                                 ? static_cast<std::uint32_t>(((r[4] * 60 + r[5]) * 60 + r[6]) * 1000)
                                 : datetime::kInvalidTime;
    return {day, ms};
}

// Only a real date and time is taken; anything else changes nothing, not even the reception time.
void KLUBuIn::_onIpdDate() {
    const datetime::CSDateTime date = ipdDate(_ipdDate.get());
    if (date.day < kFirstValidDay || date.milliseconds >= datetime::kInvalidTime) return;
    {
        os::Lock lock(_lock);
        _values.dateTime = os::time();
        _values.dateValid = true;
        _values.date = date;
    }
    // Called after _lock is released, because the synchroniser is another unit's code. The pointer
    // may be null, and then the date is only stored.
    if (_timeSync) _timeSync->update(date);
}

// The system's positions are in radians, so the raw 1e-8 units are taken as 1e-8 rad: the 32-bit field could not
// reach past 21.5 degrees in 1e-8 degree.
void KLUBuIn::_onAltLong() {
    const Record8 r = _altLong.get();
    // Least significant byte first: 40 42 0F 00 is 1000000, which becomes 0.01 rad. The top byte
    // is widened to unsigned before the shift so that it does not run into the sign bit of an int.
    const auto latitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[0]) | r[1] << 8 | r[2] << 16 |
                                                    static_cast<std::uint32_t>(r[3]) << 24);
    // The top bit of r[7] is the invalid flag, not part of the number, so it is masked off here
    // and tested on its own below.
    const auto longitude = static_cast<std::int32_t>(r[4] | r[5] << 8 | r[6] << 16 | (r[7] & 0x7F) << 24);
    const bool valid = !bit(r[7], 7);
    {
        os::Lock lock(_lock);
        // The time is renewed by an invalid fix too: the time-out watches whether messages arrive,
        // the flag whether the position holds.
        _values.coordinatesTime = os::time();
        _values.latitude = latitude;
        _values.longitude = longitude;
        _values.coordinatesValid = valid;
    }
    sendCoordinates(latitude * 1e-8, longitude * 1e-8, valid);
    // The bytes go on undecoded, invalid flag included. The retransmitter is optional.
    if (CKLUBRetran* retransmitter = CKLUBRetran::instance())
        retransmitter->retransmit({r[0], r[1], r[2], r[3]}, {r[4], r[5], r[6], r[7]});
}

// The value comes most significant byte first. Only SYS_DATA answers a query.
void KLUBuIn::_onData(const std::array<std::uint8_t, 5>& record, std::uint8_t kind) {
    os::Lock lock(_dataLock);
    const std::uint8_t id = record[0];
    const std::uint32_t value =
        static_cast<std::uint32_t>(record[1]) << 24 | record[2] << 16 | record[3] << 8 | record[4];
    // find, unlike the index operator, adds no empty list for an id that nobody subscribed to.
    if (auto it = _subscribers.find(id); it != _subscribers.end()) {
        const KlubDataEvent event{this, id, kind, value};
        for (IKlubDataListener* listener : it->second) listener->onKlubData(event);
    }
    // The answer is stored before the event is set, both under _dataLock, so the woken query reads
    // a complete value.
    if (kind == KlubDataEvent::kSysData && id == _pendingId) {
        _answer = value;
        _answered.set();
    }
}

// Must not be called on the link's receive thread, which would then wait for an answer that it has
// to decode itself. On a time-out value is left untouched.
bool KLUBuIn::querySysData(std::uint8_t dataId, std::uint32_t& value) {
    // Held for the whole exchange, because there is one pending id and one answer slot for all
    // callers.
    os::Lock query(_queryLock);
    {
        os::Lock lock(_dataLock);
        // Id and event are prepared before the query is sent. Otherwise a quick answer could go
        // unmatched, or a late answer to an earlier query could end this wait at once.
        _pendingId = dataId;
        _answered.reset();
    }
    _query.set(dataId);
    // Waits without _dataLock, which _onData needs in order to deliver the answer.
    if (!_answered.waitFor(kQueryTimeout)) return false;
    os::Lock lock(_dataLock);
    value = _answer;
    _answered.reset();
    _pendingId = kNoQuery;
    return true;
}

// A listener is kept once per id, so a repeated subscription does not double its calls. The
// pointer is not owned: the listener must unsubscribe before it is destroyed.
void KLUBuIn::subscribe(std::int32_t dataId, IKlubDataListener* listener) {
    auto& list = _subscribers[dataId];
    if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void KLUBuIn::unsubscribe(std::int32_t dataId, IKlubDataListener* listener) {
    auto& list = _subscribers[dataId];
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

// Bypasses _values and the time-outs, so the record stays readable however old it is.
KLUBuIn::Record8 KLUBuIn::readMcoStateA() {
    return _mcoStateA.get();
}

void KLUBuIn::countNextMessage() {
    os::Lock lock(_lock);
    _statistics.add(kCountOrder[countPosition]);
    // Wraps to the first name after the last.
    countPosition = (countPosition + 1) % std::size(kCountOrder);
}

// Runs once a second, so a value is dropped up to about a second after its limit: a silent
// MCO_STATE_A is noticed between 3 and roughly 4 s after the last message.
void KLUBuIn::code() {
    bool lightLost = false;
    bool coordinatesLost = false;
    {
        os::Lock lock(_lock);
        Values& v = _values;
        if (os::timeSince(v.mcoTime) > kStateTimeout) {
            // Only the light code is replaced. The speeds and the distance keep their last values,
            // and their getters return false from here on.
            v.alsnCode = kNoCode;
            v.mcoValid = false;
            lightLost = true;
        }
        if (os::timeSince(v.dateTime) > kDateTimeout) v.dateValid = false;
        if (os::timeSince(v.ipdTime) > kStateTimeout) {
            v.ipdValid = false;
            v.speedKmh = 0;
        }
        if (os::timeSince(v.coordinatesTime) > kCoordinatesTimeout) {
            // Takes the old flag before clearing it, so the loss is reported once. The light has
            // no such memory and is set again on each pass until a message arrives.
            coordinatesLost = v.coordinatesValid;
            v.coordinatesValid = false;
        }
    }
    // Both notices wait until _lock is released, as they run other units' code.
    if (lightLost) sensors::theAlsnSensor().setLight(klubAlsnLight(kNoCode));
    if (coordinatesLost) sendCoordinates(0.0, 0.0, false);
}

template <class T>
T KLUBuIn::_read(T Values::*field) {
    os::Lock lock(_lock);
    return _values.*field;
}

// Value and flag are copied under one lock and so belong together. The field is written to out
// even when the result is false, so callers must test the result; a null out asks for the flag
// alone.
template <class T>
bool KLUBuIn::_get(T Values::*field, bool Values::*valid, T* out) {
    os::Lock lock(_lock);
    if (out) *out = _values.*field;
    return _values.*valid;
}

sensors::alsn::Light KLUBuIn::getAlsnLight() {
    return klubAlsnLight(_read(&Values::alsnCode));
}

bool KLUBuIn::getAlsnCode(std::int32_t* code) {
    return _get(&Values::alsnCode, &Values::mcoValid, code);
}
bool KLUBuIn::getAllowedSpeed(double* speed) {
    return _get(&Values::allowedSpeed, &Values::mcoValid, speed);
}
bool KLUBuIn::getTargetSpeed(double* speed) {
    return _get(&Values::targetSpeed, &Values::mcoValid, speed);
}
bool KLUBuIn::getTargetDistance(double* distance) {
    return _get(&Values::targetDistance, &Values::mcoValid, distance);
}
bool KLUBuIn::getTargetKind(std::uint8_t* kind) {
    return _get(&Values::targetKind, &Values::mcoValid, kind);
}
bool KLUBuIn::isEpkSec() {
    return _read(&Values::epkSec);
}
bool KLUBuIn::isEpkFst() {
    return _read(&Values::epkFst);
}
bool KLUBuIn::isRb() {
    return _read(&Values::rb);
}
bool KLUBuIn::isRbs() {
    return _read(&Values::rbs);
}
bool KLUBuIn::isEpkOn() {
    return _read(&Values::epkOn);
}
bool KLUBuIn::isPredv() {
    return _read(&Values::predv);
}
bool KLUBuIn::getSpeedKmh(std::uint16_t* kmh) {
    return _get(&Values::speedKmh, &Values::ipdValid, kmh);
}
bool KLUBuIn::getSpeed(double* speed) {
    std::uint16_t kmh = 0;
    const bool valid = getSpeedKmh(&kmh);
    // 100 km/h gives 27.78 m/s. After the time-out the result is 0 and the return value false.
    if (speed) *speed = kmh * kKmh;
    return valid;
}
bool KLUBuIn::isCourse() {
    return _read(&Values::course);
}
bool KLUBuIn::getIpdWarningHigh(std::uint8_t* nibble) {
    return _get(&Values::warningHigh, &Values::ipdValid, nibble);
}
bool KLUBuIn::getIpdWarningLow(std::uint8_t* nibble) {
    return _get(&Values::warningLow, &Values::ipdValid, nibble);
}
// The date is the one last received and is not advanced between messages.
bool KLUBuIn::getDate(datetime::CSDateTime* date) {
    return _get(&Values::date, &Values::dateValid, date);
}
// Reads both numbers under one lock, so they come from the same message; separate calls of
// getLatitude and getLongitude may straddle two messages.
bool KLUBuIn::getCoordinates(std::int32_t* latitude, std::int32_t* longitude) {
    os::Lock lock(_lock);
    if (latitude) *latitude = _values.latitude;
    if (longitude) *longitude = _values.longitude;
    return _values.coordinatesValid;
}
std::int32_t KLUBuIn::getLatitude() {
    return _read(&Values::latitude);
}
std::int32_t KLUBuIn::getLongitude() {
    return _read(&Values::longitude);
}
bool KLUBuIn::isCoordinatesInvalid() {
    return !_read(&Values::coordinatesValid);
}

}  // namespace driver
