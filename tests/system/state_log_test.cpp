#include "system/state_log.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "facades/drivers.h"
#include "kernel/process/task.h"
#include "kernel/time/clock.h"
#include "rig/can_gateway.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(StateLogWithoutNode);
KELVO_TEST_IN_OWN_PROCESS(StateLogOnBus);

namespace {

constexpr std::uint32_t kSyncId = 0x80;  // the demo dictionaries' SYNC identifier

/// Puts a SYNC on the bus every 0.1 s until told to stop: the driver layer's start waits for the first one.
class SyncSender final : public Task {
public:
    explicit SyncSender(rig::CanGateway& gateway) : Task(0, "SyncSender"), _gateway(gateway) {}
    void finish() {
        _finish = true;
        join(-1.0);
    }

protected:
    void body() override {
        while (!_finish) {
            _gateway.send({kSyncId, false, false, {}});
            os::delay(0.1);
        }
    }

private:
    rig::CanGateway& _gateway;
    std::atomic<bool> _finish{false};
};

/// The driver layer as a SYNC consumer on the test gateway, so that the test decides when each SYNC comes.
class StateLogOnBus : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        putDemoDictionaries();
        put("data/driver.ini", "adapter TCP\nadapter_channel 0\nsyncsrv disable\n");
        driver::setCanTcpPort(0, gateway.port());
        driver::initDrivers();
        SyncSender sender(gateway);
        sender.start();
        driver::startDrivers();
        sender.finish();
        ASSERT_TRUE(gateway.waitForConnections(1, 2.0));
    }
    void TearDown() override {
        driver::stopDrivers();
        InstallationFixture::TearDown();
    }

    std::vector<std::string> logLines() const {
        std::istringstream text(contentOf(programDir() / "log.csv"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    rig::CanGateway gateway;
};

TEST_F(StateLogOnBus, OneLinePerSyncAppendedAfterTheOldRunWithDecimalCommas) {
    constexpr int kSyncs = 5;
    put(programDir() / "log.csv", "an earlier run\n");
    theStateLog().startLog();
    os::delay(0.5);
    for (int i = 0; i < kSyncs; ++i) {
        ASSERT_TRUE(gateway.send({kSyncId, false, false, {}}));
        os::delay(0.1);  // longer than the sampler's 20 ms, so that it waits again before the next SYNC
    }
    os::delay(2.0 * StateLogWr::kWritePeriod);
    theStateLog().stopLog();

    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u + kSyncs);
    EXPECT_EQ(lines[0], "an earlier run");
    EXPECT_EQ(lines[1] + "\n", StateLog::kHeader);
    for (int i = 0; i < kSyncs; ++i) {
        const std::string& line = lines[2 + i];
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 9) << line;
        EXPECT_EQ(line.find('.'), std::string::npos) << "decimal commas only: " << line;
        EXPECT_NE(line.find("; 0,0;"), std::string::npos) << "standstill written as a blank and 0,0: " << line;
    }
}

using StateLogWithoutNode = kelvo::test::InstallationFixture;

TEST_F(StateLogWithoutNode, WritesTheHeaderAndSamplesNothing) {
    theStateLog().startLog();
    EXPECT_FALSE(theStateLog().isRunning()) << "a sampler without a node would wait for ever";
    os::delay(2.0 * StateLogWr::kWritePeriod);
    theStateLog().stopLog();
    EXPECT_EQ(contentOf(programDir() / "log.csv"), StateLog::kHeader);
}

// "log.csv" deleted from the service menu ("Удал. логи") while the state log runs: the lines that follow go into a
// file begun anew, which opens with the header, not into the removed file.
TEST_F(StateLogWithoutNode, GoesOnInANewFileWithItsHeaderWhenItsFileIsRemoved) {
    StateLogWr writer;
    writer.open();
    writer.start();
    writer.append("before\n");
    os::delay(2.0 * StateLogWr::kWritePeriod);
    ASSERT_TRUE(std::filesystem::remove(programDir() / "log.csv"));
    writer.append("after\n");
    os::delay(2.0 * StateLogWr::kWritePeriod);
    writer.stop();
    writer.join(-1.0);
    EXPECT_EQ(contentOf(programDir() / "log.csv"), std::string(StateLog::kHeader) + "after\n");
}

}  // namespace
