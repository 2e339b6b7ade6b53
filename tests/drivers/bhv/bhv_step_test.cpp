// The device step against a scripted unit: when the unit is asked, how a command is tried, lost and repeated, how
// the link times move, and how the device is taken out.
#include <cmath>
#include <limits>

#include "drivers/bhv/bhv_kkm_braking.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "tail_unit.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Device);

namespace driver::bhv::test {
namespace {

// Keeps the start of a channel change in one place, since two tests begin from it: one lets the
// change run out, the other switches the unit off in the middle.
class Device : public TailUnitFixture {
protected:
    /// A unit that answered, 1 s into its move to channel 5, which it never confirms (each attempt takes 2.2 s).
    std::shared_ptr<ScriptedUnit> unitInAChannelChange() {
        auto unit = startUnit();
        os::delay(1.5);
        // The refusal and the long attempt are set before the request is posted; otherwise the
        // unit's thread could make its first attempt with the earlier values.
        unit->channelAnswers.store(false);
        unit->channelTime.store(2.2);
        unit->requestChannel(5);
        os::delay(3.0);
        return unit;
    }
};

// The first query is timed from construction and later ones from the previous exchange. With the
// query at about 2.0 s and a pause of 0.7 s, the next can come at 2.7 s: none at 2.65 s, one at
// 2.75 s. Without the new address it would be due near 3.0 s, which the limit of 2.9 s rules out.
TEST_F(Device, IsSilentAndReleasedAfterConstructionAndAsksTwoSecondsLater) {
    auto unit = std::make_shared<ScriptedUnit>();
    EXPECT_FALSE(unit->isOnline());
    EXPECT_FALSE(unit->isRecentlyOnline());
    EXPECT_FALSE(unit->isAnswering());
    EXPECT_EQ(unit->getAddress(), -1);
    double pressure = 1.0;
    EXPECT_EQ(unit->getCommand(pressure), Release);
    EXPECT_TRUE(unit->isPoezdnoeDone());
    const double created = os::time();
    unit->start();
    os::delay(1.9);
    EXPECT_EQ(unit->statusQueries.load(), 0);
    os::delay(0.2);
    EXPECT_EQ(unit->statusQueries.load(), 1) << "first query 2 s after construction";
    // The request does not cut the unit's pause after the last exchange (0.7 s); then the query is due at once.
    unit->requestAddress(9);
    os::delay(0.55);
    EXPECT_EQ(unit->statusQueries.load(), 1);
    os::delay(0.1);
    EXPECT_EQ(unit->statusQueries.load(), 2) << "an address makes the query due at once";
    EXPECT_LT(os::time() - created, 2.9);
    // This unit was started by hand and not made the current device, so the test has to stop it
    // itself.
    unit->stop();
}

TEST_F(Device, AnsweredStatusesComeOnceASecondAndKeepTheUnitOnline) {
    auto unit = startUnit();
    // The queries fall at about 0, 1, 2, 3, 4 and 5 s, which makes six; the extra 0.15 s lets the
    // last one finish.
    os::delay(5.15);
    EXPECT_EQ(unit->statusQueries.load(), 6) << "at once, then every second";
    EXPECT_TRUE(unit->isAnswering());
    EXPECT_EQ(unit->getCycleCounter(), 6);
    EXPECT_DOUBLE_EQ(unit->getPressure(), 4.9 * kAtm);
    EXPECT_GE(loco.records.load(), 6) << "a record is asked for after every status";
}

// One silence is followed through three stages: the command's attempts run out, the link is
// declared lost 15 s after the last answer, and a returning unit gets the braking again.
TEST_F(Device, ASilentUnitLosesTheCommandAfterThreeAttemptsAndGoesOfflineFifteenSecondsAfterItsLastAnswer) {
    kelvo::test::LogCapture capture;
    const double lastAnswer = os::time() + 0.1;  // the first status, at once
    auto unit = startUnit();
    unit->braking.store(true);  // so that the repeat check is not dropped
    os::delay(0.5);
    unit->answers.store(false);
    unit->exchangeTime.store(0.9);
    unit->submitCommand(ServiceBraking, 4.25 * kAtm);
    ASSERT_TRUE(unit->waitForCommands(3, 10.0));
    os::delay(1.0);
    const auto sent = unit->sent();
    ASSERT_EQ(sent.size(), 3u);
    // An attempt lasts 0.9 s, so starts at least 1.0 s apart show a pause between attempts, and
    // the upper bound shows that nothing else is fitted in between.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        const double gap = sent[i].time - sent[i - 1].time;
        EXPECT_GE(gap, 1.0) << "attempt " << i;
        EXPECT_LE(gap, 1.2 + 0.01) << "attempt " << i;
    }
    EXPECT_EQ(linesWith(capture, "Cannot send brake command").size(), 3u);
    EXPECT_EQ(linesWith(capture, "Lost command brake 4.25").size(), 1u);
    EXPECT_EQ(bhvStatistics().get("errors", "Потер. торм."_cp), 1);
    // Losing the command clears only its pending mark. The braking stays the command in force,
    // which is what the repeat check sends once the unit answers again.
    EXPECT_FALSE(unit->isCommandPending());

