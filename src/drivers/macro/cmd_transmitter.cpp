/*
 * Turns commands into strobe pairs in a queue that the process empties one record per period.
 * `send` checks readiness and adjusts the command, or diverts it to the train emulator;
 * `sendDirect` goes straight to the queue. Both and the step take `_lock`, so a pair is always
 * queued whole.
 */
#include "drivers/macro/cmd_transmitter.h"

#include <atomic>

#include "drivers/emulator/train_emulator.h"
#include "drivers/layer/section_state.h"
#include "drivers/layer/stop_task.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "sensors/sensors.h"

namespace driver {
namespace {

std::atomic<cmdTransmitter*> theTransmitter{nullptr};

constexpr double kLowFieldCurrent = 25.0;      // A
constexpr double kLowArmatureCurrent = 150.0;  // A
constexpr std::uint8_t kBrakeKind = 1;
constexpr std::uint8_t kServiceBrakeCode = 5;

}  // namespace

cmdTransmitter::cmdTransmitter(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link),
      DiscrProcess(0, "canopen:CmdTransmitter", kPeriod, 32768),
      _tpdo(0x1835, canopen::kWholePdo, "TMacroCmd", &link) {}

cmdTransmitter::~cmdTransmitter() {
    stop();
}

void cmdTransmitter::stop() {
    cmdTransmitter* self = this;
    // The pointer is cleared only if it still names this object, so a transmitter published later
    // stays. It is withdrawn before the thread is joined, and a second call from the destructor
    // does no harm.
    theTransmitter.compare_exchange_strong(self, nullptr);
    stopProcess(*this);
}

cmdTransmitter* cmdTransmitter::instance() {
    return theTransmitter.load();
}

void cmdTransmitter::setInstance(cmdTransmitter* transmitter) {
    theTransmitter.store(transmitter);
}

int cmdTransmitter::send(std::uint8_t kind, std::uint8_t code, std::uint16_t a, std::uint16_t b, std::uint8_t c,
                         bool forced) {
    os::Lock lock(_lock);
    if (TrainEmu::isActive()) {
        TrainEmu::trainEmulator().setCmd(kind, code, a, b, c);
        return kQueued;
    }
    // Stands after the emulator branch, so emulated commands need no readiness.
    if (!forced && !isReady()) return kNotReady;
    // Both currents must be low: 20 A and 100 A set B to 1, while 30 A and 100 A leave it as
    // passed.
    if (kind == kBrakeKind && code == kServiceBrakeCode && sensors::current::IfldMax() < kLowFieldCurrent &&
        sensors::current::IarmMax() < kLowArmatureCurrent)
        b = 1;
    return _queue(kind, code, a, b);
}

int cmdTransmitter::sendDirect(std::uint8_t kind, std::uint8_t code, std::uint16_t a, std::uint16_t b, std::uint8_t) {
    os::Lock lock(_lock);
    return _queue(kind, code, a, b);
}

int cmdTransmitter::waiting() {
    os::Lock lock(_lock);
    return _records.count();
}

int cmdTransmitter::_queue(std::uint8_t kind, std::uint8_t code, std::uint16_t a, std::uint16_t b) {
    // The section is fixed when the command is queued; a later change does not alter waiting
    // records.
    const int section = SectionState::instance().getSection();
    if (section == SectionState::kUndefined) return kNoSection;
    // A and B go low byte first: A = 12024 (0x2EF8) is sent as F8, 2E.
    Record record{static_cast<std::uint8_t>(section),
                  kind,
                  code,
                  static_cast<std::uint8_t>(a),
                  static_cast<std::uint8_t>(a >> 8),
                  static_cast<std::uint8_t>(b),
                  static_cast<std::uint8_t>(b >> 8),
                  0};
    // Room for both records is made before the first is written. A full queue is ten commands, or
    // 2 s of sending.
    if (_records.space() < 2) _dropOldestCommand();
    _records.write(&record, 1);
    record[7] = 1;
    _records.write(&record, 1);
    return kQueued;
}

// A waiting strobe-1 record whose strobe-0 record has gone out stays: it completes a command under way. The first
// pair behind it is dropped.
void cmdTransmitter::_dropOldestCommand() {
    std::array<Record, kQueueRecords> held{};
    const int n = _records.read(held.data(), kQueueRecords);
    // With 20 records waiting, records 0 and 1 go. With 19, record 0 is a lone strobe 1, so
    // records 1 and 2 go and 17 stay.
    const int first = (n > 0 && held[0][7] == 1) ? 1 : 0;
    const Record& dropped = held[first];
    logs::get(logs::Sim) << logs::Error << "cmdTransmitter: queue full, dropped command " << int(dropped[1]) << "/"
                         << int(dropped[2]) << std::endl;
    // The remaining records are written back in their old order.
    for (int i = 0; i < n; ++i)
        if (i != first && i != first + 1) _records.write(&held[i], 1);
}

void cmdTransmitter::step() {
    os::Lock lock(_lock);
    Record record{};
    // With an empty queue the TPDO is not written.
    if (_records.read(&record, 1) == 1) _tpdo.set(record);
}

}  // namespace driver
