// The registrator on real threads: requests, train changes and command logs arrive from other threads while it
// records, and its stop ends both of its threads with every record written.
#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "kernel/time/clock.h"
#include "recorder/trip_records/registrator.h"
#include "support/installation.h"

namespace recorder {
namespace {

class RegistratorThreads : public kelvo::test::InstallationFixture {};

TEST_F(RegistratorThreads, RequestsFromOtherThreadsWhileItRecords) {
    controller::setRegistrationLog(true);
    RM& rm = RM::instance();
    rm.startAll();
    rm.setActive(true);
    const double end = os::time() + 2.0;
    for (std::uint8_t i = 0; os::time() < end; ++i) {
        rm.requestTailUnitRecord();
        rm.requestControllerRecord();
        rm.resetCounters();
        rm.onRtCommandSent({0x20, i, 0, 0});
        rm.onRtCommandReceived({0x21, i, 0, 0}, (i & 1) != 0);
        os::delay(0.01);
    }
    rm.setActive(false);
    rm.stopAll();
    controller::setRegistrationLog(false);
    EXPECT_EQ(rm.log().pending(), 0u);
    const std::string bytes = contentOf("bin/cartrig.img");
    ASSERT_EQ(bytes.size() % 32, 0u);
    EXPECT_GE(bytes.size() / 32, 1u) << "at least one KLUB-U record a second";
    for (std::size_t i = 0; i < bytes.size() / 32; ++i) {
        RegRecord r;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * 32), 32, r.begin());
        EXPECT_EQ(r[30] << 8 | r[31], recordCrc(r)) << "record " << i;
    }
    EXPECT_EQ(rm.sentRtCommands().size(), RM::kRtCommandLog);
}

}  // namespace
}  // namespace recorder
