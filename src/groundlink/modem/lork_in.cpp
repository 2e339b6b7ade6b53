/*
 * Sorts the modem's received PDOs by object index into frame queues, event-server records and
 * locked fields, and answers the system's questions about the modem from those fields. A message
 * enters through `onPdo`, which also stamps the time that `isOnline` measures against; the loop's
 * `code` then works on what the receive thread has queued. `init` has to run before messages can
 * arrive, because it subscribes this object to the PDOs. Where two locks are needed,
 * `InDevice::_lock` is taken before `_inputLock`, and calls to the event server, the GPS manager
 * and the screen are made after the fields' locks are released.
 */
#include "groundlink/modem/lork_in.h"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>

#include "canopen/node/icanopen.h"
#include "drivers/layer/stop_task.h"
#include "facades/controller.h"
#include "facades/ui.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/modem/receivers.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/positioning/gps_data.h"
#include "sensors/positioning/gps_manager.h"
#include "storage/current/route_db.h"

namespace groundlink {
namespace {

constexpr std::uint32_t kStackSize = 81920;  // bytes
// The top bit of the longitude word is no part of the angle: when set, it marks the whole position
// as invalid. The angle is in the lower 31 bits.
constexpr std::uint32_t kPositionInvalid = 0x80000000u;
constexpr std::uint8_t kSearching = 6;  // a data state: the server searches
// The raw position is 1e-8 rad; the GPS manager keeps only values strictly inside these.
constexpr double kRawToRadians = 1e-8;
// In raw units just under a quarter turn: 157079632 * 1e-8 = 1.57079632 rad. The longitude limit
// below is a half turn in the same way.
constexpr std::int64_t kLatitudeLimit = 157079632;
constexpr std::int64_t kLongitudeLimit = 314159265;
// The oldest modem software that the system works with: 5.8.
constexpr std::uint8_t kMinMajor = 5;
constexpr std::uint8_t kMinMinor = 8;

logs::CLogStream& eos() {
    return logs::get(logs::Eos);
}

// Makes an owned string of a converted literal, so that the texts below can be joined with `+`.
std::string cp(std::string_view text) {
    return std::string(text);
}

/// The driver list of the driver-data test: table number 1234 and a name of 26 characters, five records.
std::array<Payload, 5> driverTestRecords() {
    // The name must be in the one-byte code page: its size is used as the character count, and the
    // records are cut byte by byte.
    const std::string name = cp("Тестовый Машинист Иванович"_cp);
    constexpr std::uint32_t kTable = 1234;
    std::array<Payload, 5> records{};
    // Record 0 holds its number, the length 4 + 26 = 30, the table number low byte first (1234 =
    // 0x04D2 gives 0xD2, 0x04, 0x00) and, in bytes 5 to 7, the first three characters.
    records[0] = {0, static_cast<std::uint8_t>(4 + name.size()), static_cast<std::uint8_t>(kTable & 0xFF),
                  static_cast<std::uint8_t>(kTable >> 8 & 0xFF), static_cast<std::uint8_t>(kTable >> 16 & 0xFF)};
    for (std::size_t i = 0; i < 3; ++i) records[0][5 + i] = static_cast<std::uint8_t>(name[i]);
    for (std::size_t r = 1; r < records.size(); ++r) {
        records[r][0] = static_cast<std::uint8_t>(r);
        for (std::size_t i = 0; i < 7; ++i) {
            // Records 1 to 4 carry seven characters each after the three of record 0: record 1
            // starts at character 3, record 4 at 24. Of the last one only characters 24 and 25
            // exist, so its other bytes stay as initialised.
            const std::size_t at = 3 + (r - 1) * 7 + i;
            if (at < name.size()) records[r][1 + i] = static_cast<std::uint8_t>(name[at]);
        }
    }
    return records;
}

}  // namespace

LorkIn::LorkIn(canopen::ICanopen& driver, int priority)
    : LoopProcess(priority, "Lork Input", kStackSize), _driver(driver) {
    // Constructed in the order of the modem's receive table.
    static constexpr std::array<std::uint32_t, 14> kConstruction = {
        kDispShedA,         kDispShedDepA,    kSvltrLocation,   kSvltrTravel, kDispSchedCommStatesA,
        kAsoupDriver,       kAsoupTrainInfo1, kAsoupTrainInfo2, kSvltrTime,   kSvltrLoc,
        kAsoupTrainCoaches, kAheadBusy,       kSvltrSoftware,   kLimits};
    // The outer loop fixes the order of the objects, while the table supplies the name for each
    // index. An index that the table lacks gets no object, and `_read` then finds nothing for it.
    for (const std::uint32_t index : kConstruction)
        for (const ModemPdo& pdo : kModemRpdos)
            if (pdo.index == index)
                _rpdos.push_back(std::make_unique<ModemRpdo>(index, canopen::kWholePdo, pdo.name, &driver));
}

LorkIn::~LorkIn() {
    // The loop ends first, then the subscriptions, and the PDO objects go last: both the loop's
    // work and `onPdo` may still look into `_rpdos`.
    stopInput();
    for (auto& rpdo : _rpdos) rpdo->listeners().remove(this);
    // The objects unregister themselves, in the reverse order of their construction.
    while (!_rpdos.empty()) _rpdos.pop_back();
}

void LorkIn::init() {
    // Here the table's order counts, not the order of construction.
    for (const ModemPdo& pdo : kModemRpdos)
        for (auto& rpdo : _rpdos)
            if (rpdo->address().index == pdo.index) {
                rpdo->init();
                rpdo->listeners().addUnique(this);
            }
}

void LorkIn::start() {
    LoopProcess::start();
    receivers::subscribeLoader();
}

void LorkIn::stopInput() {
    driver::stopProcess(*this);
}

// Gives the current content of the PDO object, so two calls may return different messages. Without
// an object for the index the result is a value-initialised payload.
Payload LorkIn::_read(std::uint32_t index) {
    for (auto& rpdo : _rpdos)
        if (rpdo->address().index == index) return rpdo->get();
    return {};
}

void LorkIn::onPdo(const canopen::CanObjAddr* address) {
    if (address == nullptr) return;
    const std::uint32_t index = address->index;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", index);
    eos() << logs::All << "LorkIn::onEvent " << hex << std::endl;
    CSimEventServer* server = CSimEventServer::instance();
    switch (index) {
        case kDispShedA:
            putArrivalFrame(_read(index));
            break;
        case kDispShedDepA:
            putDepartureFrame(_read(index));
            break;
        case kSvltrLocation:
            _onPosition(_read(index));
            break;
        case kSvltrTravel: {
            const Payload bytes = _read(index);
            os::Lock guard(_inputLock);
            // The speed has nine bits: byte 0 and the lowest bit of byte 1. Bytes 0x2C and 0x01
            // give 44 + 256 = 300; the other bits of byte 1 are masked off.
            _speed = bytes[0] + 256u * (bytes[1] & 1u);
            break;
        }
        case kAheadBusy:
            putAheadBusy(_read(index));
            break;
        case kDispSchedCommStatesA:
            putScheduleStates(_read(index));
            break;
        case kAsoupDriver:
            // The event call carries only the event's identifier, so the record has to be in the
            // server before listeners are told.
            server->setDriverRecord(SimListRecord::fromPayload(_read(index)));
            server->_informListeners(evAsoupDriver);
            break;
        case kAsoupTrainInfo1:
            putTrainInfo1(_read(index));
            break;
        case kAsoupTrainInfo2:
            putTrainInfo2(_read(index));
            break;
        case kAsoupTrainCoaches:
            putTrainCoach(_read(index));
            break;
        case kLimits:
            server->setLimitsRecord(SimListRecord::fromPayload(_read(index)));
            server->_informListeners(evLimits);
            break;
        case kSvltrTime:
            _onClock(_read(index));
            break;
        case kSvltrSoftware:
            _onSoftware(_read(index));
            break;
        case kSvltrLoc:
            server->setSvltrLoc(_read(index));
            server->_informListeners(evSvltrLoc);
            break;
        default:
            return;  // not a modem message: the modem is not heard by it
    }
    // Reached only by the indexes handled above, and after their work is done. This is the sole
    // place that keeps the modem online.
    _lastMessage.store(os::time());
}

void LorkIn::_onPosition(const Payload& b) {
    // Low byte first. The top byte is widened to unsigned before the shift, since as a promoted
    // int it could run into the sign bit; the final cast restores the sign of the latitude.
    const auto latitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | b[1] << 8 | b[2] << 16 |
                                                    static_cast<std::uint32_t>(b[3]) << 24);
    const std::uint32_t word =
        static_cast<std::uint32_t>(b[4]) | b[5] << 8 | b[6] << 16 | static_cast<std::uint32_t>(b[7]) << 24;
    const std::int64_t longitude = word & ~kPositionInvalid;
    {
        // Both halves change under one lock, so a reader never pairs a new latitude with an old
        // longitude. They are stored even when the position is marked invalid; the readers test
        // the mark.
        os::Lock guard(_gpsLock);
        _latitude = latitude;
        _longitudeWord = word;
        eos() << logs::Trace << "Shirota:" << latitude << "  Dolgota:" << longitude << std::endl;
    }
    // The GPS manager takes the position in radians, each value only within its range.
    sensors::GPSData fix;
    fix.setSource(sensors::GPSData::Modem);
    const bool latitudeInRange = latitude > -kLatitudeLimit && latitude < kLatitudeLimit;
    const bool longitudeInRange = longitude > -kLongitudeLimit && longitude < kLongitudeLimit;
    // A raw latitude of 97000000 becomes 0.97 rad. A value outside its range is not handed over at
    // all, and the fix is then marked invalid too.
    if (latitudeInRange) fix.setLatitude(latitude * kRawToRadians);
    if (longitudeInRange) fix.setLongitude(static_cast<double>(longitude) * kRawToRadians);
    fix.setValid((word & kPositionInvalid) == 0 && latitudeInRange && longitudeInRange);
    sensors::GPSManager::putData(fix);
}

