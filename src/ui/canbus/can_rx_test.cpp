#include "ui/canbus/can_rx_test.h"

#include <algorithm>

#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "ui/canbus/can_test_adapter.h"

namespace ui {

namespace {

std::uint32_t loadCount(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

canopen::ICan* canOne() {
    canopen::ICanopen* node = driver::getCanNode();
    return node != nullptr ? node->getAdapter() : nullptr;
}

bool toggle(CanRxSlot& slot, bool request) {
    const os::Lock lock(canTestLock());
    if (!request || canTestsClosed()) return slot != nullptr;
    canopen::ICan* adapter = canOne();
    if (slot) {
        // Once unregistered the adapter delivers nothing more, so the counter may go.
        if (adapter != nullptr) adapter->unregisterDllConsumer(slot.get());
        slot.reset();
    } else if (adapter != nullptr) {
        slot = std::make_unique<CanRxCounter>();
        adapter->registerDllConsumer(slot.get());
    }
    return slot != nullptr;
}

}  // namespace

void CanRxCounter::dll_on_candata(const canopen::CanObj& frame, const canopen::CCanSettings&) {
    if (frame.canid != kTestId || frame.rtr || frame.candata.len != 8) return;
    const std::uint32_t sent = loadCount(frame.candata.data);
    const std::uint32_t attempted = loadCount(frame.candata.data + 4);
    if (_started.exchange(true)) {
        const std::uint32_t lastSent = _lastSent.load();
        const std::uint32_t lastAttempted = _lastAttempted.load();
        if (sent > lastSent + 1) {
            _lost += sent - (lastSent + 1);
            ++_lossEvents;
        }
        const std::uint32_t refusedNow = attempted - sent;
        const std::uint32_t refusedBefore = lastAttempted - lastSent;
        if (refusedNow != refusedBefore) {
            // A difference that shrinks (a sender started again) still counts one.
            const auto growth = static_cast<std::int32_t>(refusedNow - refusedBefore);
            _refused += static_cast<std::uint32_t>(std::max<std::int32_t>(growth, 1));
            ++_refusalEvents;
        }
        if (sent == lastSent) {
            if (attempted == lastAttempted)
                ++_duplicates;
            else
                ++_duplicateRepeats;
        }
        if (sent < lastSent || attempted < lastAttempted) ++_outOfOrder;
    }
    _lastSent = sent;
    _lastAttempted = attempted;
    ++_received;
}

CanRxCounter::Counts CanRxCounter::counts() const {
    return {_received.load(),         _lastSent.load(),  _lastAttempted.load(), _lost.load(),
            _lossEvents.load(),       _refused.load(),   _refusalEvents.load(), _duplicates.load(),
            _duplicateRepeats.load(), _outOfOrder.load()};
}

void CanRxCounter::reset() {
    for (std::atomic<std::uint32_t>* count :
         {&_received, &_lost, &_lossEvents, &_refused, &_refusalEvents, &_duplicates, &_duplicateRepeats, &_outOfOrder})
        count->store(0);
    _started = false;
}

CanRxSlot& canRxSlotC1() {
    static CanRxSlot slot;
    return slot;
}
CanRxSlot& canRxSlotC2() {
    static CanRxSlot slot;
    return slot;
}

bool toggleCanRxTestC1(bool request) {
    return toggle(canRxSlotC1(), request);
}
bool toggleCanRxTestC2(bool request) {
    return toggle(canRxSlotC2(), request);
}

std::string canRxStatusText(CanRxSlot& slot, Key key) {
    if (!slot) return std::string("ВЫКЛЮЧЕН"_cp);
    if (key == Key::List) slot->reset();
    const CanRxCounter::Counts c = slot->counts();
    const auto line = [](std::string_view label, auto value) {
        return std::string(label) + util::toString(value) + "\n";
    };
    const auto signedLine = [&](std::string_view label, std::uint32_t value) {
        return line(label, static_cast<std::int32_t>(value));
    };
    return signedLine(std::string("принято:"_cp), c.received) + line(std::string("сч.посл.:"_cp), c.lastSent) +
           line(std::string("сч.всего:"_cp), c.lastAttempted) + signedLine(std::string("потерь:"_cp), c.lost) +
           signedLine(std::string("  блоков:"_cp), c.lossEvents) + signedLine(std::string("повторов:"_cp), c.refused) +
           signedLine(std::string("  блоков:"_cp), c.refusalEvents) +
           signedLine(std::string("дубли:"_cp), c.duplicates) +
           signedLine(std::string("дубли повт.:"_cp), c.duplicateRepeats) +
           signedLine(std::string("непр. поряд.:"_cp), c.outOfOrder);
}

void stopCanRxTests() {
    const os::Lock lock(canTestLock());
    canopen::ICan* adapter = canOne();
    for (CanRxSlot* slot : {&canRxSlotC1(), &canRxSlotC2()}) {
        if (*slot && adapter != nullptr) adapter->unregisterDllConsumer(slot->get());
        slot->reset();
    }
}

}  // namespace ui
