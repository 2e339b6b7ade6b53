// The energy and measurement unit on the demo dictionary: scaled counters and measurements, the stale values, the
// texts, the valid mask and the contact-line voltage for the voltage sensor.
#include "drivers/seppt/seppt_meter.h"

#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "drivers/seppt_records.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/electric/voltage_sensor.h"

namespace driver {
namespace {

using namespace seppt_records;

class Seppt : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        meter = std::make_unique<SepptMeter>(*driver);
        meter->init();
    }
    // The meter goes before the base's teardown because it was built on the base's driver.
    void TearDown() override {
        meter.reset();
        DemoNode::TearDown();
    }
    double ucat() { return sensors::theVoltageSensor().Ucat(); }
    std::unique_ptr<SepptMeter> meter;
};

TEST_F(Seppt, CountersAndMeasurementsCarryTheirDecimals) {
    receive(recordIndex(4, 1), frequency(5000, 87, 1, 3, 0x12, 0x22));
    receive(recordIndex(0, 1), two(123456, 7));
    // The full energy is taken from the first word, 1000 / 1000 = 1.0, whatever the second word
    // holds.
    receive(recordIndex(2, 1), two(1000, 0xFFFFFFFF));
    receive(recordIndex(3, 1), two(2500, 345));
    EXPECT_DOUBLE_EQ(meter->getActiveEnergy1(0), 123.456);
    EXPECT_DOUBLE_EQ(meter->getActiveEnergy2(0), 0.007);
    EXPECT_DOUBLE_EQ(meter->getFullEnergy(0), 1.0);
    EXPECT_DOUBLE_EQ(meter->getU(0), 250.0);
    EXPECT_DOUBLE_EQ(meter->getI(0), 3.45);
    EXPECT_DOUBLE_EQ(meter->getFrequency(0), 50.0);
    EXPECT_DOUBLE_EQ(meter->getCos(0), 0.87);
    EXPECT_EQ(meter->getMode(0), 1);
    EXPECT_EQ(meter->modeText(0), std::string("переменный ток"_cp));
    EXPECT_EQ(meter->frequencyText(0), std::string("в допустим. пределах"_cp));
    EXPECT_EQ(meter->getValidMask(0), 0x33) << "no reactive record";
    EXPECT_EQ(meter->getChannelCount(), 1);

    // The clock passes the 300 s limit of the measurements but not the 900 s of the mode text, so
    // the two kinds of text part here. The valid mask does not follow staleness.
    os::delay(301.0);
    EXPECT_EQ(meter->getU(0), 0.0) << "stale after 300 s";
    EXPECT_EQ(meter->getMode(0), 5);
    EXPECT_EQ(meter->frequencyText(0), std::string("нет обмена по CAN"_cp));
    EXPECT_EQ(meter->modeText(0), std::string("переменный ток"_cp)) << "the mode text lasts 900 s";
    EXPECT_EQ(meter->getValidMask(0), 0x33);
    // Raw 1 is strictly greater than channel 1's cleared 0, and channel 2 has no frequency record,
    // so its divisor is 1.
    receive(recordIndex(3, 2), two(1, 1));
    EXPECT_EQ(ucat(), 1.0) << "the cleared U of channel 1 no longer counts";
}

TEST_F(Seppt, SpecialFrequenciesAndModesAndBadIndexes) {
    // 0x8001 is a code and not a measurement: the frequency reads 0 with its own text, and the
    // mask stays 0 although the energy record has come.
    receive(recordIndex(4, 2), frequency(0x8001, 0, 1, 0, 0, 0));
    receive(recordIndex(0, 2), two(1, 1));
    EXPECT_EQ(meter->getFrequency(1), 0.0);
    EXPECT_EQ(meter->frequencyText(1), std::string("частота < допустим."_cp));
    EXPECT_EQ(meter->getValidMask(1), 0);
    receive(recordIndex(4, 2), frequency(100, 0, 7, 0, 0, 0));
    EXPECT_EQ(meter->getMode(1), 4);
    EXPECT_EQ(meter->modeText(1), std::string("нет сообщений"_cp));
    EXPECT_EQ(meter->getValidMask(1), 0x03);

    // Channels 2 and 3 have sent and channel 1 has not, yet the count is 3: it follows the highest
    // channel heard.
    receive(recordIndex(0, 3), two(1, 1));
    EXPECT_EQ(meter->getChannelCount(), 3);

    // Indexes run from 0 to 3. The error value for cos and sin is -2, because -1 is a possible
    // cosine.
    EXPECT_EQ(meter->getU(4), -1.0);
    EXPECT_EQ(meter->getActiveEnergy1(4), -1.0);
    EXPECT_EQ(meter->getCos(4), -2.0);
    EXPECT_EQ(meter->getSin(-1), -2.0);
    EXPECT_EQ(meter->getMode(4), 3);
    EXPECT_EQ(meter->frequencyText(4), "bad index");
    EXPECT_EQ(meter->getValidMask(4), 0);
}

// Channel 1 unless channel 2 or 3 has a strictly greater raw U; each over the divisor of its first U decimals.
TEST_F(Seppt, TheContactLineVoltageComesFromTheLargestRawU) {
    receive(recordIndex(3, 1), two(30000, 0));
    receive(recordIndex(3, 2), two(29000, 0));
    EXPECT_EQ(ucat(), 30000.0) << "no frequency record: divisor 1";
    // 0x10 gives U one decimal, divisor 10; 0x20 gives two, divisor 100. With both raw values at
    // 30000 channel 1 keeps its place and gives 3000.0, where channel 2 would have given 300.0.
    receive(recordIndex(4, 1), frequency(0, 0, 0, 0, 0x10, 0));
    receive(recordIndex(4, 2), frequency(0, 0, 0, 0, 0x20, 0));
    receive(recordIndex(4, 3), frequency(0, 0, 0, 0, 0x10, 0));
    receive(recordIndex(3, 2), two(30000, 0));
    receive(recordIndex(3, 3), two(29000, 0));
    EXPECT_EQ(ucat(), 3000.0) << "equal raw values do not move to channel 2";
    receive(recordIndex(4, 1), frequency(0, 0, 0, 0, 0x30, 0));
    receive(recordIndex(3, 3), two(31000, 0));
    EXPECT_EQ(ucat(), 3100.0) << "the divisor of channel 1 stays 10; channel 3 is greater";
    receive(recordIndex(4, 4), frequency(0, 0, 0, 0, 0xF0, 0));
    receive(recordIndex(3, 4), two(90000, 0));
    EXPECT_EQ(ucat(), 3100.0) << "channel 4 never counts";
}

}  // namespace
}  // namespace driver
