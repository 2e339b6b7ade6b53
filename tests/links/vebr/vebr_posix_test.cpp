// Both VEBR tasks on real threads while the communicators', the screens' and the recorder's threads read and set
// them: switches, commands, modes, blocks, statuses and measurements; the stop joins both tasks.
#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "links/vebr/vebr_link.h"
#include "support/fixture.h"

namespace {

class VebrOnRealThreads : public kelvo::test::Fixture {};

TEST_F(VebrOnRealThreads, OtherThreadsUseTheLinksWhileTheirTasksRunAndTheStopJoinsThem) {
    CVebrLink* links[] = {&CVebrLink::instance(), &CVebrLink::cqpskInstance()};
    for (auto* link : links) {
        link->start();
        link->activate();
    }
    const double until = os::time() + 0.5;
    bool on = false;
    while (os::time() < until) {
        on = !on;
        for (auto* link : links) {
            link->setNetAddress({{1, 1}, 1});
            link->queueModemCommand(0);
            link->setAdaptive(on);
            link->resetModem();
            link->reconfigure();
            link->setMode(on ? "+cpml" : "+cpmh", on ? "CPML OK" : "CPMH OK");
            (void)link->status();
            (void)link->vswr();
            (void)link->noiseLevel();
            (void)link->receiveProgress();
            (void)link->sendingBlockKind();
            (void)link->takeEventFlag();
            const std::uint8_t block[] = {1, 2, 3};
            link->sendDataBlock(1, block, sizeof block);
        }
        os::delay(0.01);
    }
    for (auto* link : links) link->stop();
    for (auto* link : links) EXPECT_FALSE(link->isRunning());
}

}  // namespace
