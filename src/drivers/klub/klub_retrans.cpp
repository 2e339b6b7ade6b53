#include "drivers/klub/klub_retrans.h"

#include <atomic>

#include "drivers/layer/stop_task.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/sync/lock.h"

namespace driver {
namespace {

os::CMutex& retransmitterLock() {
    static os::CMutex lock{"CKLUBRetran::instance"};
    return lock;
}
CKLUBRetran* theRetransmitter = nullptr;
std::atomic<KlubParams*> theParams{nullptr};

}  // namespace

CKLUBRetran::CKLUBRetran(canopen::ICanopen& mainLink)
    : ModuleDescriptorBase(&mainLink),
      LoopProcess(0, "KlubRetrans", 8192),
      _tpdo(0x18CD, canopen::kWholePdo, "KLUBRetransAltLong", &mainLink) {}

CKLUBRetran::~CKLUBRetran() {
    stop();
}

void CKLUBRetran::init() {
    _tpdo.init();
}

// The stop request is set before the event, so the woken step sends nothing.
void CKLUBRetran::stop() {
    CKLUBRetran* self = this;
    {
        os::Lock lock(retransmitterLock());
        if (theRetransmitter == self) theRetransmitter = nullptr;
    }
    if (!isRunning()) return;
    Process::stop();
    _newData.set();
    join(-1.0);
}

CKLUBRetran* CKLUBRetran::instance() {
    os::Lock lock(retransmitterLock());
    return theRetransmitter;
}

void CKLUBRetran::setInstance(CKLUBRetran* retransmitter) {
    os::Lock lock(retransmitterLock());
    theRetransmitter = retransmitter;
}

void CKLUBRetran::retransmit(const Half& first, const Half& last) {
    {
        os::Lock lock(_lock);
        std::copy(first.begin(), first.end(), _buffer.begin());
        std::copy(last.begin(), last.end(), _buffer.begin() + 4);
    }
    _newData.set();
}

void CKLUBRetran::code() {
    _newData.wait();
    if (isStopRequested()) return;
    _newData.reset();
    std::array<std::uint8_t, 8> copy{};
    {
        os::Lock lock(_lock);
        copy = _buffer;
    }
    _tpdo.set(copy);
}

KlubParams::KlubParams(KLUBuIn& unit) : DiscrProcess(0, "KlubParams", kPeriod, 65536), _unit(unit) {}

KlubParams::~KlubParams() {
    stopProcess(*this);
    for (std::int32_t id : kDataIds)
        if (id >= 0) _unit.unsubscribe(id, this);
}

KlubParams* KlubParams::instance() {
    return theParams.load();
}

void KlubParams::setInstance(KlubParams* reader) {
    theParams.store(reader);
}

void KlubParams::subscribe() {
    for (std::int32_t id : kDataIds)
        if (id >= 0) _unit.subscribe(id, this);
}

// The answer itself reaches `takeValue` through the subscription; a query without answer only clears the mark.
void KlubParams::code() {
    const auto id = static_cast<std::uint32_t>(kDataIds[_position]);
    std::uint32_t value = 0;
    if (!_unit.querySysData(static_cast<std::uint8_t>(id), value)) {
        if (id == kTableNumberId) kernel::tableNumberFromKlub().set(false);
        if (id == kTrainNumberId) kernel::trainNumberFromKlub().set(false);
    }
    if (kDataIds[++_position] < 0) _position = 0;
}

void KlubParams::takeValue(std::uint32_t dataId, std::uint32_t value) {
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    if (dataId == kTableNumberId) {
        const bool valid = value != kNone && value != 0x7FFFFFFF;
        kernel::tableNumberFromKlub().set(valid);
        if (valid) kernel::setTableNumber(static_cast<int>(value));
    } else if (dataId == kTrainNumberId) {
        const bool valid = value != kNone && value != 0xFFFF;
        kernel::trainNumberFromKlub().set(valid);
        if (valid) kernel::setTrainNumber(static_cast<int>(value));
    }
}

}  // namespace driver