    // The loss is counted from the end of the third attempt, its start plus the 0.9 s exchange.
    const double lost = sent.back().time + 0.9;
    while (os::time() < lastAnswer + 14.8) os::delay(0.1);
    EXPECT_TRUE(unit->isOnline());
    os::delay(0.4);
    EXPECT_FALSE(unit->isOnline()) << "15 s after the last answer";
    EXPECT_EQ(unit->stateText(), std::string("Нет связи"_cp));

    // Back on the air: the repeat check, due 5 s after the loss, sends the braking again.
    unit->answers.store(true);
    ASSERT_TRUE(unit->waitForCommands(4, 10.0));
    EXPECT_GE(unit->sent().back().time, lost + 5.0);
    EXPECT_EQ(unit->sent().back().kind, ServiceBraking);
    EXPECT_EQ(linesWith(capture, "Repeat command").size(), 1u);
}

// The counter takes in unanswered exchanges, so a status query squeezed in between the attempts
// would push it above 3.
TEST_F(Device, CountsEveryUnansweredAttemptOnceWhileOnlyTheCommandIsTried) {
    auto unit = startUnit();
    os::delay(0.5);
    unit->answers.store(false);
    unit->submitCommand(ServiceBraking, 4.25 * kAtm);
    ASSERT_TRUE(unit->waitForCommands(3, 10.0));
    // waitForCommands() returns when the third attempt has been recorded, and its failure is
    // counted only once the exchange is over.
    os::delay(0.2);
    EXPECT_EQ(bhvStatistics().get("general", "Не принято"_cp), 3) << "no status query between the attempts";
}

// The failure of an exchange must be charged to the command it carried. Four sendings are
// expected: one braking and three emergencies. If the failure counted against the newer command,
// the emergency would have just two attempts left.
TEST_F(Device, AnEmergencyPostedDuringAnUnansweredExchangeIsStillSent) {
    auto unit = startUnit();
    os::delay(0.5);
    unit->answers.store(false);
    unit->exchangeTime.store(0.9);
    unit->submitCommand(ServiceBraking, 4.25 * kAtm);
    ASSERT_TRUE(unit->waitForCommands(1, 5.0));
    os::delay(0.3);  // inside the exchange
    unit->submitCommand(EmergencyBraking, 0.0);
    ASSERT_TRUE(unit->waitForCommands(4, 10.0));
    const auto sent = unit->sent();
    EXPECT_EQ(sent[1].kind, EmergencyBraking);
    EXPECT_EQ(sent[2].kind, EmergencyBraking);
    EXPECT_EQ(sent[3].kind, EmergencyBraking) << "its own three attempts, not the braking's";
}

// The counterpart for a successful exchange: the answer confirms the braking, and must not clear
// the pending mark of the release posted 0.2 s into it.
TEST_F(Device, ACommandDeliveredWhileANewerOneWasPostedLeavesTheNewerPending) {
    auto unit = startUnit();
    os::delay(0.5);
    unit->exchangeTime.store(0.5);
    unit->submitCommand(ServiceBraking, 4.25 * kAtm);
    ASSERT_TRUE(unit->waitForCommands(1, 5.0));
    os::delay(0.2);
    unit->submitCommand(Release, 0.0);
    ASSERT_TRUE(unit->waitForCommands(2, 5.0));
    EXPECT_EQ(unit->sent()[1].kind, Release);
}

// The unit holds a single posted command and no queue, so the later post replaces one not yet
// sent. The long wait leaves room for a second sending, which must not come.
TEST_F(Device, TwoCommandsPostedBeforeTheStepCarryOutTheSecondOnly) {
    auto unit = startUnit();
    os::delay(0.5);
    unit->submitCommand(ServiceBraking, 4.25 * kAtm);
    unit->submitCommand(ServiceBraking, 4.0 * kAtm);
    os::delay(3.0);
    const auto sent = unit->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].pressure, 4.0 * kAtm);
}

