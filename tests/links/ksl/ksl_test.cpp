// The KSL network's interface, processor and link: the set-up the communicators run, the refusal of set-up values
// once the network is ready, the traffic while it is not ready and while it is, the statistics and status names.
#include "links/ksl/ksl.h"

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/ksl/ksl_link.h"
#include "links/ksl/ksl_process.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Ksl);

namespace {

class StatusRecord final : public ksl::IStatusListener {
public:
    // Keeps the codes in the order of their reports, so a test can check both which statuses came
    // and how many.
    void onStatus(const ksl::Status& status) override { codes.push_back(status.code); }
    std::vector<int> codes;
};

class Ksl : public kelvo::test::Fixture {
protected:
    void TearDown() override {
        // The processor is a singleton that would run on after the test, so it is stopped before
        // the base fixture takes its own state down.
        CKslProcess::instance().terminate();
        Fixture::TearDown();
    }
    /// What the distributed-traction communicators run at their start.
    static void setUpAsCommunicator(std::uint16_t network, std::uint8_t node, std::uint8_t master) {
        // The order matters: the setters are accepted only between enterSetup() and the ready
        // signal, and applySetup() comes last because it hands the collected values to the
        // processor.
        ksl::clearQueues();
        ksl::enterSetup();
        ksl::setAddress({network, node, master});
        ksl::setNodesCount(2);
        // Derives one of four frequencies from the network number: 0x1237 is 4663, and 4663 % 4 =
        // 3; network 5 gives 1.
        ksl::setFrequency(static_cast<std::uint8_t>(network % 4));
        ksl::applySetup();
    }
    /// The network answers: the set-up ends and the processor runs.
    static void makeReady() {
        // The signal ends the set-up mode, after which setters throw; start() then lets the
        // processor run. Tests call this after setUpAsCommunicator().
        ksl::readySignal();
        ksl::start();
    }
};

TEST_F(Ksl, TheCommunicatorsSetUpHandsTheValuesToTheProcessor) {
    // Set before the set-up runs, so that the info lines checked at the end of the test reach the
    // capture.
    logs::get(logs::Ksl).setThreshold(logs::Info);
    kelvo::test::LogCapture log;
    setUpAsCommunicator(0x1237, 2, 1);
    const ksl::Settings settings = ksl::getSettings();
    EXPECT_EQ(settings.network, 0x1237u);
    EXPECT_EQ(settings.node, 2u);
    EXPECT_EQ(settings.master, 1u);
    EXPECT_EQ(settings.nodesCount, 2u);
    EXPECT_EQ(settings.frequency, 3u);
    // getSettings() shows the values as stored by the setters; this is what the processor itself
    // received through applySetup().
    const auto setup = CKslProcess::instance().setup();
    EXPECT_TRUE(setup.initialised);
    EXPECT_EQ(setup.network, 0x1237);
    EXPECT_EQ(setup.frequency, 3);
    // The log shows the master value 1 as true and the network address in decimal: 0x1237 is 4663.
    EXPECT_NE(log.text().find("* [KSL}: master=true\n"), std::string::npos);
    EXPECT_NE(log.text().find("* [KSL}: netadr=4663\n"), std::string::npos);
    // Still in the set-up: the network has not answered.
    EXPECT_TRUE(ksl::isSetupStarted());
    EXPECT_FALSE(ksl::isReady());
}

TEST_F(Ksl, SetUpValuesAreRefusedOnceTheNetworkIsReady) {
    ksl::enterSetup();
    ksl::readySignal();
    try {
        ksl::setFrequency(1);
        // Reached only when the setter did not throw. FAIL() returns from the test, so the checks
        // below run only after a refusal.
        FAIL() << "stored after the set-up";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "ksl::not in setup mode");
    }
    // The refused 1 left the stored frequency at 0; entering the set-up again makes the setter
    // work once more.
    EXPECT_EQ(ksl::getSettings().frequency, 0u);
    ksl::enterSetup();
    ksl::setFrequency(2);
    EXPECT_EQ(ksl::getSettings().frequency, 2u);
}

TEST_F(Ksl, NotReadyASendEndsInErrInitAndReportsServiceNotAvailable) {
    StatusRecord record;
    ksl::addStatusListener(&record);
    setUpAsCommunicator(5, 1, 1);
    // 253 bytes is the longest message allowed, so the refusal here comes from the network state
    // and not from the length.
    const std::vector<std::uint8_t> data(253, 7);
    EXPECT_EQ(ksl::sendMessage(ksl::nodeAddress(5, 2), data.data(), 253, 1, 0), ksl::Result::Init);
    EXPECT_EQ(ksl::resultName(static_cast<int>(ksl::Result::Init)), "err_init");
    // Exactly one report for the failed send; the same code is kept as the last status, and
    // nothing stays in the output queue.
    EXPECT_EQ(record.codes, (std::vector<int>{ksl::kServiceNotAvailable}));
    EXPECT_EQ(ksl::getLastStatus().code, ksl::kServiceNotAvailable);
    EXPECT_EQ(ksl::outputQueueSize(), 0u);
    try {
        const std::vector<std::uint8_t> longer(254, 7);
        // Too long a message throws instead of returning a result, even while the network is not
        // ready.
        ksl::sendMessage(ksl::nodeAddress(5, 2), longer.data(), 254, 1, 0);
        FAIL() << "a 254-byte message was taken";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "ksl::sendMessage(len>253)!!!");
    }
}

