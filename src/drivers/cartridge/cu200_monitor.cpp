#include "drivers/cartridge/cu200_monitor.h"

#include <limits>

#include "drivers/cartridge/sdo_access.h"
#include "drivers/layer/stop_task.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace driver {
namespace {

constexpr double kNever = -std::numeric_limits<double>::infinity();
constexpr std::uint32_t kUnixEpochDay = 2440588;
constexpr std::int32_t kMsPerSecond = 1000;

int fromBcd(std::uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}
std::uint8_t toBcd(int value) {
    return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

}  // namespace

cuTovu200::cuTovu200(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link),
      DiscrProcess(-2, "cu200Mon", kPeriod, 8192),
      _link(link),
      _cartridge1(kCartridge1, canopen::kWholePdo, "cartige1", &link),
      _cartridge2(kCartridge2, canopen::kWholePdo, "cartige2", &link),
      _time1(kTime1, canopen::kWholePdo, "time1", &link),
      _time2(kTime2, canopen::kWholePdo, "time2", &link),
      _setTime(kSetTime, canopen::kWholePdo, "settime1", &link) {
    _units[0] = {false, kNever, 1};
    _units[1] = {false, kNever, 2};
}

cuTovu200::~cuTovu200() {
    stop();
    for (canopen::CUserRpdoBase* pdo :
         std::initializer_list<canopen::CUserRpdoBase*>{&_cartridge1, &_cartridge2, &_time1, &_time2})
        pdo->listeners().remove(this);
}

void cuTovu200::init() {
    _cartridge1.init();
    _cartridge2.init();
    _time1.init();
    _time2.init();
    _setTime.init();
    _cartridge1.listeners().addUnique(this);
    _cartridge2.listeners().addUnique(this);
    _time1.listeners().addUnique(this);
    _time2.listeners().addUnique(this);
}

void cuTovu200::run() {
    start();
}

void cuTovu200::stop() {
    stopProcess(*this);
}

bool cuTovu200::reportsCartridge(std::uint8_t state) {
    return (state & 0x03) == 0x01 || (state & 0x08) != 0;
}

void cuTovu200::_tell(int position) {
    _positionListeners.notify([position](ISectionListener& listener) { listener.setSection(position); });
}

// A unit that reports no cartridge (or falls silent) announces "none" only while the other section has none either.
void cuTovu200::_report(Unit& unit, Unit& other, std::uint8_t state) {
    unit.seen = os::time();
    if (!reportsCartridge(state)) {
        if (!other.present && unit.present) _tell(kNoCartridge);
        unit.present = false;
    } else if (!unit.present) {
        _tell(unit.position);
        unit.present = true;
    }
}

void cuTovu200::onPdo(const canopen::CanObjAddr* address) {
    if (address == nullptr) return;
    switch (address->index) {
        case kCartridge1: {
            const std::uint8_t state = _cartridge1.get();
            os::Lock lock(_lock);
            _report(_units[0], _units[1], state);
            break;
        }
        case kCartridge2: {
            const std::uint8_t state = _cartridge2.get();
            os::Lock lock(_lock);
            _report(_units[1], _units[0], state);
            break;
        }
        case kTime1:
            _timeValid1.store(true);
            break;
        case kTime2:
            _timeValid2.store(true);
            break;
        default:
            break;
    }
}

void cuTovu200::code() {
    os::Lock lock(_lock);
    for (int i = 0; i < 2; ++i) {
        Unit& unit = _units[i];
        if (os::timeSince(unit.seen) > kPresenceTimeout) {
            if (!_units[1 - i].present && unit.present) _tell(kNoCartridge);
            unit.present = false;
        }
    }
}

datetime::CSDateTime cuTovu200::decodeClock(const Clock& clock) {
    const int seconds = fromBcd(clock[0]);
    const int minutes = fromBcd(clock[1]);
    const int hours = fromBcd(clock[2]);
    const std::uint32_t ms = hours < 24 && minutes < 60 && seconds < 60
                                 ? static_cast<std::uint32_t>(((hours * 60 + minutes) * 60 + seconds) * kMsPerSecond)
                                 : datetime::kMsPerDay;
    datetime::CSDateTime result(datetime::kInvalidDay, ms);
    result.setDate(2000 + fromBcd(clock[5]), fromBcd(clock[4]), fromBcd(clock[3]));
    return result;
}

cuTovu200::SetClock cuTovu200::encodeClock(std::uint32_t dayNumber, std::uint32_t ms) {
    int year = 0;
    int month = 0;
    int day = 0;
    os::dayNumberToDate(dayNumber, year, month, day);
    const auto seconds = static_cast<int>(ms / 1000 % 60);
    const auto minutes = static_cast<int>(ms % 3600000 / 60000);
    const auto hours = static_cast<int>(ms / 3600000);
    return {toBcd(seconds), toBcd(minutes), toBcd(hours), toBcd(day), toBcd(month), toBcd(year % 100), 0, 0};
}

datetime::CSDateTime cuTovu200::getCartridgeTime() {
    if (!_timeValid1.load()) return {kUnixEpochDay, 0};
    return decodeClock(_time1.get());
}

void cuTovu200::setCartridgeTime(std::uint32_t dayNumber, std::uint32_t ms) {
    _setTime.set(encodeClock(dayNumber, ms));
}

std::uint32_t cuTovu200::readLocoNumber() {
    std::uint8_t bytes[4] = {};
    sdoUpload(_link, kNode, 0x2906, 2, bytes, sizeof bytes, canopen::sdo_transfer::kAutoNormal,
              std::string("нет доступа к БР"_cp), 0.0);
    return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | std::uint32_t{bytes[3]} << 24;
}

// The raw state bytes, not the presence flags, name the section here.
std::string cuTovu200::_sectionText() {
    if (_cartridge1.get() != 0) return std::string("(section1)");
    if (_cartridge2.get() != 0) return std::string("(section2)");
    return std::string("(none)");
}

std::string cuTovu200::getStatus(const std::string& key) {
    const bool initialised = _cartridge1.isInitialised() && _cartridge2.isInitialised();
    if (key == "section") {
        if (initialised && _cartridge1.get() != 0) return std::string("с1"_cp);
        if (initialised && _cartridge2.get() != 0) return std::string("с2"_cp);
        return std::string("с?"_cp);
    }
    return "================\ncartrige: " + (initialised ? _sectionText() : std::string("(none)")) +
           "\nsection: " + std::to_string(SectionState::instance().getSection()) + "\n";
}

// The identity reader.

namespace {
os::CMutex& readerLock() {
    static os::CMutex lock("CCu200DataReader::instance");
    return lock;
}
CCu200DataReader*& readerInstance() {
    static CCu200DataReader* reader = nullptr;
    return reader;
}
}  // namespace

CCu200DataReader::CCu200DataReader(canopen::ICanopen& link)
    : DiscrProcess(0, "driver::CCu200DataReader", kPeriod, 8192),
      _link(link),
      _section{1, 1, 1.0, kernel::setSectNumber, os::CMutex("Cu200 section")},
      _number{2, 4, 10.0, kernel::setLocoNumber, os::CMutex("Cu200 number")},
      _type{3, 2, 10.0, kernel::setLocoType, os::CMutex("Cu200 type")} {}

CCu200DataReader::~CCu200DataReader() {
    stop();
}

void CCu200DataReader::stop() {
    if (instance() == this) setInstance(nullptr);
    stopProcess(*this);
}

void CCu200DataReader::setInstance(CCu200DataReader* reader) {
    os::Lock lock(readerLock());
    readerInstance() = reader;
}

CCu200DataReader* CCu200DataReader::instance() {
    os::Lock lock(readerLock());
    return readerInstance();
}

std::uint32_t CCu200DataReader::_get(Item& item) {
    os::Lock lock(item.lock);
    return item.value;
}

std::uint8_t CCu200DataReader::getSectNumber() {
    return static_cast<std::uint8_t>(_get(_section));
}
std::uint16_t CCu200DataReader::getLocoType() {
    return static_cast<std::uint16_t>(_get(_type));
}
std::uint32_t CCu200DataReader::getLocoNumber() {
    return _get(_number);
}

void CCu200DataReader::_read(Item& item, bool logFailure) {
    std::uint32_t stored;
    double readTime;
    {
        os::Lock lock(item.lock);
        stored = item.value;
        readTime = item.readTime;
    }
    if (stored != 0 && os::timeSince(readTime) <= kRefresh) return;
    std::uint8_t bytes[4] = {};
    std::int32_t received = 0;
    const std::int32_t result = _link.sdoUploadRetry(kNode, kIdentity, item.subIndex, bytes, item.size, &received,
                                                     canopen::sdo_transfer::kExpedited, item.timeout,
                                                     std::numeric_limits<double>::infinity(), 3);
    if (result != 0) {
        if (logFailure) logs::get(logs::Drv) << logs::Debug << "BR SDO error: " << result << std::endl;
        return;
    }
    std::uint32_t value = 0;
    for (std::int32_t i = item.size - 1; i >= 0; --i) value = value << 8 | bytes[i];
    bool changed;
    {
        os::Lock lock(item.lock);
        changed = value != item.value;
        item.value = value;
        item.readTime = os::time();
    }
    if (changed) item.apply(static_cast<int>(value));
}

void CCu200DataReader::code() {
    _read(_section, true);
    _read(_number, false);
    _read(_type, false);
}

}  // namespace driver