// The two ends are handled differently. Below the minimum, 2.0 becomes a braking to 2.35 atm;
// above the maximum of 4.9, 5.0 becomes a release. The change applies to what is sent, and
// getCommand() still returns the target as posted.
TEST_F(Device, TargetsOutsideTheUnitsRangeAreClampedOrReleasedWhileThePostedTargetStays) {
    struct Case {
        double target;
        int sentKind;
        double sentPressure;
        const char* warning;
    };
    for (const Case c : {Case{2.0 * kAtm, ServiceBraking, 2.35 * kAtm, "Brake pressure < min"},
                         Case{5.0 * kAtm, Release, 0.0, "Brake pressure > max"}}) {
        kelvo::test::LogCapture capture;
        auto unit = startUnit();
        unit->rangeMin.store(2.35 * kAtm);
        unit->rangeMax.store(4.9 * kAtm);
        os::delay(0.5);
        unit->submitCommand(ServiceBraking, c.target);
        ASSERT_TRUE(unit->waitForCommands(1, 3.0));
        EXPECT_EQ(unit->sent()[0].kind, c.sentKind) << c.target;
        EXPECT_DOUBLE_EQ(unit->sent()[0].pressure, c.sentPressure) << c.target;
        EXPECT_EQ(linesWith(capture, c.warning).size(), 1u) << c.target;
        double posted = 0.0;
        EXPECT_EQ(unit->getCommand(posted), ServiceBraking);
        EXPECT_DOUBLE_EQ(posted, c.target);
        // Takes the unit out so that the next case starts its own with no command left over.
        BhvDevice::replaceDevice(nullptr);
    }
}

// Comparisons with a NaN are false, so such a target would slip past both range limits. It has to
// be refused when posted, before it replaces the command in force.
TEST_F(Device, AServiceBrakingToNoNumberIsRefusedAndTheCommandInForceStays) {
    kelvo::test::LogCapture capture;
    auto unit = startUnit();
    os::delay(0.5);
    unit->submitCommand(ServiceBraking, 4.0 * kAtm);
    ASSERT_TRUE(unit->waitForCommands(1, 3.0));
    unit->submitCommand(ServiceBraking, std::numeric_limits<double>::quiet_NaN());
    os::delay(3.0);
    EXPECT_EQ(unit->sent().size(), 1u);
    double posted = 0.0;
    EXPECT_EQ(unit->getCommand(posted), ServiceBraking);
    EXPECT_DOUBLE_EQ(posted, 4.0 * kAtm);
    EXPECT_EQ(linesWith(capture, "Brake pressure is not a number").size(), 1u);
}

// An emergency counts as carried out once the reported line pressure has dropped to 0.3 atm, not
// when the unit has answered. At 0.5 atm it is sent again after each check.
TEST_F(Device, AnEmergencyIsSentAgainAfterEachRepeatCheckWhileTheLineStaysUp) {
    auto unit = startUnit();
    os::delay(0.5);
    unit->reported.store(0.5 * kAtm);
    unit->submitCommand(EmergencyBraking, 0.0);
    os::delay(4.0);
    const std::size_t whileUp = unit->sent().size();
    EXPECT_GE(whileUp, 2u);
    for (const auto& s : unit->sent()) EXPECT_EQ(s.kind, EmergencyBraking);
    unit->reported.store(0.3 * kAtm);  // not above the margin
    // A repeat decided while the line was still up may yet go out, so the count is taken after
    // this wait and compared with a later one.
    os::delay(3.0);
    const std::size_t settled = unit->sent().size();
    os::delay(3.0);
    EXPECT_EQ(unit->sent().size(), settled) << "no repeat at 0.3 atm";
}

