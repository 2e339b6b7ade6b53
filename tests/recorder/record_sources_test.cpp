// The records' values as their owners give them: the tail unit's record with a unit current, the CAN events of
// the motion record from the system's link and from the data modem's own link, and the coach loading that the
// ground-data receiver has taken.
#include "recorder/trip_records/record_sources.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "../drivers/bhv/tail_unit.h"
#include "canopen/node/icanopen.h"
#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_kkm_braking.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/modem_fixture.h"
#include "groundlink/modem/modem_pdos.h"
#include "groundlink/train_data/coach_frames.h"
#include "groundlink/train_data/sim_data.h"
#include "groundlink/train_data/train_sim.h"
#include "recorder/trip_records/unit_records.h"

namespace recorder {
namespace {

using driver::bhv::BhvDevice;

class TailUnitRecord : public driver::bhv::test::TailUnitFixture {
protected:
    static RegRecord record() {
        RegRecord r{};
        buildTailUnit(r, sources::isTailUnitInUse(), sources::fillTailUnit);
        return r;
    }
    static bool inUse(const RegRecord& r) { return (r[1] & 0x08) != 0; }
};

TEST_F(TailUnitRecord, TheUnitFillsItsFieldsFromRecordByte1) {
    const RegRecord none = record();
    EXPECT_EQ(none[1], 0x40) << "without a unit only the common fields";
    EXPECT_TRUE(std::all_of(none.begin() + 2, none.begin() + 28, [](std::uint8_t b) { return b == 0; }));

    driver::bhv::setBhvBrakingEnabled(true);
    driver::bhv::startBhvEmulator();
    BhvDevice::instance()->requestAddress(0x1234);
    os::delay(3.0);
    const RegRecord r = record();
    EXPECT_TRUE(inUse(r));
    EXPECT_EQ(r[1] & 0x07, 7) << "the simulator's mark in its byte 0";
    EXPECT_EQ(r[1] & 0x60, 0x40) << "the packed mark stays";
    EXPECT_EQ(r[4], 0x34) << "the unit's address in its bytes 3-4";
    EXPECT_EQ(r[5], 0x12);
    EXPECT_EQ(r[3] & 0x10, 0x10) << "the unit answers: its byte 2 bit 4";
}

TEST_F(TailUnitRecord, InUseOnlyWhileBrakingWithTheUnitIsOnAndDistributedTractionOff) {
    driver::bhv::setBhvType(driver::bhv::Simulator);
    driver::bhv::startBhvEmulator();
    driver::bhv::setBhvBrakingEnabled(true);
    EXPECT_TRUE(inUse(record()));
    driver::bhv::setBhvBrakingEnabled(false);
    EXPECT_FALSE(inUse(record())) << "a unit configured and current, braking with it switched off";
    driver::bhv::setBhvBrakingEnabled(true);
    loco.rtOff = false;
    EXPECT_FALSE(inUse(record())) << "a locomotive of a distributed train";
}

class MotionCanEvents : public kelvo::test::InstallationFixture {
protected:
    static RegRecord record() {
        std::atomic<bool> coordinateSet{false};
        RegRecord r{};
        buildMotion(r, sources::motion(coordinateSet));
        return r;
    }
    /// The five CAN event bits of the system's link, then the modem's.
    static std::array<int, 10> events(const RegRecord& r) {
        std::array<int, 10> bits{};
        for (int i = 0; i < 5; ++i) {
            bits[i] = (r[2 + i] >> 7) & 1;
            bits[5 + i] = (r[7 + i] >> 7) & 1;
        }
        return bits;
    }
};

TEST_F(MotionCanEvents, TheModemsOwnLinkShowsEachEventInOneRecordAndNoSystemLinkShowsNone) {
    EXPECT_EQ(events(record()), (std::array<int, 10>{})) << "neither link exists";

    std::filesystem::create_directories(dictionaryDir());
    std::filesystem::copy_file(std::string(KELVO_DEMO_DIR) + "/tovuicts/tovu_2zi5d.dic", dictionaryDir() / "eos.dic");
    driver::LorkDriver::instance().construct();
    canopen::ICanopen* modem = driver::LorkDriver::instance().driver();
    ASSERT_NE(modem, nullptr);
    modem->getAdapterErrors().set(1);
    modem->getAdapterErrors().set(3);
    EXPECT_EQ(events(record()), (std::array<int, 10>{0, 0, 0, 0, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(events(record()), (std::array<int, 10>{})) << "read and cleared";
    modem->getAdapterErrors().setStatus(1);
    EXPECT_EQ(events(record()), (std::array<int, 10>{0, 0, 0, 0, 0, 0, 0, 1, 0, 1})) << "standing flag 0: 2 and 4";
}

class ReceivedCoachLoading : public groundlink::test::ModemOnNode {
protected:
    void SetUp() override {
        ModemOnNode::SetUp();
        groundlink::SimData::setInstance(&receiver);
    }
    void TearDown() override {
        groundlink::SimData::setInstance(nullptr);
        ModemOnNode::TearDown();
    }
    groundlink::SimData receiver;
};

TEST_F(ReceivedCoachLoading, IsTheListTheReceiverTookNotTheLoadersCopy) {
    using groundlink::test::coach;
    // The loader's store still holds the list it loaded before: four coaches of 80 t.
    groundlink::TrainSimCoaches previous;
    for (int i = 0; i < 4; ++i) previous.coaches.push_back({.asoup = 100, .W = 80, .L = 14.0f});
    groundlink::TrainSim::instance().setCoaches(previous);

    std::vector<groundlink::test::Coach> taken;
    for (int i = 0; i < 6; ++i) taken.push_back(coach(static_cast<std::uint16_t>(200 + i), 70, 141));
    for (const auto& frame : groundlink::test::coachFrames(9, taken)) fromModem(groundlink::kAsoupTrainCoaches, frame);
    ASSERT_EQ(receiver.getCoaches().coaches.size(), 6u) << "the receiver took the list";

    const std::vector<GroundCoach> recorded = sources::receivedCoaches();
    ASSERT_EQ(recorded.size(), 6u);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(recorded[i].t, 200u + static_cast<unsigned>(i));
        EXPECT_EQ(recorded[i].w, 70);
        EXPECT_DOUBLE_EQ(recorded[i].l, static_cast<double>(1.41f));
    }

    groundlink::SimData::setInstance(nullptr);
    EXPECT_TRUE(sources::receivedCoaches().empty()) << "no receiver, no list";
}

}  // namespace
}  // namespace recorder
