/*
 * Takes the status records received over CAN and passes brake state, flags and signal on to the
 * rest of the driver layer. init binds both records and registers the object as their listener, so
 * each reception ends in onPdo, which copies the record of the section in use and hands the result
 * to KkmState. publish makes the object reachable through instance, and stop withdraws it. State
 * and flags persist between receptions.
 */
#include "drivers/bdu/brd_unit_data.h"

#include <atomic>

#include "drivers/layer/section_state.h"
#include "drivers/layer/sensor_bridge.h"
#include "drivers/macro/kkm_state.h"
#include "facades/brake.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace driver {
namespace {

using condevs::PneumoBrkState;

std::atomic<BrdUnitData*> theData{nullptr};

}  // namespace

BrdUnitData::BrdUnitData(canopen::ICanopen& link)
    : _canopen(link),
      _record1(0x14A5, canopen::kWholePdo, "RBduData_11_1", &link),
      _record2(0x14A6, canopen::kWholePdo, "RBduData_11_2", &link) {}

// Unpublishes first, so instance stops handing out the object before it leaves the two listener
// lists.
BrdUnitData::~BrdUnitData() {
    stop();
    _record1.listeners().remove(this);
    _record2.listeners().remove(this);
}

void BrdUnitData::init() {
    _record1.init(nullptr);
    _record2.init(nullptr);
    _record1.listeners().addUnique(this);
    _record2.listeners().addUnique(this);
}

void BrdUnitData::publish() {
    theData.store(this);
}

// The pointer is cleared only while it still names this object, so stopping an old instance leaves
// a newer published one in place, and a second stop changes nothing.
void BrdUnitData::stop() {
    BrdUnitData* self = this;
    theData.compare_exchange_strong(self, nullptr);
}

BrdUnitData* BrdUnitData::instance() {
    return theData.load();
}

bool BrdUnitData::readData(int section, std::array<std::uint8_t, 8>& record) {
    switch (section) {
        case 1:
            record = _record1.get();
            return true;
        case 2:
            record = _record2.get();
            return true;
        default:
            return false;
    }
}

// Either record's reception processes the record of the section in use.
void BrdUnitData::onPdo(const canopen::CanObjAddr*) {
    std::array<std::uint8_t, 8> record{};
    if (!readData(SectionState::instance().getSection(), record)) return;
    if (TrainEmu::isActive()) return;
    // With bit 3 set, the previous state and flags stay and are still forwarded below. For example
    // 0x06 sets the first two flags, while 0x0E leaves them as they were.
    if ((record[0] & 0x08) == 0) {
        _flags[0] = (record[0] >> 1) & 1;
        _flags[1] = (record[0] >> 2) & 1;
        _flags[2] = 0;
        switch (record[2]) {
            case 1:
            case 5:
                _state = PneumoBrkState::Braking;
                break;
            case 2:
                _state = PneumoBrkState::Lap;
                _lapCheck();
                break;
            case 3:
            case 6:
                _state = PneumoBrkState::Release;
                break;
            case 4:
                _state = PneumoBrkState::Running;
                break;
            // An unlisted code keeps the last state.
            default:
                break;
        }
    }
    if (KkmState* kkm = KkmState::instance()) kkm->setBduState(_state, _flags[0], _flags[1], _flags[2]);
    setBduSignal((record[1] & 0x02) != 0);
}

void BrdUnitData::_lapCheck() {
    if (!(os::elapsed(_lastLapCheck) > kLapCheckPeriod)) return;
    // With a charging pressure of 500000 Pa the warning needs more than 510000 Pa.
    if (sensors::pressure::Pers() > brake::getPzar() + kLapPressureRise &&
        os::elapsed(_lastLapWarning) > kLapWarningPeriod) {
        ui::message("Рост давления в УР!"_cp, "Тормозная приставка в перекрыше!"_cp, 4, 1, 1, 1);
        _lastLapWarning = os::time();
    }
    _lastLapCheck = os::time();
}

namespace brd {
void setTestMode(bool on) {
    if (BrdUnitData* data = BrdUnitData::instance()) data->setTestMode(on);
}
}  // namespace brd

std::unique_ptr<LayerPart> makeBrakeUnitData(canopen::ICanopen& link) {
    return std::make_unique<BrdUnitData>(link);
}

}  // namespace driver