// The reset falls between about 29 and 32 s after the delivery. It changes the command in force
// and nothing more: the unit has still been sent a single command.
TEST_F(Device, TheAutomaticResetTurnsADeliveredBrakingIntoAReleaseWithoutSendingIt) {
    kelvo::test::LogCapture capture;
    auto unit = startUnit();
    os::delay(0.5);
    unit->submitCommand(ServiceBraking, 4.0 * kAtm);
    ASSERT_TRUE(unit->waitForCommands(1, 3.0));
    double posted = 0.0;
    os::delay(29.0);
    EXPECT_EQ(unit->getCommand(posted), ServiceBraking);
    os::delay(3.0);
    EXPECT_EQ(unit->getCommand(posted), Release);
    EXPECT_EQ(unit->sent().size(), 1u);
    EXPECT_EQ(linesWith(capture, "Auto reset brakes").size(), 1u);
}

TEST_F(Device, AStatusPageIsReadOnceAndAFailedOneIsNotRetried) {
    kelvo::test::LogCapture capture;
    auto unit = startUnit();
    os::delay(0.5);
    unit->askFullStatus();
    os::delay(2.0);
    EXPECT_FALSE(unit->isFullStatusReady()) << "the scripted unit has no page";
    EXPECT_EQ(linesWith(capture, "Cannot query full status").size(), 1u);
    os::delay(3.0);
    // The capital Q keeps the "Cannot query full status" line out of this count, so it covers the
    // attempts alone; the 3 s before it would have shown a second one.
    EXPECT_EQ(linesWith(capture, "Query full status").size(), 1u);
}

TEST_F(Device, AChannelChangeTheUnitNeverConfirmsEndsAndDoesNotBlockNewRequests) {
    kelvo::test::LogCapture capture;
    auto unit = unitInAChannelChange();
    const double before = os::time();
    // Posting must not wait for the attempt in progress, which takes 2.2 s; the new request is
    // kept and served when the first change has ended.
    unit->requestChannel(6);  // during the change
    EXPECT_LT(os::time() - before, 0.01);
    os::delay(60.0);
    const auto calls = unit->channelChanges();
    int announced5 = 0;
    // The unit's list of channel changes reuses the command record: kind holds the channel, and a
    // pressure of 1.0 marks an announced attempt.
    for (const auto& c : calls)
        if (c.kind == 5 && c.pressure == 1.0) ++announced5;
    EXPECT_EQ(announced5, 2) << "back to channel 1 fails too: after 2 attempts the link follows unannounced";
    EXPECT_EQ(linesWith(capture, "Set channel 5").size(), 1u);
    EXPECT_EQ(linesWith(capture, "Set channel 6").size(), 1u) << "served after the first";
}

// Posting the number the unit already has is not ignored. It releases the unit under the old link
// first, then resets the command in force and the charge pressure: 5.0 - 0.2 = 4.8 atm.
TEST_F(Device, AnAddressPostedAgainResetsTheLinkAndReleasesTheUnitFirst) {
    auto unit = startUnit(7);
    os::delay(0.5);
    unit->submitCommand(ServiceBraking, 4.0 * kAtm);
    ASSERT_TRUE(unit->waitForCommands(1, 3.0));
    unit->requestAddress(7);
    ASSERT_TRUE(unit->waitForCommands(2, 3.0));
    os::delay(0.2);
    EXPECT_EQ(unit->sent()[1].kind, Release);
    double posted = 1.0;
    EXPECT_EQ(unit->getCommand(posted), Release);
    EXPECT_DOUBLE_EQ(unit->chargePressure(), 4.8 * kAtm) << "the locomotive's 5.0 atm less 0.2";
}