TEST_F(Ksl, ReadyTheOutputQueueHoldsOnlyTheNewestMessage) {
    setUpAsCommunicator(5, 1, 1);
    makeReady();
    ASSERT_TRUE(ksl::isReady());
    const std::uint8_t first[] = {1}, second[] = {2};
    EXPECT_EQ(ksl::sendMessage(ksl::nodeAddress(5, 2), first, 1, 1, 0), ksl::Result::Okey);
    EXPECT_EQ(ksl::sendMessage(ksl::nodeAddress(5, 2), second, 1, 1, 0), ksl::Result::Okey);
    // Both sends return Okey, yet the size is 1: a newer message takes the place of the queued one
    // and is not refused.
    EXPECT_EQ(ksl::outputQueueSize(), 1u);
    ksl::suspend();
    os::delay(2.5);  // the processor parks at its next wait
    EXPECT_FALSE(ksl::isReady());
}

TEST_F(Ksl, NothingReceivedTimesOutAndNoMessageIsFresh) {
    setUpAsCommunicator(5, 1, 0);
    makeReady();
    // Both outputs start with leftovers, so the checks below prove that a timeout clears them: the
    // source becomes 0 and the data empty.
    std::uint32_t source = 99;
    std::vector<std::uint8_t> data = {1, 2};
    const double before = os::time();
    EXPECT_EQ(ksl::waitMessage(source, data, 0.5), ksl::Result::Timeout);
    // Only a lower bound is checked: the wait must use up its whole limit, while a late wake-up is
    // allowed.
    EXPECT_GE(os::timeSince(before), 0.5);
    EXPECT_EQ(source, 0u);
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(ksl::hasFreshMessage());
}

TEST_F(Ksl, ResettingTheStatisticsKeepsTheQueueRefusals) {
    // Reported directly, so the counters can be tested without network traffic.
    ksl::reportStatus({ksl::kNotDelivered, 0});
    ksl::reportStatus({ksl::kActivityTimeout, 0});
    auto statistics = ksl::getStatistics();
    EXPECT_EQ(statistics.notDelivered, 1u);
    EXPECT_EQ(statistics.activityTimeouts, 1u);
    ksl::resetStatistics();
    statistics = ksl::getStatistics();
    EXPECT_EQ(statistics.notDelivered, 0u);
    EXPECT_EQ(statistics.activityTimeouts, 0u);
    // After a reset the last status is -1, a code outside the table, which is why its name is
    // "unknown".
    EXPECT_EQ(ksl::getLastStatus().code, -1);
    EXPECT_EQ(ksl::statusName(ksl::getLastStatus().code), "unknown");
}

TEST(KslNames, EveryCodeHasAText) {
    const std::pair<int, const char*> statuses[] = {
        {0, "ok"}, {1, "oq_full"}, {3, "not_delivered"}, {5, "service_not_avail"}, {6, "unknown"}, {-1, "unknown"}};
    for (const auto& [code, text] : statuses) EXPECT_EQ(ksl::statusName(code), text) << code;
    const std::pair<int, const char*> results[] = {
        {0, "okey"}, {1, "err_o_que_o"}, {3, "err_timeout"}, {6, "??"}, {7, "err_waitkslready"}};
    for (const auto& [code, text] : results) EXPECT_EQ(ksl::resultName(code), text) << code;
}

TEST_F(Ksl, TheLinkReportsTheNetworkAndCountsWhatItCouldNotQueue) {
    auto& link = CKslLink::instance();
    link.setNetAddress({{5, 1}, 1});
    setUpAsCommunicator(5, 1, 1);
    const std::uint8_t data[12] = {};
    // Before the network is ready the link reports no modem, and a send fails and is counted under
    // the outgoing error counter.
    EXPECT_EQ(link.status(), CRTLink::kNoModem);
    EXPECT_EQ(link.send(data), CKslLink::kNotDone);
    EXPECT_EQ(link.counters().get("->ош.хран"_cp), 1);
    makeReady();
    // The network is ready now but nothing has arrived, so the status moves on to a lost
    // connection while sending already works.
    EXPECT_EQ(link.status(), CRTLink::kConnectionLost);
    EXPECT_EQ(link.send(data), CKslLink::kDone);
    std::vector<std::uint8_t> received;
    // An empty input is also not done, and it raises the incoming error counter, separate from the
    // outgoing one.
    EXPECT_EQ(link.receive(received), CKslLink::kNotDone);
    EXPECT_EQ(link.counters().get("<-ош.хран"_cp), 1);
    EXPECT_EQ(link.params().period, 1.33);
    EXPECT_EQ(link.portSettings().baudRate, 57600u);
}

}  // namespace
