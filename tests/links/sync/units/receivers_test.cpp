// Every receiver of the units takes only its own codes, whatever bytes they carry, and leaves only finite values
// behind.
#include <algorithm>
#include <cmath>
#include <random>

#include "../sync_fixture.h"
#include "links/sync/units/brake_info_sync.h"
#include "links/sync/units/coord_sync.h"
#include "links/sync/units/debug_sync.h"
#include "links/sync/units/failures_sync.h"
#include "links/sync/units/setpoint_edit.h"
#include "links/sync/units/setpoint_sync.h"
#include "links/sync/units/velocity_sync.h"
#include "links/sync/units/vlim_sync.h"
#include "sensors/sensors.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Receivers);

namespace {

// Feeds every possible command code, with random bytes behind it, to each receiver singleton and
// compares the answer of process() with a table of the codes it owns. The receivers keep their
// state through the whole run, and the values they expose are read once at the end, to show that
// no byte pattern left an infinity or a NaN.
class Receivers : public kelvo::test::SyncFixture {};

TEST_F(Receivers, EachTakesItsOwnCodesWithAnyBytesAndKeepsFiniteValues) {
    workMode(10, rt::Role::Slave);
    sensors::dps::setX(20000.0, false);
    const struct {
        rt::CRTMsgReceiver* receiver;
        // Codes may overlap: 214 belongs to both velocity receivers, so every receiver is asked
        // about every command instead of stopping at the first that takes it.
        std::vector<int> codes;
    } receivers[] = {
        {&links::CRTCoordRcv::instance(), {152}},
        {&links::CRTCurrentsRcv::instance(), {146}},
        {&links::CRTMaxVlimRcv::instance(), {208}},
        {&links::CRTNextVlimRcv::instance(), {210}},
        {&links::CRTUstavkiRcv::instance(), {225, 226}},
        {&links::CRTUstEditRcv::instance(), {228}},
        {&links::CRTPressureInfoRcv::instance(), {147}},
        {&links::CRTTractInfoRcv::instance(), {145}},
        {static_cast<rt::CRTMsgReceiver*>(&links::CRTVelocity1::instance()), {214}},
        {static_cast<rt::CRTMsgReceiver*>(&links::CRTVelocity2::instance()), {214, 215}},
        {&links::CRTFailuresRcv::instance(), {229, 230}},
        {&links::CRTDbgCmdRcv::instance(), {231}},
        {&links::CRTEmyRcv::instance(), {213}},
    };
    // The constant seed gives the same sequence of numbers in each run, so a failure can be
    // repeated.
    std::mt19937 random(20261229);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int code = 0; code < 256; ++code) {
        // 16 byte patterns for each of the 256 codes make 4096 commands for each receiver.
        for (int k = 0; k < 16; ++k) {
            const rt::CmdId id =
                rt::makeCmdId(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(byte(random)),
                              static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)));
            for (const auto& r : receivers) {
                const bool own = std::find(r.codes.begin(), r.codes.end(), code) != r.codes.end();
                // Checked both ways: an own code must be taken whatever its bytes, and a foreign
                // one must be refused.
                EXPECT_EQ(r.receiver->process(id), own) << "code " << code;
            }
        }
    }
    double v = 0.0, x = 0.0;
    links::CRTNextVlimRcv::instance().get(v, x);
    for (const double value :
         {v, x, sensors::dps::x(), links::CRTCurrentsRcv::instance().armatureCurrent(),
          links::CRTUstavkiRcv::instance().fMax(), links::CRTPressureInfoRcv::instance().pers(),
          links::CRTTractInfoRcv::instance().force(), links::CRTVelocity1::instance().coefficient(),
          links::CRTVelocity2::instance().coefficient(), links::CRTVelocity1::instance().lastRemoteSpeed()})
        EXPECT_TRUE(std::isfinite(value)) << value;
    EXPECT_EQ(count(links::CRTFailuresRcv::instance().view(), "\n"), 5) << "six lines";
}

}  // namespace
