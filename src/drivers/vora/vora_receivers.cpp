/*
 * Turns the control system's PDOs into sensor values, flags and a few stored words. Starting a
 * receiver initialises its PDOs and registers it as their listener; a reception then runs onPdo,
 * which finds the table position k of the index and passes the record to the derived receive.
 * Forces stay in their object, while signals, currents and voltages go straight on to the sensors
 * and leave only a reception time behind. The screen receiver follows the same path with two PDOs
 * of its own. Publishing is separate from reception: it only sets the pointer that instance()
 * returns.
 */
#include "drivers/vora/vora_receivers.h"

#include <atomic>

#include "drivers/cu600/cu600_unit.h"
#include "drivers/layer/sensor_bridge.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"

namespace driver {
namespace {

// Set by publish and cleared by stop. They are atomic because other threads load them, but they
// own nothing: a caller must not use a loaded pointer after the object's destruction.
std::atomic<VORAForces*> theForces{nullptr};
std::atomic<VORADiscreteSignals*> theSignals{nullptr};
std::atomic<VORAEngsCurrents*> theCurrents{nullptr};
std::atomic<VORAEngsVoltages*> theVoltages{nullptr};
std::atomic<CVORAScreen*> theScreen{nullptr};

// Clears the slot only if it still holds this object, so stopping an old object leaves a newer one
// published. `self` is a by-value copy because a failed exchange overwrites it.
template <class T>
void withdraw(std::atomic<T*>& instance, T* self) {
    instance.compare_exchange_strong(self, nullptr);
}

// Low byte first: the bytes 0x34, 0x12 give 0x1234.
std::uint16_t word16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
std::uint32_t word32(const std::uint8_t* b) {
    // The top byte is cast to unsigned before the shift, so that a value of 0x80 or more doesn't
    // move into the sign bit of an int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

/// The four unsigned 16-bit values of a record, unscaled.
void fourValues(const VoraReceiver::Record& record, double (&values)[4]) {
    for (int i = 0; i < 4; ++i) values[i] = word16(record.data() + 2 * i);
}

// Gives the names consecutive indices: with first = 0x14EA, four names get 0x14EA to 0x14ED. The
// order of the names is therefore part of the protocol, and receive derives the motor numbers from
// the position.
std::vector<VoraReceiver::Pdo> numbered(std::uint32_t first, std::initializer_list<const char*> names) {
    std::vector<VoraReceiver::Pdo> pdos;
    for (const char* name : names) pdos.push_back({first++, name});
    return pdos;
}

/// The discrete signals: byte, bit and the flag it sets. Byte 0 bit 6 goes by bit 4 (below).
struct Signal {
    int byte, bit;
    void (*post)(bool);
};
// A row with a null setter is the shared bit that receive routes itself; a second such row would
// be routed to the same two flags.
constexpr Signal kSignals[] = {
    {0, 0, setMK},          {0, 1, setDM},           {0, 3, setEquipmentFailure},
    {0, 4, setEngineStart}, {0, 5, setShortCircuit}, {0, 6, nullptr},
    {0, 7, setSandU11},     {1, 0, setDBSignal},     {1, 1, setKV17},
    {1, 2, setRecupScheme}, {1, 5, setKV21_23},      {1, 6, setSautTractionBan},
    {1, 7, setFire},        {2, 0, setRelayKV4},     {2, 1, setBatteryDischarge},
    {2, 2, setSandAuto},    {2, 3, setRelayKV15},    {2, 7, setVoltageRelay},
    {3, 0, setVUV},         {3, 1, setFan1Off},      {3, 2, setFan2Off},
    {3, 3, setFan3Off},     {3, 4, setVIP},          {3, 5, setM15Off},
    {3, 6, setRZKV1},       {3, 7, setNoGVPressure},
};

}  // namespace

// --- the common part ---

VoraReceiver::VoraReceiver(canopen::ICanopen& link, const char* moduleName, const char* lockName, std::vector<Pdo> pdos)
    : ModuleDescriptorBase(&link), _lock(lockName), _lastRxTime(os::time()), _moduleName(moduleName) {
    // _pdos and _indices are filled in step, so position k means the same PDO in both. The
    // unique_ptr keeps each PDO at a fixed address while the vector grows.
    for (const Pdo& pdo : pdos) {
        _pdos.push_back(std::make_unique<canopen::CUserRpdo<Record>>(pdo.index, canopen::kWholePdo, pdo.name, &link));
        _indices.push_back(pdo.index);
    }
}

// Ends the notifications only. The published pointer is cleared by the derived class's stop, which
// has to run before destruction.
VoraReceiver::~VoraReceiver() {
    for (auto& pdo : _pdos) pdo->listeners().remove(this);
}

void VoraReceiver::start() {
    for (auto& pdo : _pdos) {
        pdo->init();
        pdo->listeners().addUnique(this);
    }
}

void VoraReceiver::onPdo(const canopen::CanObjAddr* address) {
    if (address == nullptr) return;
    // The index is compared with the whole table; an address that isn't in it is ignored.
    for (std::size_t k = 0; k < _indices.size(); ++k)
        if (_indices[k] == address->index) receive(k, _pdos[k]->get());
}

void VoraReceiver::_stamp() {
    os::Lock lock(_lock);
    _lastRxTime = os::time();
}

bool VoraReceiver::_freshUnlessEmulated() {
    if (sensors::misc::isEmulation()) return true;
    os::Lock lock(_lock);
    // The limit is inclusive: after a stamp at 10.0 s the data is fresh at 13.0 s and stale at
    // 13.1 s. As the constructor also sets the time, a new receiver counts as fresh for its first
    // 3 s.
    return os::timeSince(_lastRxTime) <= kFreshLimit;
}

// --- forces ---

VORAForces::VORAForces(canopen::ICanopen& link)
    : VoraReceiver(link, "VORAForses", "VORAForces::accessSync", {{0x14F5, "voraForces"}}) {}
void VORAForces::publish() {
    theForces.store(this);
}
void VORAForces::stop() {
    withdraw(theForces, this);
}
VORAForces* VORAForces::instance() {
    return theForces.load();
}

// Both forces and the time change under one lock. The getters lock separately, though, so a
// traction and a brake value read one after the other may come from different records.
void VORAForces::receive(std::size_t, const Record& record) {
    const double now = os::time();
    os::Lock lock(_lock);
    _lastRxTime = now;
    _traction = word32(record.data());
    _brake = word32(record.data() + 4);
}
std::uint32_t VORAForces::getTractionForce() {
    if (TrainEmu::isActive()) return 0;
    os::Lock lock(_lock);
    return _traction;
}
std::uint32_t VORAForces::getBrakeForce() {
    if (TrainEmu::isActive()) return 0;
    os::Lock lock(_lock);
    return _brake;
}
// Goes by the train emulation, unlike the other receivers, which go by the emulation of the
// discrete-input sensor.
bool VORAForces::isDataFresh() {
    if (TrainEmu::isActive()) return true;
    os::Lock lock(_lock);
    return os::timeSince(_lastRxTime) <= kFreshLimit;
}

// --- discrete signals ---

VORADiscreteSignals::VORADiscreteSignals(canopen::ICanopen& link)
    : VoraReceiver(link, "VORADiscreteSignals", "VORADiscreteSignals::accessSync", {{0x14FA, "voraDiscreteSignals"}}) {}
void VORADiscreteSignals::publish() {
    theSignals.store(this);
}
void VORADiscreteSignals::stop() {
    withdraw(theSignals, this);
}
VORADiscreteSignals* VORADiscreteSignals::instance() {
    return theSignals.load();
}

// Every record posts the whole table, changed or not. For the shared bit, byte 0 = 0x50 (bits 4
// and 6) calls setDPState(true), while 0x40 calls setPCHF(true).
void VORADiscreteSignals::receive(std::size_t, const Record& record) {
    for (const Signal& signal : kSignals) {
        const bool on = ((record[signal.byte] >> signal.bit) & 1) != 0;
        if (signal.post != nullptr) {
            signal.post(on);
        } else if ((record[0] >> 4) & 1) {
            // One bit, two flags: with engine start set it is the ДП state, else the ПЧФ; the other keeps its value.
            setDPState(on);
        } else {
            setPCHF(on);
        }
    }
    // Stamped after the posts, so a fresh time means that the flags of that record have been
    // handed over.
    _stamp();
}

// --- motor currents and voltages ---

VORAEngsCurrents::VORAEngsCurrents(canopen::ICanopen& link)
    : VoraReceiver(link, "VORAEngsCurrents", "VORAEngsCurrents::mxRcv",
                   numbered(0x14E0, {"voraEngsCurrents_1_2", "voraEngsCurrents_3_4", "voraEngsCurrents_5_6",
                                     "voraEngsCurrents_7_8", "voraEngsCurrents_9_10", "voraEngsCurrents_11_12",
                                     "voraEngsCurrents_13_14", "voraEngsCurrents_15_16"})) {}
void VORAEngsCurrents::publish() {
    theCurrents.store(this);
}
void VORAEngsCurrents::stop() {
    withdraw(theCurrents, this);
}
VORAEngsCurrents* VORAEngsCurrents::instance() {
    return theCurrents.load();
}

void VORAEngsCurrents::receive(std::size_t k, const Record& record) {
    double values[4];
    fourValues(record, values);
    // Each PDO covers two motors, so the second argument is the 0-based number of its first motor:
    // k = 3, motors 7-8, gives 6.
    sensors::theCurrentSensor().setFromDriver(values, static_cast<unsigned char>(2 * k));
    if (k == 0) _stamp();
}

VORAEngsVoltages::VORAEngsVoltages(canopen::ICanopen& link)
    : VoraReceiver(link, "VORAEngsCurrents", "VORAEngsCurrents::mxRcv",
                   numbered(0x14EA, {"voraEngsVoltages_1_2_3_4", "voraEngsVoltages_5_6_7_8",
                                     "voraEngsVoltages_9_10_11_12", "voraEngsVoltages_13_14_15_16"})) {}
void VORAEngsVoltages::publish() {
    theVoltages.store(this);
}
void VORAEngsVoltages::stop() {
    withdraw(theVoltages, this);
}
VORAEngsVoltages* VORAEngsVoltages::instance() {
    return theVoltages.load();
}

void VORAEngsVoltages::receive(std::size_t k, const Record& record) {
    double values[4];
    fourValues(record, values);
    // Here a PDO covers four motors: k = 2, motors 9-12, gives 8.
    sensors::theVoltageSensor().setUengFromDriver(values, static_cast<unsigned char>(4 * k));
    if (k == 0) _stamp();
}

// --- the control system's cab screens ---

CVORAScreen::CVORAScreen(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link),
      _cab1(0x14FD, canopen::kWholePdo, "voraScreen", &link),
      _cab2(0x14FE, canopen::kWholePdo, "voraScreen_cab2", &link) {}

CVORAScreen::~CVORAScreen() {
    // Withdraws the pointer first, so that instance() stops handing out the object before it is
    // taken apart.
    stop();
    _cab1.listeners().remove(this);
    _cab2.listeners().remove(this);
}

void CVORAScreen::start() {
    for (auto* pdo : {&_cab1, &_cab2}) {
        pdo->init();
        pdo->listeners().addUnique(this);
    }
}
void CVORAScreen::publish() {
    theScreen.store(this);
}
void CVORAScreen::stop() {
    withdraw(theScreen, this);
}
CVORAScreen* CVORAScreen::instance() {
    return theScreen.load();
}

void CVORAScreen::onPdo(const canopen::CanObjAddr* address) {
    if (address == nullptr) return;
    if (address->index == 0x14FD) receive(1, word16(_cab1.get().data()));
    if (address->index == 0x14FE) receive(2, word16(_cab2.get().data()));
}

// Any cab number other than 2 is stored as cab 1. Both cabs share one reception time, so a word
// from either keeps both words valid.
void CVORAScreen::receive(int cab, std::uint16_t word) {
    os::Lock lock(_lock);
    (cab == 2 ? _word2 : _word1) = word;
    _lastRxTime = os::time();
}

bool CVORAScreen::getGraphicsFlag() {
    CVORAScreen* screen = instance();
    return screen != nullptr && screen->isScreenActive();
}

int CVORAScreen::recodeText(std::uint8_t* destination, const std::uint8_t* source, int n) {
    // The qualifier is needed: a plain recodeText would find this member and call itself without
    // end.
    return driver::recodeText(destination, source, n);
}

bool CVORAScreen::isScreenActive() {
    // Read before the lock is taken, so the call into other code doesn't run while the words are
    // held.
    const int section = getActiveSection();
    os::Lock lock(_lock);
    // The time starts at minus infinity, so the screen counts as inactive until a first word
    // arrives.
    if (os::timeSince(_lastRxTime) > VoraReceiver::kFreshLimit) return false;
    // Only bit 0 of a word counts. With word 1 = 0 and word 2 = 1, section 1 gives false, section
    // 2 true, and an unknown section true.
    const bool first = (_word1 & 1) != 0;
    const bool second = (_word2 & 1) != 0;
    switch (section) {
        case 1:
            return first;
        case 2:
            return second;
        default:
            return first || second;
    }
}

}  // namespace driver
