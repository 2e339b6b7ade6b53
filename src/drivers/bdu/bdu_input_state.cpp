/*
 * Spreads each update of the BDU input words to the registered monitors, which turn the bits into
 * brake, cab-signal, valve and key states. The input module writes word 0 and calls notify, which
 * stores the signal map, runs the monitors in the order they were added and then copies the
 * current words over the previous ones. The signal, cab-signal and valve monitors find their bits
 * through that map, while the key monitor reads word 0 directly. The valve and key monitors also
 * keep memory of their own between updates.
 */
#include "drivers/bdu/bdu_input_state.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "drivers/bdu/bdu_units.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/event_hub.h"
#include "drivers/layer/section_state.h"
#include "drivers/layer/sensor_bridge.h"
#include "drivers/macro/cmd_transmitter.h"
#include "facades/brake.h"
#include "facades/controller.h"
#include "facades/ui.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace driver {
namespace {

// Used both in the signal table and for the edge test in onBrakesActuated; the two must name the
// same bit.
constexpr int kBrakesBit = 2;
constexpr int kExtrimBrakingBit = 21;

/// The section in use as a map index; -1 without one.
int sectionIndex() {
    const int section = SectionState::instance().getSection();
    return section == 1 || section == 2 ? section - 1 : -1;
}

}  // namespace

std::vector<BduInputMap::Signal> R300InputMap::signalTable(int) const {
    return {{0, kBrakesBit, &onBrakesActuated}, {0, kExtrimBrakingBit, &onExtrimBrakingInput}};
}

std::pair<int, std::array<int, 5>> R300InputMap::alsnTable(int) const {
    return {1, {3, 1, 2, 0, 4}};
}

bool R300InputMap::kkmField(int index, Field& field) const {
    switch (index) {
        case 0:
            // Mask and shift belong together: 0xD40000 keeps bits 18, 20, 22 and 23. A word of
            // 0x500000 gives 0x500000 >> 18 = 20, the emergency code.
            field = {0, 0xD40000, 18};
            return true;
        case 1:
            // This field shares bits 18, 20 and 22 with the first one, so one word can give a
            // value in both. 0x480000 gives 18 here, which translate turns into 36.
            field = {0, 0x5C0000, 18};
            return true;
        default:
            return false;
    }
}

BduInputState& BduInputState::instance() {
    static BduInputState state;
    return state;
}

void BduInputState::addMonitor(BduMonitor* monitor) {
    // A monitor added again keeps its first place and still runs once per update. The pointer is
    // not owned, so the monitor must outlive its registration.
    if (std::find(_monitors.begin(), _monitors.end(), monitor) == _monitors.end()) _monitors.push_back(monitor);
}

void BduInputState::notify(const BduInputMap& map) {
    _map = &map;
    for (BduMonitor* monitor : _monitors) monitor->onInputs(*this);
    // Copied after the last monitor has run; copied earlier, changed() would be false for every
    // bit during the notification.
    _previous = _current;
}

bool BduInputState::bit(int word, int bit) const {
    // Neither index is checked: the word must be 0 to 11 and the bit 0 to 31.
    return ((_current[static_cast<std::size_t>(word)] >> bit) & 1u) != 0;
}

bool BduInputState::changed(int word, int bit) const {
    const auto w = static_cast<std::size_t>(word);
    return (((_current[w] ^ _previous[w]) >> bit) & 1u) != 0;
}

std::uint32_t BduInputState::field(const BduInputMap::Field& f) const {
    return (_current[static_cast<std::size_t>(f.word)] & f.mask) >> f.shift;
}

void BduInputState::setInputBytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    std::uint32_t& w = _current[0];
    // The top byte of the word is kept; bytes 1, 2, 3 fill the rest as 0x030201.
    w = (w & 0xFF000000u) | static_cast<std::uint32_t>(b0) | static_cast<std::uint32_t>(b1) << 8 |
        static_cast<std::uint32_t>(b2) << 16;
}

