// The KLUB-U's date and time against the equipment clock and the program's time of day: what is in line, what is
// set, and a distributed-traction slave whose time comes from the master.
#include "groundlink/clock/clock_sync.h"

#include <optional>

#include <gtest/gtest.h>

#include "../../links/sync/sync_fixture.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "links/sync/sync_managers.h"
#include "links/sync/time_sync.h"

namespace groundlink {
namespace {

constexpr std::uint32_t ms(int h, int m, int s = 0) {
    return static_cast<std::uint32_t>(((h * 60 + m) * 60 + s) * 1000);
}

const std::uint32_t kToday = os::dateToDayNumber(2026, 12, 29);

/// Clocks that the test sets and that note what the check sets.
class TestClocks final : public ClockSync::Clocks {
public:
    bool isSlaveSynchronised() override { return slaveSynchronised; }
    datetime::CSDateTime deviceTime() override { return device; }
    void setDeviceTime(std::uint32_t day, std::uint32_t time) override { deviceSet = datetime::CSDateTime(day, time); }
    datetime::CSDateTime currentDateTime() override { return computer; }
    void setDayTime(double seconds) override { dayTimeSet = seconds; }
    void timeChanged() override { ++changes; }

    bool slaveSynchronised = false;
    datetime::CSDateTime device{kToday, ms(10, 0)};
    datetime::CSDateTime computer{kToday, ms(10, 0)};
    std::optional<datetime::CSDateTime> deviceSet;
    std::optional<double> dayTimeSet;
    int changes = 0;
};

TEST(ClockSync, TheEquipmentClockIsSetUnlessItIsWithinAMinuteInTheSameHour) {
    struct Case {
        std::uint32_t received;
        std::uint32_t device;
        bool set;
    };
    const Case cases[] = {
        {ms(10, 0, 30), ms(10, 1, 10), false},
        {ms(10, 58), ms(11, 0), true},   // another hour
        {ms(10, 0), ms(10, 59), true},   // 59 minutes off is not in line
        {ms(10, 30), ms(10, 32), true},  // two minutes
    };
    for (const Case& c : cases) {
        TestClocks clocks;
        clocks.device = {kToday, c.device};
        ClockSync sync(clocks);
        sync.check(kToday, c.received);
        EXPECT_EQ(clocks.deviceSet.has_value(), c.set) << c.received << " against " << c.device;
        if (c.set) {
            EXPECT_EQ(*clocks.deviceSet, datetime::CSDateTime(kToday, c.received));
        }
        EXPECT_TRUE(sync.inLine());
    }
    TestClocks clocks;
    clocks.device = {kToday - 1, ms(10, 0)};
    ClockSync sync(clocks);
    sync.check(kToday, ms(10, 0));
    EXPECT_TRUE(clocks.deviceSet.has_value()) << "another day";
}

TEST(ClockSync, TheProgramTimeIsSetOnceAndAgainOnlyWhenItDriftsOrTheEquipmentClockWasWrong) {
    TestClocks clocks;
    clocks.computer = {kToday, ms(3, 0)};
    ClockSync sync(clocks);
    sync.check(kToday, ms(10, 0, 30) + 250);
    ASSERT_TRUE(clocks.dayTimeSet.has_value()) << "the first check always sets it";
    EXPECT_DOUBLE_EQ(*clocks.dayTimeSet, 10 * 3600.0 + 30.25);
    EXPECT_EQ(clocks.changes, 1);
    EXPECT_TRUE(sync.timeSet());

    clocks.dayTimeSet.reset();
    sync.check(kToday, ms(10, 0, 40));
    EXPECT_FALSE(clocks.dayTimeSet.has_value()) << "both in line: nothing to do";
    EXPECT_EQ(clocks.changes, 1);

    // The equipment clock went wrong: the program time is compared again, and kept while it is in line.
    clocks.device = {kToday, ms(12, 0)};
    clocks.computer = {kToday, ms(10, 1)};
    sync.check(kToday, ms(10, 1, 5));
    EXPECT_TRUE(clocks.deviceSet.has_value());
    EXPECT_FALSE(clocks.dayTimeSet.has_value());
    EXPECT_EQ(clocks.changes, 2) << "the sender is told all the same";

    clocks.device = {kToday, ms(12, 0)};
    clocks.computer = {kToday, ms(9, 0)};
    sync.check(kToday, ms(10, 2));
    EXPECT_TRUE(clocks.dayTimeSet.has_value()) << "the program time drifted";
}

TEST(ClockSync, AnUnsetEquipmentClockIsComparedAsTheComputersAndASynchronisedSlaveChangesNothing) {
    TestClocks clocks;
    clocks.device = {os::dateToDayNumber(1970, 1, 1), ms(10, 0)};
    clocks.computer = {kToday, ms(10, 0)};
    ClockSync sync(clocks);
    sync.check(kToday, ms(10, 0, 30));
    EXPECT_FALSE(clocks.deviceSet.has_value()) << "the computer's clock is in line";

    TestClocks slave;
    slave.slaveSynchronised = true;
    slave.device = {kToday, ms(1, 0)};
    ClockSync onSlave(slave);
    onSlave.check(kToday, ms(10, 0));
    EXPECT_FALSE(slave.deviceSet.has_value());
    EXPECT_FALSE(slave.dayTimeSet.has_value());
    EXPECT_EQ(slave.changes, 0);
    EXPECT_TRUE(onSlave.inLine());
    EXPECT_TRUE(onSlave.timeSet());
}

class ClockOnMaster : public kelvo::test::SyncFixture {};

// The system's own clocks: without the cartridge unit the equipment clock reads 1970 and is replaced by the
// computer's; on a distributed-traction master the new time goes to the slaves.
TEST_F(ClockOnMaster, TheNewTimeOfDayIsSetAndSentToTheSlaves) {
    workMode(10, rt::Role::Master);
    kelvo::test::SyncChannel master;
    links::CRTTimeSender::instance().registerUnit(master);
    while (links::CSyncSendMgr::instance().isChanged(168)) pass(master, master);
    ClockSync sync;
    sync.update(datetime::CSDateTime(os::currentDateTime().day, ms(15, 20, 5)));
    EXPECT_NEAR(os::dayTime(), 15 * 3600.0 + 20 * 60.0 + 5.0, 0.01);
    EXPECT_TRUE(links::CSyncSendMgr::instance().isChanged(168));
}

}  // namespace
}  // namespace groundlink
