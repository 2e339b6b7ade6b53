// The pressure units on the CAN gateway: once the registration unit has named the section, the raw channels of
// both units reach the pressure sensor by the section in use and by whether the main reservoir is measured.
#include <gtest/gtest.h>

#include "canopen/node/icanopen.h"
#include "drivers/bav/bav_pressure.h"
#include "drivers/cartridge/cu200_monitor.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer_on_gateway.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "kernel/time/clock.h"
#include "rig/can_gateway.h"
#include "rig/sdo_peer.h"
#include "sensors/pneumatic/pressure_sensor.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(BavConversion);
KELVO_TEST_IN_OWN_PROCESS(BavOnBus);

namespace driver {
namespace {

// Packs three channels into a six-byte record, low byte first: 16834 is 0x41C2 and goes out as C2
// 41.
std::vector<std::uint8_t> raw(std::uint16_t ch1, std::uint16_t ch2, std::uint16_t ch3) {
    return {static_cast<std::uint8_t>(ch1), static_cast<std::uint8_t>(ch1 >> 8),
            static_cast<std::uint8_t>(ch2), static_cast<std::uint8_t>(ch2 >> 8),
            static_cast<std::uint8_t>(ch3), static_cast<std::uint8_t>(ch3 >> 8)};
}

// 12024 is zero pressure and 4810 counts make 100000 Pa: (36074 - 12024) * 100000 / 4810 = 500000.
// Raw values below the zero give 0, not a negative pressure, and fractions are dropped: one count
// is 20.79 Pa and becomes 20, and the largest raw value gives 1112494.8, which becomes 1112494.
TEST(BavConversion, RawValuesBecomePascal) {
    for (const auto& [r, pa] : std::initializer_list<std::pair<std::uint16_t, double>>{
             {36074, 500000.0}, {60124, 1000000.0}, {12024, 0.0}, {0, 0.0}, {65535, 1112494.0}, {12025, 20.0}})
        EXPECT_EQ(BavPressure::toPa(r), pa) << r;
}

class BavOnBus : public test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(1);
    }
    void TearDown() override {
        stopLayer();
        // The setting is global and outlives the test, so it is put back for whatever runs next in
        // this process.
        controller::set_enabled_pmrs(true);
        LayerOnGateway::TearDown();
    }
    // Sends one record and waits 50 ms, so that the driver has taken it before the caller reads
    // the sensor or sends the other unit's record.
    void send(std::uint32_t index, std::vector<std::uint8_t> data) {
        gateway.send({rpdo(index), false, false, std::move(data)});
        os::delay(0.05);
    }
    // Gathers the four readings so that one comparison checks them together; a value that leaked
    // into the wrong place shows up even when the expected one is right. The order is cylinder,
    // reservoir, line, main reservoir.
    struct Pressures {
        double cyl, ers, lin, mrs;
        friend bool operator==(const Pressures&, const Pressures&) = default;
    };
    Pressures pressures() {
        const auto& s = sensors::thePressureSensor();
        return {s.Pcyl(consts::OwnSection), s.Pers(), s.Plin(consts::OwnSection), s.Pmrs()};
    }
};

// Raw values that convert to exact multiples of 100000 Pa, so the pressures can be compared
// without a tolerance.
constexpr std::uint16_t kOneAtm = 12024 + 4810;
constexpr std::uint16_t kTwoAtm = 12024 + 2 * 4810;
constexpr std::uint16_t kThreeAtm = 12024 + 3 * 4810;
constexpr std::uint16_t kFourAtm = 12024 + 4 * 4810;

TEST_F(BavOnBus, NothingIsTakenBeforeTheSectionIsKnownThenBySectionAndMainReservoir) {
    send(0x1450, raw(kOneAtm, kTwoAtm, kThreeAtm));
    EXPECT_EQ(pressures(), (Pressures{0, 0, 0, 0})) << "the reader's first read comes after 15 s";

    os::delay(16.0);
    ASSERT_EQ(CCu200DataReader::instance()->getSectNumber(), 1);
    send(0x1450, raw(kOneAtm, kTwoAtm, kThreeAtm));
    // Channels 1 and 2 carry four atmospheres, a value found nowhere in the expected result, so
    // taking either of them by mistake would be seen. Only channel 3 is used, as the cylinder.
    send(0x1451, raw(kFourAtm, kFourAtm, kOneAtm));
    EXPECT_EQ(pressures(), (Pressures{100000, 200000, 100000, 300000}))
        << "section 1, main reservoir measured: unit 1 gives line, reservoir and main; unit 2 only the cylinder";

    controller::set_enabled_pmrs(false);
    // Channel 3 now goes to the cylinder. The main reservoir gets no new value and keeps the
    // 300000 from before.
    send(0x1450, raw(kTwoAtm, kTwoAtm, kFourAtm));
    send(0x1451, raw(kOneAtm, kOneAtm, kThreeAtm));
    EXPECT_EQ(pressures(), (Pressures{400000, 200000, 200000, 300000}))
        << "without the main reservoir unit 1's third channel is the cylinder and unit 2 is ignored";

    // The registration unit now names section 2. The reader notices only at a later read of its
    // own, hence the wait of 61 s.
    unit.set(0x2906, 1, {2});
    os::delay(61.0);
    ASSERT_EQ(CCu200DataReader::instance()->getSectNumber(), 2);
    send(0x1450, raw(kFourAtm, kFourAtm, kFourAtm));
    // In section 2 this unit supplies line, reservoir and cylinder: 3, 1 and 2 atmospheres. The
    // fours sent by unit 1 just before must not appear anywhere.
    send(0x1451, raw(kThreeAtm, kOneAtm, kTwoAtm));
    EXPECT_EQ(pressures(), (Pressures{200000, 100000, 300000, 300000}))
        << "section 2 without the main reservoir: unit 1 ignored altogether";
    controller::set_enabled_pmrs(true);
    send(0x1450, raw(0, 0, kFourAtm));
    EXPECT_EQ(pressures().mrs, 400000) << "with it, unit 1's third channel is the main reservoir";

    // The text shows raw counts, not pascals: 12024 + 3 * 4810 = 26454, channel 1 of unit 2's last
    // record.
    EXPECT_NE(moduleInfo("raw BAV pressure", "").find("     sec2:\nch1  " + std::to_string(kThreeAtm)),
              std::string::npos);
}

}  // namespace
}  // namespace driver