void BduInputState::reset() {
    os::Lock lock(_lock);
    // Monitors are registered by the constructors of the input module, so after this nothing is
    // called until such an object is built again.
    _monitors.clear();
    _map = nullptr;
    _current.fill(0);
    _previous.fill(0);
}

BduSignalMonitor& BduSignalMonitor::instance() {
    static BduSignalMonitor monitor;
    return monitor;
}

void BduSignalMonitor::onInputs(BduInputState& state) {
    const int index = sectionIndex();
    if (index < 0 || !state.map()) return;
    // The handlers run on every update with the present value, changed or not; a handler that
    // wants an edge has to test for it.
    for (const BduInputMap::Signal& signal : state.map()->signalTable(index))
        if (signal.handler) signal.handler(state.bit(signal.word, signal.bit));
}

BduAlsnMonitor& BduAlsnMonitor::instance() {
    static BduAlsnMonitor monitor;
    return monitor;
}

// The place of the first set bit is the code: 0 red, 1 yellow, 2 red-yellow, 3 green, 4 white; none is no light.
void BduAlsnMonitor::onInputs(BduInputState& state) {
    const int index = sectionIndex();
    if (index < 0 || !state.map()) return;
    const auto [word, bits] = state.map()->alsnTable(index);
    // Stays -1 when none of the five bits is set. With bits 1 and 0 both set, bit 1 stands earlier
    // in the R300 list, so the code is 1 and bit 0 is not looked at.
    std::int32_t code = -1;
    for (std::size_t i = 0; i < bits.size() && code < 0; ++i)
        if (state.bit(word, bits[i])) code = static_cast<std::int32_t>(i);
    setAlsnCode(code);
}

KkmPositionMonitor& KkmPositionMonitor::instance() {
    static KkmPositionMonitor monitor;
    return monitor;
}

void KkmPositionMonitor::reset() {
    *this = KkmPositionMonitor{};
}

namespace {

// A missing map or field reads as 0, which is a valid code for neither section and gives NoData.
std::uint32_t kkmValue(const BduInputState& state, int index) {
    BduInputMap::Field field{};
    return state.map() && state.map()->kkmField(index, field) ? state.field(field) : 0;
}

/// The second section's valve reports other codes for the same positions.
std::uint32_t translate(std::uint32_t value, std::uint32_t index) {
    if (index != 1) return value;
    switch (value) {
        case 3:
            return 33;
        case 18:
            return 36;
        case 6:
            return 52;
        case 4:
            return 20;
        default:
            return value;
    }
}

// The two code sets have no value in common, so a code also shows which section's field it came
// from.
bool isFirstCode(std::uint32_t c) {
    return c == 20 || c == 33 || c == 36 || c == 52;
}
bool isSecondCode(std::uint32_t c) {
    return c == 3 || c == 4 || c == 6 || c == 18;
}

}  // namespace

sensors::kkm::Position KkmPositionMonitor::position(std::uint32_t code) {
    switch (code) {
        case 20:
            return sensors::kkm::Emergency;
        case 33:
            return sensors::kkm::Running;
        case 36:
            return sensors::kkm::LapWithFeed;
        case 52:
            return sensors::kkm::Service;
        default:
            return sensors::kkm::NoData;
    }
}