void LorkIn::_onClock(const Payload& b) {
    // The year comes low byte first in bytes 0 and 1, then month, day, hours, minutes and seconds.
    // Time bytes 7, 5 and 0 appear as "07:05:00".
    const int year = b[0] | b[1] << 8;
    const std::string note = fmt::format("{:02d}/{:02d}/{}  {:02d}:{:02d}:{:02d}", b[3], b[2], year, b[4], b[5], b[6]);
    os::Lock guard(InDevice::_lock);
    _noteText = note;
}

void LorkIn::_onSoftware(const Payload& b) {
    os::Lock guard(_inputLock);
    _version = {b[0], b[1], b[2], b[3]};
}

std::string LorkIn::_versionText() const {
    // Four zero bytes stand for "no version received". Like `_isOldVersion`, this reads `_version`
    // without locking, so the caller must hold `_inputLock`.
    if (_version == std::array<std::uint8_t, 4>{}) return {};
    return std::to_string(_version[0]) + "." + std::to_string(_version[1]) + "." + std::to_string(_version[2]) + "." +
           std::to_string(_version[3]);
}

bool LorkIn::_isOldVersion() const {
    if (_version == std::array<std::uint8_t, 4>{}) return false;  // no version received yet
    // The minor number counts only when the major one equals 5: 4.9 and 5.7 are old, 5.8 and 6.0
    // are not.
    return _version[0] < kMinMajor || (_version[0] == kMinMajor && _version[1] < kMinMinor);
}

