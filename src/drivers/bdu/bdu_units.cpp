/*
 * Links the BDU input and output modules on the CAN bus with the input monitors and with the free
 * functions other code calls. An input record first updates the output read-back and the relay
 * flags, then the relay decision, then word 0, and finally reaches the monitors. The diagnostic
 * record, which the input module's thread requests, feeds the relay decision alone. publish()
 * makes a module reachable for the free functions and stop() withdraws it; without a module their
 * commands do nothing and their queries give false or 0.
 */
#include "drivers/bdu/bdu_units.h"

#include <algorithm>
#include <sstream>

#include "drivers/layer/driver_facade.h"
#include "drivers/layer/driver_layer.h"
#include "drivers/layer/event_hub.h"
#include "drivers/layer/stop_task.h"
#include "drivers/layer/unit_hooks.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"

namespace driver {
namespace {

// Plain references without ownership; the factories at the end hand the objects themselves to
// their caller.
std::atomic<BduOut*> theOut{nullptr};
std::atomic<R300Input*> theInput{nullptr};

constexpr std::uint8_t kRelayOn = 0xFF;
constexpr std::uint8_t kRelayOff = 0x00;
// One bit for each of six relays: 0x3E, with one of them open, already counts as not closed.
constexpr std::uint8_t kAllRelaysClosed = 0x3F;

/// "0x" and one character per bit from bit 0 upwards: "1" set, "." clear.
std::string bits(std::uint32_t value, int count) {
    // The lowest bit is printed first: the value 5 over four bits gives "0x1.1.".
    std::string text = "0x";
    for (int i = 0; i < count; ++i) text += ((value >> i) & 1u) ? '1' : '.';
    return text;
}

bool all(const std::vector<char>& flags) {
    // An empty list counts as true.
    return std::all_of(flags.begin(), flags.end(), [](char f) { return f != 0; });
}

}  // namespace

BduOut::BduOut(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link),
      _digOut(0x1830, canopen::kWholePdo, "T300_123_DigOut", &link),
      _relay(0x1831, canopen::kWholePdo, "T300_123_Rele3", &link) {}

BduOut::~BduOut() {
    stop();
}

void BduOut::init() {
    _digOut.init();
    _relay.init();
    _rollIndex = kNoRoll;
    _outputsReadback = 0;
}

void BduOut::publish() {
    theOut.store(this);
}

void BduOut::stop() {
    // The exchange clears the pointer if it still names this object, so a module published later
    // stays. It needs a local copy because a failed exchange overwrites its first argument.
    BduOut* self = this;
    theOut.compare_exchange_strong(self, nullptr);
}

BduOut* BduOut::instance() {
    return theOut.load();
}

void BduOut::_setRelay(std::uint8_t value) {
    // Keeps relay commands from the receive path and from the free functions from overlapping.
    os::Lock lock(_lock);
    _relay.set(value);
}

void BduOut::relayOn() {
    _setRelay(kRelayOn);
}

void BduOut::relayOff() {
    _setRelay(kRelayOff);
}

void BduOut::toggle() {
    _toggle = 1 - _toggle;
}

void BduOut::rollingTest(int value) {
    // 1, 201, 251 and 252 just prepare the index and the mask; nothing reaches the outputs until
    // 255 sends the pattern.
    switch (value) {
        case 1:
            // kNoRoll is the rest position and the last one in the cycle: a step from it leads to
            // 0, so output 0 is the first after init() or 251.
            if (++_rollIndex > kNoRoll) _rollIndex = 0;
            break;
        case 201:
            _testMask = static_cast<std::uint16_t>(_testMask | (1u << _rollIndex));
            break;
        case 251:
            _rollIndex = kNoRoll;
            _testMask = 0;
            break;
        case 252:
            _testMask = 0xFFFF;
            _rollIndex = 0;
            break;
        case 255:
            _digOut.set(rollPattern());
            break;
        default:
            break;
    }
}

std::string BduOut::modulePrint(const std::string& group) {
    std::ostringstream out;
    if (group.empty()) {
        std::uint8_t relay = 0;
        _link->readTpdo(0x1831, &relay, 1);
        std::uint16_t readback = 0;
        {
            // The read-back is written by the input module under this lock, not under the output
            // module's own.
            os::Lock lock(BduInputState::instance().lock());
            readback = _outputsReadback;
        }
        out << " Outputs12_m39\n = " << bits(readback, 12) << "\n ReleK123_m39\n = " << int(relay) << "\n";
    } else if (group == "rollbits") {
        out << " Outputs12_m39\n = " << bits(rollPattern(), 12) << "\n";
    }
    return out.str();
}

BduIn::BduIn(canopen::ICanopen& link, int groups)
    : DiscrProcess(0, "driver:BduIn", kPeriod, 24576),
      ModuleDescriptorBase(&link),
      _canopen(link),
      _relayPower(static_cast<std::size_t>(groups), 1),
      _relayClosed(static_cast<std::size_t>(groups), 1),
      _diagPower(static_cast<std::size_t>(groups), 1) {
    // Base constructors run first, so these two monitors precede those R300Input adds. A module
    // built a second time adds none twice.
    BduInputState::instance().addMonitor(&BduSignalMonitor::instance());
    BduInputState::instance().addMonitor(&BduAlsnMonitor::instance());
}

// Outside both locks: the relay writes take the output module's, the event goes to the connect listeners.
void BduIn::_evaluateRelays() {
    bool power = false;
    bool diagnostic = false;
    bool closed = false;
    {
        // Takes one consistent set of flags; everything after this block works on the copies.
        os::Lock lock(BduInputState::instance().lock());
        power = all(_relayPower);
        diagnostic = all(_diagPower);
        closed = all(_relayClosed);
    }
    if (power && diagnostic) {
        // Sent again at each evaluation until the read-back shows the relays closed; a key marked
        // faulty holds the command back.
        if (!_relayFlag.load() && EquipMon::instance().isBduOk() && _out) _out->relayOn();
    } else if (_relayFlag.load() && _out) {
        _out->relayOff();
    }
    // The flag follows the reported contacts, not the command just given, and listeners hear of
    // each change once.
    if (closed != _relayFlag.load()) {
        _relayFlag.store(closed);
        onRelayState(closed);
    }
}

R300Input::R300Input(canopen::ICanopen& link)
    : BduIn(link, 1),
      _input(0x1430, canopen::kWholePdo, "R300_39_input", &link),
      _diagnostic(0x143A, canopen::kWholePdo, "R300_39_diagnostic", &link) {
    BduInputState::instance().addMonitor(&KkmPositionMonitor::instance());
    BduInputState::instance().addMonitor(&EquipMon::instance());
}

R300Input::~R300Input() {
    stop();
    _input.listeners().remove(this);
    _diagnostic.listeners().remove(this);
}

void R300Input::init() {
    _input.init(nullptr);
    _diagnostic.init(nullptr);
    _input.listeners().addUnique(this);
    _diagnostic.listeners().addUnique(this);
    // The output part must already be in its slot. If it is missing or of another type, _out stays
    // null: no relay command is sent and the read-back is 0.
    if (!_out) _out = dynamic_cast<BduOut*>(DriverLayer::instance().part(LayerSlot::BduOutput));
}

void R300Input::publish() {
    theInput.store(this);
}

void R300Input::run() {
    start();
}

void R300Input::stop() {
    // Withdrawn before the thread is stopped, so new calls to the free functions no longer find a
    // module that is shutting down.
    R300Input* self = this;
    theInput.compare_exchange_strong(self, nullptr);
    stopProcess(*this);
}

R300Input* R300Input::instance() {
    return theInput.load();
}

std::uint16_t R300Input::outputsReadback() {
    os::Lock lock(BduInputState::instance().lock());
    return _out ? _out->outputsReadback() : 0;
}

void R300Input::onPdo(const canopen::CanObjAddr* address) {
    if (!address) return;
    BduInputState& state = BduInputState::instance();
    if (address->index == 0x1430) {
        // Bytes 0 to 2 are the inputs, 3 the relay power, 4 the six relay contacts, 5 and 6 the
        // outputs with the low byte first: 0x01, 0x08 give 0x0801, outputs 1 and 12.
        const auto record = _input.get();
        {
            os::Lock lock(state.lock());
            if (_out) _out->setOutputsReadback(static_cast<std::uint16_t>(record[5] | record[6] << 8));
            _relayPower[0] = record[3] == 1;
            _relayClosed[0] = record[4] == kAllRelaysClosed;
        }
        // Has to come before the monitors: EquipMon asks isConnected() and compares input 2 with
        // the read-back, and both must stem from this same record.
        _evaluateRelays();
        {
            os::Lock lock(state.lock());
            state.setInputBytes(record[0], record[1], record[2]);
        }
        // Called with the lock released, because EquipMon reads the outputs through
        // outputsReadback(), which takes it again.
        state.notify(_map);
    } else if (address->index == 0x143A) {
        const std::uint8_t power = _diagnostic.get();
        {
            os::Lock lock(state.lock());
            _diagPower[0] = power != 0;
        }
        _evaluateRelays();
    }
}

// The diagnostic record is asked for by a remote frame; the answer comes as a reception. The next request waits
// for the next SYNC, so a silent bus is not flooded.
void R300Input::code() {
    _canopen.requestRpdo(0x143A);
    // Waits in slices of kSyncSlice, so a stop request is noticed even when no SYNC comes.
    while (!isStopRequested() && !_canopen.waitSync(kSyncSlice)) {
    }
}

std::string R300Input::modulePrint(const std::string& group) {
    std::ostringstream out;
    std::array<std::uint8_t, 7> record{};
    _canopen.readRpdo(0x1430, record.data(), 7);
    if (group == "in") {
        out << "БДУ в текущей секции"_cp
            << "\n Inputs_1_8\n = " << bits(record[0], 32) << "\n Inputs_9_16\n = " << bits(record[1], 32)
            << "\n Inputs_17_24\n = " << bits(record[2], 32) << "\n";
    } else if (group == "diag") {
        std::uint8_t diagnostic = 0;
        _canopen.readRpdo(0x143A, &diagnostic, 1);
        out << "БДУ в текущей секции"_cp
            << "\n diag_power = " << int(diagnostic) << "\n rele_power_1bit\n = " << int(record[3])
            << "\n rele_state_6bit\n = " << bits(record[4], 32) << "\n";
    }
    return out.str();
}

// The facade of the BDU modules.
bool isConnected() {
    // An active emulation replaces the relay contacts entirely; otherwise a missing input module
    // counts as not connected.
    if (TrainEmu::isActive()) return TrainEmu::isConnectFlag();
    const R300Input* input = R300Input::instance();
    return input && input->isRelayGroupClosed();
}

void relayOn() {
    if (BduOut* out = BduOut::instance()) out->relayOn();
}

void relayOff() {
    if (BduOut* out = BduOut::instance()) out->relayOff();
}

std::uint16_t getBduOutputs() {
    R300Input* input = R300Input::instance();
    return input ? input->outputsReadback() : 0;
}

void bduOutToggle() {
    if (BduOut* out = BduOut::instance()) out->toggle();
}

void bduOutRollingTest(int value) {
    if (BduOut* out = BduOut::instance()) out->rollingTest(value);
}

namespace equipMon {
bool isBduOk() {
    return EquipMon::instance().isBduOk();
}
}  // namespace equipMon

std::unique_ptr<LayerPart> makeBduInput(canopen::ICanopen& link) {
    return std::make_unique<R300Input>(link);
}
std::unique_ptr<LayerPart> makeBduOutput(canopen::ICanopen& link) {
    return std::make_unique<BduOut>(link);
}

}  // namespace driver
