/*
 * Two independent receivers that share one life cycle: `start` sets up the RPDO and subscribes,
 * `publish` makes the object reachable through an atomic pointer, and `onPdo` handles each record.
 * `stop` only withdraws the pointer; the subscription lasts until the destructor, so records are
 * still handled in between.
 */
#include "drivers/macro/debug_receivers.h"

#include <atomic>

#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace driver {
namespace {

std::atomic<DebugCmdReceiver*> theDebugReceiver{nullptr};
std::atomic<CVORAPlayback*> thePlayback{nullptr};

}  // namespace

DebugCmdReceiver::DebugCmdReceiver(canopen::ICanopen& link) : _rpdo(0x151F, canopen::kWholePdo, "debugCmd", &link) {}

DebugCmdReceiver::~DebugCmdReceiver() {
    stop();
    // The listener must go before the object does, or the RPDO would keep a pointer to a destroyed
    // receiver.
    _rpdo.listeners().remove(this);
}

void DebugCmdReceiver::start() {
    _rpdo.init(nullptr);
    // `addUnique` keeps a repeated start from subscribing twice.
    _rpdo.listeners().addUnique(this);
}

void DebugCmdReceiver::stop() {
    DebugCmdReceiver* self = this;
    theDebugReceiver.compare_exchange_strong(self, nullptr);
}

DebugCmdReceiver* DebugCmdReceiver::instance() {
    return theDebugReceiver.load();
}

void DebugCmdReceiver::setInstance(DebugCmdReceiver* receiver) {
    theDebugReceiver.store(receiver);
}

// Every wait of the program divides by the scale: a value of 0 or below is no scale and is ignored.
void DebugCmdReceiver::onPdo(const canopen::CanObjAddr*) {
    const auto record = _rpdo.get();
    const auto code = static_cast<std::uint16_t>(record[0] | record[1] << 8);
    // Low byte first, then read as signed: FF FF is -1 and is rejected below.
    const auto value = static_cast<std::int16_t>(record[2] | record[3] << 8);
    if (code != kSetTimeScale || !TrainEmu::isActive() || value <= 0) return;
    // 2048 gives 2.0 and 512 gives 0.5; the largest value, 32767, gives just under 32.
    const double scale = value / kScaleUnit;
    // All three clocks get the same scale, or their times would drift apart.
    os::setTimeScale(scale);
    rt::setTimerScale(scale);
    virtrt::setTimerScale(scale);
}

CVORAPlayback::CVORAPlayback(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link), _rpdo(0x14FB, canopen::kWholePdo, "voraPlayback", &link) {}

CVORAPlayback::~CVORAPlayback() {
    stop();
    _rpdo.listeners().remove(this);
}

void CVORAPlayback::start() {
    _rpdo.init(nullptr);
    _rpdo.listeners().addUnique(this);
}

void CVORAPlayback::stop() {
    CVORAPlayback* self = this;
    thePlayback.compare_exchange_strong(self, nullptr);
}

CVORAPlayback* CVORAPlayback::instance() {
    return thePlayback.load();
}

void CVORAPlayback::setInstance(CVORAPlayback* playback) {
    thePlayback.store(playback);
}

void CVORAPlayback::onPdo(const canopen::CanObjAddr*) {
    const std::uint8_t byte = _rpdo.get();
    // Guards `_byte` against `isPlaying` on another thread.
    os::Lock lock(_lock);
    _byte = byte;
}

bool CVORAPlayback::isPlaying() {
    os::Lock lock(_lock);
    // Only bit 0 counts: 0x03 is playing, 0x02 is not. Before the first record the answer is
    // false.
    return (_byte & 0x01) != 0;
}

}  // namespace driver