bool LorkIn::isOnline() const {
    return os::timeSince(_lastMessage.load()) < kOnlineWindow;
}

bool LorkIn::getGpsPosition(GpsPosition* position) {
    os::Lock guard(_gpsLock);
    const bool valid = (_longitudeWord & kPositionInvalid) == 0;
    // A caller may pass null to ask for the validity alone.
    if (position == nullptr) return valid;
    position->latitude = _latitude;
    position->longitude = _longitudeWord & ~kPositionInvalid;
    // A position of exactly zero in both values counts as none, whatever the mark says. The output
    // has been written by then, so callers must go by the result.
    if (position->latitude == 0.0 && position->longitude == 0.0) return false;
    return valid;
}

void LorkIn::getGpsRaw(double&, double&) {
    os::Lock guard(_gpsLock);
}

void LorkIn::getGpsSpeed(double& speed) {
    os::Lock guard(_inputLock);
    speed = _speed;
}

std::uint32_t LorkIn::aheadBusyDistance() {
    os::Lock guard(_inputLock);
    const Payload b = _read(kAheadBusy);
    // A 24-bit value, low byte first: bytes 0x10, 0x27, 0x00 give 16 + 39 * 256 = 10000 m.
    return b[2] + 256u * b[3] + 65536u * b[4];
}

std::uint16_t LorkIn::aheadBusyWord() {
    os::Lock guard(_inputLock);
    const Payload b = _read(kAheadBusy);
    return static_cast<std::uint16_t>(b[5] | b[6] << 8);
}

std::uint8_t LorkIn::aheadBusyByte() {
    os::Lock guard(_inputLock);
    return _read(kAheadBusy)[7];
}

bool LorkIn::hasModemState(std::uint8_t mask) {
    os::Lock guard(InDevice::_lock);
    const std::array<std::uint8_t, 4> states = {_states[kDriverState], _states[kTrainState], _states[kLimitsState],
                                                _states[kScheduleStatus]};
    // The first matching bit decides and the rest of the mask is ignored: 0x30 asks about the
    // driver data only, not about driver and train.
    if (mask & kRequestDriver) return states[0] == kSearching;
    if (mask & kRequestTrain) return states[1] == kSearching;
    if (mask & kRequestLimits) return states[2] == kSearching;
    if (mask & kRequestSchedule) return states[3] == kSearching;
    if (mask & kRequestTest)
        return std::any_of(states.begin(), states.end(), [](std::uint8_t s) { return s == kSearching; });
    return true;
}

std::string LorkIn::versionText() {
    os::Lock guard(_inputLock);
    return _versionText();
}

bool LorkIn::isOldVersion() {
    os::Lock guard(_inputLock);
    return _isOldVersion();
}

