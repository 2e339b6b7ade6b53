// What the device base tells others: the driver texts, its fields of the tail-unit trip record, and the take-over of
// the locomotive's charge pressure as the tail's.
#include <cmath>

#include "drivers/bhv/bhv_device.h"
#include "drivers/bhv/bhv_locomotive.h"
#include "drivers/bhv/record_field.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace driver::bhv {
namespace {

constexpr double kLeastSteadyTime = 420.0;             // s the brake must have been steady, strictly more
constexpr double kLargestChargeDifference = 100000.0;  // Pa between the locomotive and the tail, strictly less
constexpr double kPressureUnit = 1000.0;               // Pa in the record's pressure fields (0.01 atm)
constexpr double kChargeUnit = 5000.0;                 // Pa in the record's charge-pressure field (0.05 atm)

std::string atm(double pressure, int width, int precision) {
    return util::floatToString(pressure / 100000.0, width, precision, false);
}

}  // namespace

// An empty text means that the unit answers; `getStatusLine` relies on this to choose between the
// fault and the working line.
std::string BhvDevice::stateText() const {
    if (isAnswering()) return {};
    return std::string(getAddress() == kNoAddress ? "Не задан номер"_cp : "Нет связи"_cp);
}

std::string BhvDevice::getStatusLine() const {
    std::string text = stateText();
    if (!text.empty()) return text;
    // The closing mark follows the parity of the cycle counter, which grows only with status
    // answers that carry news, so a blinking mark shows that fresh data arrive.
    return std::string("Работает "_cp) + atm(getPressure(), 3, 1) + " " + (getCycleCounter() % 2 != 0 ? ":" : ".");
}

void BhvDevice::fillRecord(std::span<std::uint8_t> record) {
    if (record.size() < kRecordSize) throw kernel::Error("Tail-unit record too short");
    // Pressures take ten bits, the low eight in one byte and the top two in another: 500000 Pa is
    // 500 units, so byte 1 gets 244 and the low bits of byte 2 get 1.
    const int pressure = recordUnits(getPressure(), kPressureUnit);
    putField(record[1], 0, 0xFF, pressure);
    putField(record[2], 0, 0x03, pressure >> 8);
    {
        // Read and cleared under one hold, so a pressure that arrives in between keeps its mark
        // for the next record. Filling a record thus uses the mark up: a second call straight
        // after reports 0.
        os::Lock lock(_dataLock);
        putField(record[2], 7, 1, _pressureFresh ? 1 : 0);
        _pressureFresh = false;
    }
    putField(record[2], 2, 0x03, valveCode());
    putField(record[2], 4, 1, isAnswering() ? 1 : 0);
    putField(record[2], 5, 1, 0);
    putField(record[6], 7, 1, 0);
    const int address = getAddress();  // an unset address goes as 255, 255
    putField(record[3], 0, 0xFF, address);
    putField(record[4], 0, 0xFF, address >> 8);
    {
        os::Lock lock(_dataLock);
        putField(record[2], 6, 1, _otherAddressSeen ? 1 : 0);
        putField(record[6], 5, 1, _unexpectedAnswerSeen ? 1 : 0);
        putField(record[6], 6, 1, _externalCommandSeen ? 1 : 0);
        // These marks also tell what happened since the previous record, not the present state.
        _otherAddressSeen = _unexpectedAnswerSeen = _externalCommandSeen = false;
    }
    {
        // One hold keeps target, kind and the unconfirmed mark from the same command, even if
        // another thread posts a new one meanwhile.
        os::Lock lock(_commandLock);
        const int target = recordUnits(_commandPressure, kPressureUnit);
        putField(record[5], 0, 0xFF, target);
        putField(record[6], 0, 0x03, target >> 8);
        putField(record[6], 2, 0x03, _commandKind);
        putField(record[6], 4, 1, _commandUnconfirmed ? 1 : 0);
        _commandUnconfirmed = false;
    }
    putField(record[25], 0, 0xFF, recordUnits(chargePressure(), kChargeUnit));
    putField(record[26], 0, 0xFF, recordUnits(chargeOffset(), kPressureUnit));
}

// Takes the lower of the two pressures as the tail's charge pressure and keeps the rest as the
// offset. With 500000 Pa at the locomotive and 490000 at the tail, the charge is 490000 and the
// offset 10000; with 510000 at the tail they are 500000 and 0, so the offset is never negative.
void BhvDevice::UpdateZaryadnoeDavlenie() {
    auto& out = logs::get(logs::Bhv);
    BhvLocomotive& loco = locomotive();
    const double locoCharge = loco.chargePressure();
    const double steady = loco.steadyTime();
    if (out.isEnabled(logs::Debug))
        out << logs::Debug << "UpdateZaryadnoeDavlenie loczar: " << atm(locoCharge, 4, 2)
            << " time: " << util::signedTimeToString(steady, 1, false, true, true) << std::endl;
    // Read once, so that the value tested is also the value stored.
    const double tail = getPressure();
    // The comparisons are negated rather than reversed so that a NaN is refused too; on refusal
    // the earlier charge and offset stay in force.
    if (!isAnswering() || !(steady > kLeastSteadyTime) || !(std::fabs(locoCharge - tail) < kLargestChargeDifference))
        return;
    const double charge = std::min(tail, locoCharge);
    _chargePressure.store(charge);
    _chargeOffset.store(locoCharge - charge);
    if (out.isEnabled(logs::Info))
        out << logs::Info << "BHV Pzar updated: " << atm(charge, 4, 2) << " d:" << atm(locoCharge - charge, 4, 2)
            << std::endl;
}

}  // namespace driver::bhv