// The section whose field first carries a valid code, and only its field, tells the valve from then on; the pass
// that settles it raises no event.
void KkmPositionMonitor::onInputs(BduInputState& state) {
    // Once settled, the choice holds until reset(); it does not follow the section in use.
    if (_sectionIndex == 0 || _sectionIndex == 1) {
        _code = translate(kkmValue(state, static_cast<int>(_sectionIndex)), _sectionIndex);
    } else {
        const std::uint32_t c0 = kkmValue(state, 0);
        const std::uint32_t c1 = kkmValue(state, 1);
        const bool valid0 = isFirstCode(c0);
        const bool valid1 = isSecondCode(c1);
        // Exactly one field must be valid. 0x8C0000 reads as 33 in the first field and 3 in the
        // second, so the choice is left to a later update.
        if (valid0 && !valid1) {
            _sectionIndex = 0;
            _code = c0;
        } else if (valid1 && !valid0) {
            _sectionIndex = 1;
            _code = translate(c1, 1);
        }
        _previousCode = _code;
    }
    sensors::kkm::Position p = position(_code);
    // After code 33, a code of 0 still reports Running for less than 10 s since the last valid
    // update, then NoData. At the start the stored time is minus infinity, so nothing is held.
    if (p != sensors::kkm::NoData) {
        _lastPosition = p;
        _lastPositionTime = os::time();
    } else if (os::elapsed(_lastPositionTime) < kHoldTime) {
        p = _lastPosition;
    }
    setKkmPosition(p);
    // Compares codes, not the position reported above, so a held position does not hide a change.
    // The old code is replaced outside automatic driving too, so a change made there raises
    // nothing later.
    if (_code != _previousCode) {
        if (controller::isAuto() && checks::driverIntervention())
            raiseCriticalError(DriverEvent::KkmActuated, std::string("Срабатывание ККМ"_cp));
        _previousCode = _code;
    }
}

EquipMon& EquipMon::instance() {
    static EquipMon monitor;
    return monitor;
}

void EquipMon::reset() {
    os::Lock lock(_lock);
    _ok = true;
    _faultTimer = 0.0;
}

bool EquipMon::isBduOk() {
    os::Lock lock(_lock);
    return _ok;
}

void EquipMon::onInputs(BduInputState& state) {
    const std::uint32_t w = state.word(0);
    R300Input* input = R300Input::instance();
    const bool k = input && (input->outputsReadback() & 0x01) != 0;
    // Output 1 on while the circuits are open: the key is told to open.
    if (!isConnected() && k) {
        if (cmdTransmitter* transmitter = cmdTransmitter::instance()) transmitter->send(1, 4, 0, 0, 0, true);
    }
    // While input 1 is clear the key is not judged: verdict and timer keep their values.
    if ((w & 0x01) == 0) return;
    const bool input2 = (w & 0x02) != 0;
    // Agreement at one update is enough to take back an earlier fault and clear the timer.
    if (input2 == k) {
        os::Lock lock(_lock);
        _ok = true;
        _faultTimer = 0.0;
        return;
    }
    // 0 means that no timer runs. A first disagreement at 100 s just starts it; an update at 101.9
    // s changes nothing, one at 102.1 s marks the key faulty.
    if (_faultTimer == 0.0) {
        _faultTimer = os::time();
        return;
    }
    if (!(os::elapsed(_faultTimer) > kFaultDelay)) return;
    {
        // Held for the verdict alone and released before the event goes out, because isBduOk() and
        // print() take the same mutex.
        os::Lock lock(_lock);
        _ok = false;
    }
    if (checks::bduFault()) raiseCriticalError(DriverEvent::BduKeyFault, std::string("Неисправность ключа БДУ"_cp));
    // With the timer cleared, a lasting disagreement is timed afresh and raises the event again
    // after more than another 2 s.
    _faultTimer = 0.0;
    // Input 2 is on although the output reads back as off. In the opposite case, output on and
    // input 2 off, no relay command is given here.
    if (input2 && !k) relayOff();
}

std::string EquipMon::print() {
    std::ostringstream out;
    os::Lock lock(_lock);
    if (_ok)
        out << " Исправен "_cp
            << "\n";
    else
        out << "Неисправен ключ 1 "_cp
            << "\n"
            << "   отключите цепи!"_cp;
    return out.str();
}

void onBrakesActuated(bool value) {
    // The state is passed on at every update; own braking, a missing edge or a disabled check
    // suppresses just the event below.
    setTM(value);
    if (value && !brake::isOwnBraking() && BduInputState::instance().changed(0, kBrakesBit) && checks::tmSignal())
        raiseCriticalError(DriverEvent::BrakesActuated, std::string("Срабатывание тормозов"_cp));
}

void onExtrimBrakingInput(bool value) {
    setExtrimBraking(value);
}

}  // namespace driver