// The number 9 arrives 0.3 s into the 0.9 s release of unit 7. It must neither be lost nor replace
// 8 halfway: unit 8 becomes current, gets its own release, and then 9 takes over, which makes two
// releases.
TEST_F(Device, AnAddressPostedWhileTheOldUnitIsReleasedIsServedNext) {
    auto unit = startUnit(7);
    os::delay(0.5);
    unit->exchangeTime.store(0.9);
    unit->requestAddress(8);
    ASSERT_TRUE(unit->waitForCommands(1, 3.0));  // the release of unit 7
    os::delay(0.3);
    unit->requestAddress(9);
    os::delay(5.0);
    EXPECT_EQ(unit->getAddress(), 9);
    EXPECT_EQ(unit->sent().size(), 2u) << "unit 8 released in its turn";
}

// replaceDevice() returns only after the release has been sent and the unit's thread has ended, so
// the results can be checked directly after the call, with no wait.
TEST_F(Device, SwitchingOffWhileBrakingSendsTheReleaseBeforeTheUnitStops) {
    kelvo::test::LogCapture capture;
    auto unit = startUnit();
    os::delay(0.5);
    unit->submitCommand(ServiceBraking, 4.0 * kAtm);
    ASSERT_TRUE(unit->waitForCommands(1, 3.0));
    os::delay(1.0);
    const double before = os::time();
    BhvDevice::replaceDevice(nullptr);
    const double took = os::time() - before;
    EXPECT_FALSE(BhvDevice::exists());
    ASSERT_EQ(unit->sent().size(), 2u);
    EXPECT_EQ(unit->sent()[1].kind, Release);
    const int release = lineIndex(capture, "Command release");
    const int stopped = lineIndex(capture, "Bhv stopped");
    // lineIndex() gives -1 for a line that is not there, so without this check a missing release
    // line would still satisfy the order check that follows.
    EXPECT_GE(release, 0);
    EXPECT_GT(stopped, release);
    EXPECT_LE(took, 4.7 + 0.2);
    EXPECT_FALSE(unit->isRunning());
    EXPECT_GE(lineIndex(capture, "KKM BHV stopped"), 0);
}

// With a release already in force there is nothing to send, so the removal takes only its short
// stopping time.
TEST_F(Device, RemovingAReleasedUnitSendsNothingAndStopsItAfterAFifthOfASecond) {
    auto unit = startUnit();
    os::delay(0.5);
    const double before = os::time();
    BhvDevice::replaceDevice(nullptr);
    EXPECT_TRUE(unit->sent().empty());
    EXPECT_NEAR(os::time() - before, 0.2, 0.15);
    EXPECT_FALSE(unit->isRunning());
    unit->requestAddress(8);  // a caller that still held the unit, as the number dialog may
    os::delay(1.0);
    EXPECT_FALSE(unit->isRunning()) << "a unit taken out stays stopped";
    EXPECT_TRUE(unit->sent().empty());
}

TEST_F(Device, SwitchingOffDuringAChannelChangeEndsTheChangeWithoutCancellingTheThread) {
    auto unit = unitInAChannelChange();
    const double before = os::time();
    BhvDevice::replaceDevice(nullptr);
    // About 0.2 s is the ordinary stopping time, as in the test above; 2.3 s covers one attempt of
    // 2.2 s already under way. A second attempt would exceed the limit.
    EXPECT_LT(os::time() - before, 0.2 + 2.3) << "the change stops at its next attempt";
    EXPECT_FALSE(unit->isRunning());
}

// The task is tied to whether there is a current device and not to a particular one. Removing
// nothing starts nothing, the first unit starts the task, its replacement leaves it alone, and the
// last removal stops it once.
TEST_F(Device, TheBrakingTaskRunsExactlyWhileADeviceIsCurrent) {
    kelvo::test::LogCapture capture;
    BhvDevice::replaceDevice(nullptr);
    EXPECT_EQ(lineIndex(capture, "Starting KKM BHV"), -1);
    auto first = startUnit();
    auto second = std::make_shared<ScriptedUnit>();
    BhvDevice::replaceDevice(second);
    EXPECT_EQ(linesWith(capture, "Starting KKM BHV").size(), 1u) << "a replacement keeps it running";
    EXPECT_EQ(lineIndex(capture, "Stopping KKM BHV"), -1);
    BhvDevice::replaceDevice(nullptr);
    EXPECT_EQ(linesWith(capture, "KKM BHV stopped").size(), 1u);
}

}  // namespace
}  // namespace driver::bhv::test
