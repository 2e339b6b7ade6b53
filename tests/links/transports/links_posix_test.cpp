// The link tasks on real threads while the communicators' and the screens' threads read and set them: addresses,
// statuses, counters and block state are read and written from other threads, and the stop joins every task.
#include <gtest/gtest.h>

#include "facades/links.h"
#include "kernel/process/task.h"
#include "kernel/time/clock.h"
#include "links/transports/null_modem_link.h"
#include "links/transports/sulr_link.h"
#include "support/fixture.h"

namespace {

class LinksOnRealThreads : public kelvo::test::Fixture {};

TEST_F(LinksOnRealThreads, OtherThreadsReadAndSetTheLinksWhileTheirTasksRun) {
    for (const auto id : links::kStartOrder) links::linkById(static_cast<int>(id)).start();
    for (const auto id : links::kStartOrder) links::linkById(static_cast<int>(id)).activate();
    const double until = os::time() + 0.5;
    std::uint16_t address = 0;
    while (os::time() < until) {
        for (const auto id : links::kStartOrder) {
            auto& link = links::linkById(static_cast<int>(id));
            link.setNetAddress({{++address, 1}, 1});
            EXPECT_EQ(link.getNetAddress().net.address, address);
            (void)link.status();
            (void)link.lastDataReceiveTime();
            (void)link.counters().get("прин.от радио");
            link.requestUrgentSend();
            std::uint32_t sent = 0, received = 0;
            link.lastCounters(sent, received);
        }
        const std::uint8_t block[] = {1, 2, 3};
        CNullModemLink::instance(1).sendDataBlock(1, block, sizeof block);
        CSulrLink::instance().sendCommand(CSulrLink::kTestCommand);
        os::delay(0.01);
    }
    links::stopLinks();
    EXPECT_FALSE(CNullModemLink::instance(1).isRunning());
    EXPECT_FALSE(CNullModemLink::instance(2).isRunning());
    EXPECT_FALSE(CSulrLink::instance().isRunning());
}

}  // namespace
