// The speed correction: one exchange of speeds and deviations between slave and master, the limited ratio, the
// trimmed mean of the samples and the velocity log of the service mode.
#include "links/sync/units/velocity_sync.h"

#include "../sync_fixture.h"
#include "kernel/settings/paths.h"
#include "platform/files.h"
#include "sensors/sensors.h"
#include "support/own_process.h"
#include "ui/core/screen.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(VelocitySync);

namespace {

using links::CRTVelocity;
using links::CRTVelocity1;
using links::CRTVelocity2;
using rt::makeCmdId;

constexpr double kmh(double v) {
    return v / 3.6;
}

/// Byte 3 of a deviation of d × 0.02 km/h.
constexpr std::uint8_t deviation(int d) {
    return static_cast<std::uint8_t>(d & 0xFF);
}

class VelocitySync : public kelvo::test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        sensors::dps::setEmulation(true);
        sensors::dps::emuSet(0.0, kmh(50.0), 0.0);
    }
    void TearDown() override {
        sensors::setEmulation(false);
        SyncFixture::TearDown();
    }
    static std::string velocityLog() {
        return platform::fs::readFile(kernel::getPath(kernel::kPathLogs) + "sync_vel.log").value_or("");
    }

    kelvo::test::SyncChannel master;
    kelvo::test::SyncChannel slave;
};

TEST_F(VelocitySync, TheMasterAnswersTheSlavesSpeedWithItsOwnAndItsLimitedDeviation) {
    workMode(10, rt::Role::Master);
    CRTVelocity2::instance().registerUnit(master);
    EXPECT_EQ(master.next().code(), 144) << "only an answer";

    master.receive(CRTVelocity::speedCommand(kmh(60.0), 0.0));
    EXPECT_DOUBLE_EQ(CRTVelocity2::instance().lastRemoteSpeed(), kmh(60.0));
    // 60 / 50 is limited to 1 + 2.5 / 80: 2.5 km/h in 0.02 km/h.
    EXPECT_EQ(master.next(), makeCmdId(214, 0x88, 0x13, 125));
    master.ack();
    EXPECT_EQ(master.next().code(), 144);

    // Own speed 9 km/h: no ratio.
    sensors::dps::emuSet(0.0, kmh(9.0), 0.0);
    master.receive(CRTVelocity::speedCommand(kmh(60.0), 0.0));
    EXPECT_EQ(master.next().bytes[3], 0);
}

TEST_F(VelocitySync, TheCoefficientIsOneUntilFiveSamplesThenTheirTrimmedMean) {
    workMode(10, rt::Role::Master);
    CRTVelocity2::instance().registerUnit(master);
    CRTVelocity& common = CRTVelocity2::instance();
    master.receive(CRTVelocity::speedCommand(kmh(60.0), 0.0));  // own deviation +2.5 km/h

    // Each sample is half the difference of the own ratio 1.03125 and the slave's.
    const struct {
        int slaveDeviation;
        double coefficient;
    } samples[] = {{-125, 1.0}, {125, 1.0}, {0, 1.0}, {-25, 1.0}, {25, (1.015625 + 1.01875 + 1.0125) / 3}};
    for (const auto& s : samples) {
        master.receive(makeCmdId(215, 0, 0, deviation(s.slaveDeviation)));
        EXPECT_DOUBLE_EQ(common.coefficient(), s.coefficient) << s.slaveDeviation;
    }
    EXPECT_DOUBLE_EQ(common.correctedDpsScale(), common.coefficient() * kmh(50.0));
    EXPECT_NEAR(common.correctionDeviation(), kmh((common.coefficient() - 1.0) * 80.0), 1e-12);

    // Eleven more samples of 1.0: the oldest (1.03125) has gone.
    master.receive(CRTVelocity::speedCommand(kmh(50.0), 0.0));  // own ratio 1
    for (int k = 0; k < 11; ++k) master.receive(makeCmdId(215, 0, 0, 0));
    EXPECT_DOUBLE_EQ(common.coefficient(), (15.046875 - 1.0 - 1.01875) / 13);
}

TEST_F(VelocitySync, TheSlaveOpensEveryTenSecondsAndAnswersTheMastersReplyWithItsDeviation) {
    workMode(10, rt::Role::Slave);
    CRTVelocity1::instance().registerUnit(slave);
    EXPECT_EQ(slave.next(), makeCmdId(214, 0x88, 0x13, 0));
    slave.ack();
    EXPECT_EQ(slave.next().code(), 144);

    // The master at 60 km/h, its deviation -2.5 km/h: the slave's sample is 1.03125.
    slave.receive(CRTVelocity::speedCommand(kmh(60.0), -2.5));
    EXPECT_EQ(slave.next(), makeCmdId(215, 0, 0, 125));
    slave.ack();
    EXPECT_EQ(slave.next().code(), 144);

    slave.receive(CRTVelocity::speedCommand(kmh(60.0), -2.5));
    os::delay(10.0);
    EXPECT_EQ(slave.next().code(), 214) << "a new exchange replaces the reply not yet sent";
}

TEST_F(VelocitySync, TheServiceModeLogsEachSampleThatCorrects) {
    workMode(10, rt::Role::Master);
    CRTVelocity2::instance().registerUnit(master);
    master.receive(CRTVelocity::speedCommand(kmh(50.0), 0.0));
    master.receive(makeCmdId(215, 0, 0, 0));
    EXPECT_EQ(velocityLog(), "") << "not in the driver's mode";

    ui::UserInterface::setMode(ui::kServiceMode);
    master.receive(makeCmdId(215, 0, 0, 0));
    EXPECT_EQ(velocityLog(), "") << "both ratios 1";
    master.receive(makeCmdId(215, 0, 0, deviation(-50)));
    const std::string line = velocityLog();
    EXPECT_EQ(count(line, "\t"), 7) << line;
    EXPECT_NE(line.find("\t50.0\t 0.0\t50.0\t 0.00\t-1.00\t 0.50\t 0.00\n"), std::string::npos) << line;
}

}  // namespace