std::string LorkIn::versionWarningText() {
    os::Lock guard(_inputLock);
    // The lock is held from the text to the test, so both speak of the same version.
    const std::string version = _versionText();
    if (version.empty() || !_isOldVersion()) return {};
    return cp("Версия ПО ЛОРК: "_cp) + version + "\n" + cp("  Внимание !!! "_cp) + "\n" + cp("Обновите ПО ЛОРК"_cp) +
           "\n" + cp("номер версии должен"_cp) + "\n" + cp("быть >= 5.8"_cp) + "\n";
}

bool LorkIn::modemStatusCode(std::uint8_t& code) {
    // The input side's lock first: its state bytes are written under it.
    os::Lock inGuard(InDevice::_lock);
    os::Lock guard(_inputLock);
    // The first fault that applies wins, so the order below is the priority. With a recent message
    // and no old version, state 0x02 gives 4, 0x06 gives 3, 0x0E gives 14 and 0x07 gives 0.
    const std::uint8_t state = _states[kModemState];
    if (!isOnline())
        code = 1;
    else if (_isOldVersion())
        code = 8;
    else if (!(state & kBaseStationLink))
        code = 2;
    else if (state & kMemoryCardFault)
        code = 15;
    else if (!(state & kSimCard))
        code = 4;
    else if (state & kNotRegistered)
        code = 14;
    else if (!(state & kServerLink)) {
        code = 3;
        // Only the first call that finds this fault notes the time; later calls keep it, so the
        // record shows the start of the loss as seen here.
        if (!_linkLost) {
            _linkLossTime = datetime::fromSystemTime(os::getLocalTime());
            _linkLost = true;
        }
    } else
        code = 0;
    // Depends on the server bit alone, not on the code: the next loss gets a new time even if
    // another fault is being reported now.
    if (state & kServerLink) _linkLost = false;
    return code == 0;
}

std::uint8_t LorkIn::gsmQuality() {
    os::Lock guard(InDevice::_lock);
    return _states[kGsmQuality];
}

void LorkIn::runDriverTest() {
    static const std::array<Payload, 5> records = driverTestRecords();
    Payload record;
    {
        os::Lock guard(InDevice::_lock);
        // 0 means that no test is running. Values 1 to 5 name the next record: 1 sends record 0
        // and moves on to 2, while 5 sends record 4 and returns to 0.
        if (_driverTest < 1 || _driverTest > records.size()) return;
        record = records[_driverTest - 1u];
        _driverTest = _driverTest == records.size() ? 0 : static_cast<std::uint8_t>(_driverTest + 1);
    }
    CSimEventServer::instance()->setDriverRecord(SimListRecord::fromPayload(record));
    CSimEventServer::instance()->_informListeners(evAsoupDriver);
}

void LorkIn::code() {
    eos() << logs::All << "LorkIn process iteration start..." << std::endl;
    _versionWarning();
    process();
    processDeparture();
    _deferredLoad();
    if (receivers::hasDataReceiver()) receivers::dataPeriodicCheck();
    eos() << logs::All << "LorkIn process iteration OK" << std::endl;
}

// Looked at once, at the first step with a route: a version received later brings no popup.
void LorkIn::_versionWarning() {
    {
        os::Lock guard(InDevice::_lock);
        if (_versionWarningShown || !storage::isConstructed()) return;
        _versionWarningShown = true;
    }
    // The popup is raised after the lock is released, so it does not hold up threads that need the
    // state bytes.
    if (isOldVersion()) ui::message("Внимание"_cp, "Обновите ПО модема версией не ниже 5.8"_cp, 6, 1, 1, 0);
}

void LorkIn::_deferredLoad() {
    {
        os::Lock guard(InDevice::_lock);
        if (!_requestMark || os::timeSince(_requestMarkTime) <= kDeferredLoadDelay) return;
        // The mark is cleared before the mode is checked: a request that falls due in automatic or
        // shunting mode is dropped, not kept for later.
        _requestMark = false;
    }
    if (!controller::isAuto() && !controller::isShuntingMode() && controller::isScheduleAutoLoad())
        CSimEventServer::instance()->_informListeners(evScheduleAutoUpdate);
}

// The modem's GPS values as the sensors reach them.
double gpsSpeed() {
    InDevice* in = driver::LorkIODevice::in();
    double speed = 0.0;
    // Without a modem the speed reads 0, the same as for a standing train.
    if (in) in->getGpsSpeed(speed);
    return speed;
}

ModemLinkState modemLinkState() {
    InDevice* in = driver::LorkIODevice::in();
    if (!in) return {};
    // Each value is fetched by its own call, so the four need not belong to the same moment.
    return {in->isOnline(), in->gsmQuality(), in->isModemStateBit0(), in->modemState()};
}

}  // namespace groundlink
