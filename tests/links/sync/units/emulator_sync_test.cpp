// The slave's emulated train follows the master's: the coordinate that the emulator synchronisation sets is the
// emulated train's as well as the system's.
#include <gtest/gtest.h>

#include "../sync_fixture.h"
#include "drivers/emulator/train_emulator.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "links/sync/units/debug_sync.h"
#include "sensors/sensors.h"

namespace {

class EmulatorSync : public kelvo::test::SyncFixture {
protected:
    void TearDown() override {
        TrainEmu::setActive(false);
        SyncFixture::TearDown();
    }

    kelvo::test::SyncChannel slave;
};

// A slave that fell 200 m behind while its link was cut is placed where the master says, in the emulated train too:
// the emulator gives the coordinate anew at each of its steps.
TEST_F(EmulatorSync, AFarOffSlaveIsMovedInItsEmulatedTrain) {
    workMode(10, rt::Role::Slave);
    rt::setSlave();
    TrainEmu::setActive(true);
    sensors::dps::setX(9800.0, false);
    TrainEmu::trainEmulator().setX(9800.0);
    links::CRTEmyRcv::instance().registerUnit(slave);
    slave.receive(rt::makeCmdId(213, 36, 200, 0));  // 36 km/h at 200 × 50 m
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 10000.0);
    EXPECT_DOUBLE_EQ(TrainEmu::trainEmulator().getX(), 10000.0);
}

}  // namespace
