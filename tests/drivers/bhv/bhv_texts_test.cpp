// What the device base tells the screens and the trip recorder, and when it takes the locomotive's charge pressure.
#include <array>

#include "kernel/util/cp1251.h"
#include "tail_unit.h"

namespace driver::bhv::test {
namespace {

using Texts = TailUnitFixture;
using Record = std::array<std::uint8_t, BhvDevice::kRecordSize>;

TEST_F(Texts, TheStatusLineSaysWhatIsMissingAndBlinksWhileTheUnitAnswers) {
    auto unit = std::make_shared<ScriptedUnit>();
    BhvDevice::replaceDevice(unit);
    EXPECT_EQ(unit->getStatusLine(), std::string("Не задан номер"_cp));
    // The unit falls silent before it gets its address, because the address starts it and an
    // answered first status would bring a pressure into the line.
    unit->answers.store(false);
    unit->requestAddress(7);
    os::delay(0.5);
    EXPECT_EQ(unit->getStatusLine(), std::string("Нет связи"_cp));
    unit->answers.store(true);
    os::delay(1.0);  // one answered status
    EXPECT_EQ(unit->getStatusLine(), std::string("Работает 4.9 :"_cp));
    os::delay(1.0);
    EXPECT_EQ(unit->getStatusLine(), std::string("Работает 4.9 ."_cp));
}

TEST_F(Texts, TheRecordCarriesPressureAddressCommandAndChargeAndClearsItsLatches) {
    loco.pzar.store(5.1 * kAtm);  // the tail's charge becomes 4.9 atm
    auto unit = startUnit(0x0102);
    os::delay(0.5);  // 4.9 atm reported
    unit->valve.store(3);
    // The record is filled right after this, before the 0.1 s exchange can be answered, so byte 6
    // still shows the command as unconfirmed.
    unit->submitCommand(ServiceBraking, 4.25 * kAtm);
    Record record;
    record.fill(0);
    record[0] = 0xA5;  // not the base's: kept
    unit->fillRecord(record);
    EXPECT_EQ(record[0], 0xA5);
    // Pressures go in hundredths of an atmosphere: the low byte 0xEA is 234, and the remaining 1
    // goes into the low bits of byte 2.
    EXPECT_EQ(record[1], 234) << "490 = 0x1EA";
    EXPECT_EQ(record[2], 0x01 | 3 << 2 | 1 << 4 | 1 << 7) << "high bits, valve, answering, fresh";
    EXPECT_EQ(record[3], 0x02);
    EXPECT_EQ(record[4], 0x01);
    // 4.25 atm is 425, or 0x1A9: 0xA9 goes here, and the 1 shares byte 6 with the command kind.
    EXPECT_EQ(record[5], 425 & 0xFF);
    EXPECT_EQ(record[6], (425 >> 8) | ServiceBraking << 2 | 1 << 4) << "unconfirmed";
    EXPECT_EQ(record[25], 98) << "4.9 atm in 0.05 atm";
    EXPECT_EQ(record[26], 20) << "0.2 atm in 0.01 atm";

    // Starting from all ones shows that the second call itself writes the zeros instead of leaving
    // them from before.
    record.fill(0xFF);
    unit->fillRecord(record);
    EXPECT_EQ(record[2] & 0xC0, 0) << "no new pressure, no foreign traffic";
    EXPECT_EQ(record[2] & 0x20, 0);
    EXPECT_EQ(record[6] & 0xF0, 0) << "latches clear";
}

TEST_F(Texts, AnUnsetAddressGoesAs255Twice) {
    auto unit = std::make_shared<ScriptedUnit>();
    Record record{};
    unit->fillRecord(record);
    EXPECT_EQ(record[3], 255);
    EXPECT_EQ(record[4], 255);
    EXPECT_EQ(record[2] & 0x10, 0) << "not answering";
    std::array<std::uint8_t, 10> shortRecord{};
    EXPECT_THROW(unit->fillRecord(shortRecord), kernel::Error);
}

TEST_F(Texts, TheChargePressureFollowsTheLocomotiveOnlyAfterSevenSteadyMinutesAndWithinOneAtmosphere) {
    struct Case {
        double tail;    // atm reported by the unit
        double steady;  // s
        double charge;  // atm expected
        double offset;  // atm expected
    };
    // The first tail is 0.2 atm below the locomotive and is taken. The second is above it, so the
    // offset stops at 0 and the charge equals the locomotive's. The third is 1.1 atm below, and
    // the fourth has exactly 420 s, which is not yet enough: both keep the 5.0 and 0.2 from the
    // address.
    for (const Case c : {Case{4.8, 480.0, 4.8, 0.2}, Case{5.3, 480.0, 5.0, 0.0}, Case{3.9, 480.0, 5.0, 0.2},
                         Case{4.7, 420.0, 5.0, 0.2}}) {
        // The address takes the locomotive's 5.2 atm less 0.2; the update sees 5.0 atm.
        loco.pzar.store(5.2 * kAtm);
        auto unit = startUnit();
        unit->reported.store(c.tail * kAtm);
        os::delay(0.5);
        loco.pzar.store(5.0 * kAtm);
        loco.steady.store(c.steady);
        unit->UpdateZaryadnoeDavlenie();
        EXPECT_NEAR(unit->chargePressure(), c.charge * kAtm, 1e-6) << c.tail << " atm, " << c.steady << " s";
        EXPECT_NEAR(unit->chargeOffset(), c.offset * kAtm, 1e-6) << c.tail << " atm, " << c.steady << " s";
        BhvDevice::replaceDevice(nullptr);
    }
}

TEST_F(Texts, TheChargePressureStaysWhileTheUnitDoesNotAnswer) {
    auto unit = startUnit();
    unit->reported.store(4.7 * kAtm);
    os::delay(0.5);
    unit->answers.store(false);
    os::delay(1.0);  // one unanswered status
    // With 600 s steady and a tail 0.3 atm below the locomotive, an answering unit would get 4.7
    // atm; the silence keeps the 4.8 from the address.
    loco.steady.store(600.0);
    unit->UpdateZaryadnoeDavlenie();
    EXPECT_DOUBLE_EQ(unit->chargePressure(), 4.8 * kAtm);
}

}  // namespace
}  // namespace driver::bhv::test
