// The master's date and time as two numbered commands: the sender's cycle, its restarts at a change and at
// midnight, and the slave's receiver setting its clocks only from a whole and valid pair.
#include "links/sync/time_sync.h"

#include <cmath>

#include "kernel/time/calendar.h"
#include "support/own_process.h"
#include "sync_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TimeSync);

namespace {

using links::CRTTimeRcv;
using links::CRTTimeSender;
using links::CSyncRecvMgr;
using links::CSyncSendMgr;
using rt::makeCmdId;

class TimeSync : public kelvo::test::SyncFixture {
protected:
    /// The master's sender and the slave's receiver, each on its own end's channel.
    void registerBoth() {
        CRTTimeSender::instance().registerUnit(master);
        CRTTimeRcv::instance().registerUnit(slave);
    }
    /// Sets the time of day of the program clock to the calendar's, so that both pass midnight together.
    static double alignDayTimeWithCalendar() {
        const auto now = os::getLocalTime();
        const double seconds = now.hour * 3600.0 + now.minute * 60.0 + now.second + now.millisecond * 0.001;
        os::setDayTime(seconds);
        return seconds;
    }

    kelvo::test::SyncChannel master;
    kelvo::test::SyncChannel slave;
};

TEST_F(TimeSync, ACycleSendsTheDateThenTheTimeAndSetsTheSlavesClocks) {
    workMode(10, rt::Role::Master);
    registerBoth();
    os::setDayTime(12 * 3600.0 + 34 * 60.0 + 56.789);

    const rt::CmdId date = pass(master, slave);
    const std::uint32_t today = datetime::todayJulianDay();
    EXPECT_EQ(date, CRTTimeSender::dateCommand(today));
    EXPECT_TRUE(CSyncSendMgr::instance().isChanged(168)) << "synchronised only by the time's acknowledgement";
    const rt::CmdId time = pass(master, slave);
    EXPECT_EQ(time.code(), 168);
    EXPECT_EQ((time.bytes[3] >> 3) & 0x0F, 0) << "the first time command of a cycle carries no tenths";
    EXPECT_FALSE(CSyncSendMgr::instance().isChanged(168));
    EXPECT_EQ(master.next(), rt::kNoCommand) << "nothing more to send";

    // The slave sets the second it received plus 50 ms.
    EXPECT_TRUE(CRTTimeRcv::isSynchronized());
    EXPECT_NEAR(os::dayTime(), 12 * 3600.0 + 34 * 60.0 + 56.05, 0.01);
    EXPECT_NE(log.text().find("[sync.time.sent] "), std::string::npos);
}

TEST_F(TimeSync, TheCommandsPackTheDateAndTheTimeOfDayFieldByField) {
    EXPECT_EQ(CRTTimeSender::dateCommand(os::dateToDayNumber(2009, 12, 31)), makeCmdId(160, 0xD9, 0xC7, 0x1F));
    EXPECT_EQ(CRTTimeSender::timeCommand(86399750), makeCmdId(168, 0x77, 0xB7, 0x3B));  // 23:59:59.7
    EXPECT_EQ(CRTTimeSender::timeCommand(0), makeCmdId(168, 0, 0, 0));
}

// What the slave does with the pairs that reach it.
TEST_F(TimeSync, TheSlaveTakesOnlyAWholeAndValidPair) {
    workMode(10, rt::Role::Slave);
    registerBoth();
    const rt::CmdId date = makeCmdId(160, 0xD9, 0xC7, 0x1F);  // 2009-12-31
    const rt::CmdId time = makeCmdId(168, 0x77, 0xB7, 0x3B);  // 23:59:59.7
    ASSERT_FALSE(CRTTimeRcv::isSynchronized());

    slave.receive(time);
    EXPECT_NE(log.text().find("[command.seq]: Out of order command "), std::string::npos);
    EXPECT_FALSE(CRTTimeRcv::isSynchronized());

    // Hour 24 is no time of day: neither clock is set and the time stays needed.
    const double before = os::dayTime();
    slave.receive(date);
    slave.receive(makeCmdId(168, 0x18, 0, 0));
    EXPECT_NE(log.text().find("[sync.time] Invalid date or time received: "), std::string::npos);
    EXPECT_FALSE(CRTTimeRcv::isSynchronized());
    EXPECT_NEAR(os::dayTime(), before, 0.1);
    // Nor is 31 February a date.
    slave.receive(makeCmdId(160, 0xD9, 0x27, 0x1F));
    slave.receive(time);
    EXPECT_FALSE(CRTTimeRcv::isSynchronized());

    slave.receive(date);
    slave.receive(time);
    EXPECT_TRUE(CRTTimeRcv::isSynchronized());
    EXPECT_NEAR(os::dayTime(), 86399.75, 0.01);
    EXPECT_NE(log.text().find("[sync.time] Received date and time: 31.12.2009 23:59:59"), std::string::npos);
}

TEST_F(TimeSync, BelowProtocolEightNeitherSideWorks) {
    workMode(7, rt::Role::Master);
    registerBoth();
    rt::SRTMsgToSend msg;
    EXPECT_FALSE(CRTTimeSender::instance().getMsgToSend(msg));
    EXPECT_FALSE(CRTTimeRcv::instance().process(makeCmdId(160, 0xD9, 0xC7, 0x1F)));
    EXPECT_FALSE(CRTTimeRcv::isSynchronized());
}

TEST_F(TimeSync, AChangeWhileTheTimeWaitsStartsAgainWithTheDate) {
    workMode(10, rt::Role::Master);
    registerBoth();
    pass(master, slave);
    EXPECT_EQ(master.next().code(), 168);
    CRTTimeSender::markChanged();
    EXPECT_EQ(master.next().code(), 160) << "the time in flight is cancelled";
}

TEST_F(TimeSync, ARepeatedTimeCarriesThePresentTenthsAndMidnightRestartsTheCycle) {
    workMode(10, rt::Role::Master);
    registerBoth();
    const double now = alignDayTimeWithCalendar();
    os::delay(86400.0 - now - 0.35);  // 23:59:59.65

    pass(master, slave);
    const rt::CmdId first = master.next();
    ASSERT_EQ(first.code(), 168);
    EXPECT_EQ((first.bytes[3] >> 3) & 0x0F, 0);
    os::delay(0.1);  // 23:59:59.75: the repetition is replaced with the present tenths
    const rt::CmdId repeated = master.next();
    EXPECT_EQ(repeated, CRTTimeSender::timeCommand(86399000 + (repeated.bytes[3] >> 3) * 100));
    EXPECT_EQ((repeated.bytes[3] >> 3) & 0x0F, 7);

    os::delay(0.5);  // the next day
    EXPECT_EQ(master.next(), CRTTimeSender::dateCommand(datetime::todayJulianDay()));
    EXPECT_NE(log.text().find("[sync.time] Date changed during time send"), std::string::npos);
}

}  // namespace
