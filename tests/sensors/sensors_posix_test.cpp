// Unit-driver threads write the sensors while others read them and come and go as listeners: only real threads
// (under the thread sanitizer) can show a race.
#include <atomic>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/thread.h"
#include "sensors/fake_neighbours.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/pneumatic/kkm_sensor.h"
#include "sensors/pneumatic/pressure_sensor.h"
#include "sensors/signal/alsn_sensor.h"

namespace {

using kelvo::test::FakeNeighbours;

/// Counts its calls and fails the test when called after its removal returned.
struct CountingListener final : sensors::ISensorListener {
    void onSensorEvent(int) override {
        EXPECT_FALSE(removed.load()) << "called after removeListener returned";
        calls.fetch_add(1);
    }
    std::atomic<int> calls{0};
    std::atomic<bool> removed{false};
};

TEST(SensorsPosix, DriversWriteWhileListenersComeAndGoAndReadersRead) {
    FakeNeighbours world;
    sensors::KkmSensor valve(world);
    sensors::AlsnSensor signal(world);
    sensors::MiscSensor inputs(world);
    std::atomic<bool> stop{false};

    platform::Thread driver;
    driver.start(
        [&] {
            for (int i = 0; !stop.load(); ++i) {
                valve.setPosition(i % 2 == 0 ? sensors::kkm::Running : sensors::kkm::Lap);
                signal.setLight(i % 2 == 0 ? sensors::alsn::Green : sensors::alsn::Yellow);
                inputs.setMachinistIntervention(i % 2 == 0);
                inputs.setMK(i % 3 == 0);
            }
        },
        {.name = "driver"});

    int readings = 0;
    for (int round = 0; round < 200; ++round) {
        CountingListener listener;
        valve.addListener(&listener);
        signal.addListener(&listener);
        inputs.addListener(&listener);
        while (listener.calls.load() < 3) platform::sleepMs(0);
        readings += static_cast<int>(valve.position()) + static_cast<int>(signal.light()) + inputs.isMK() +
                    inputs.isMachinistIntervention();
        valve.removeListener(&listener);
        signal.removeListener(&listener);
        inputs.removeListener(&listener);
        listener.removed = true;
    }
    stop = true;
    driver.join(-1);
    EXPECT_GT(readings, 0);
}

/// The pre-trip test's world: asked by the tightness meter, it reads the equalising-reservoir pressure on another
/// thread, as the pre-trip screen does under the test's lock while the test asks whether it is due. The reader is
/// joined only after the record is handled, so that a sensor that keeps its lock fails the test instead of hanging it.
struct PretripReadingWorld final : FakeNeighbours {
    bool needPretripTest() override {
        if (!started) {
            started = true;
            reader.start(
                [this] {
                    (void)sensor->Pers();
                    read = true;
                },
                {.name = "screen"});
        }
        constexpr int kLimitMs = 2000;
        for (int waited = 0; waited < kLimitMs && !read.load(); ++waited) platform::sleepMs(1);
        readInTime = readInTime && read.load();
        return pretrip;
    }
    sensors::PressureSensor* sensor = nullptr;
    platform::Thread reader;
    bool started = false;
    std::atomic<bool> read{false};
    bool readInTime = true;
};

TEST(SensorsPosix, APressureRecordFeedsTheMeterWithoutHoldingTheSensor) {
    PretripReadingWorld world;
    sensors::TMSolidityMeter meter(world);
    sensors::PressureSensor sensor(world, meter);
    world.sensor = &sensor;
    const double record[4] = {0.0, 500000.0, 500000.0, 900000.0};
    sensor.setFromDriver(record);
    world.reader.join(-1);
    EXPECT_TRUE(world.readInTime) << "another thread could not read a pressure while the meter was fed";
    EXPECT_EQ(sensor.Pers(), 500000.0);
}

}  // namespace
