// The timetable half of the ground link's reception test, and a timetable received while no route is loaded.
#include <gtest/gtest.h>

#include "groundlink/modem/receivers.h"
#include "groundlink/train_data/sim_data.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "storage/current/route_db.h"
#include "storage/loading/timetable.h"
#include "support/own_process.h"
#include "timetable_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ScheduleTest);

namespace groundlink {
namespace {

using test::Stop;

class ScheduleTest : public test::TimetableOnRoute {
protected:
    /// The eight rows of the test timetable as the ground sends them.
    static std::vector<Stop> testStations() {
        std::vector<Stop> rows;
        for (std::size_t r = 1; r <= SimSchedule::kTestRows; ++r) {
            const SimSchedule::TestRow& row = SimSchedule::testRow(r);
            rows.push_back({row.esr, row.arrival, row.departure});
        }
        return rows;
    }
};

TEST_F(ScheduleTest, TheTestTimetablePassesAndTheReceiverReturnsToTheNormalMode) {
    receivers::startScheduleTest();
    EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Running);
    EXPECT_EQ(receiver->getMode(), SimSchedule::Mode::Test);
    interleaved(3, testStations(), testStations());
    EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Passed);
    EXPECT_EQ(receiver->getMode(), SimSchedule::Mode::Normal);
    EXPECT_EQ(receiver->getTestScheduleNumber(), 3);
    SchedFrameCounters last;
    receiver->getLastFrames(last);
    EXPECT_EQ(last.arrivalFrame, 8);
    EXPECT_EQ(last.departureFrames, 8);
    EXPECT_TRUE(contentOf("data/SchedEos.dat").empty()) << "test frames are not kept";
    EXPECT_EQ(data_loader::timetableState().source, data_loader::FromDatabase);
}

// The train-data log: the test's start is one line, and the interleaved lists announce the test timetable once.
TEST_F(ScheduleTest, TheTrainDataLogMarksTheStartAndAnnouncesTheTestTimetableOnce) {
    receivers::startScheduleTest();
    LogSimWriter::instance().writeCollected();
    const std::string started = platform::fs::readFile(LogSimWriter::chooseFileName(false)).value_or("");
    const std::string mark = util::cp1251::fromUtf8("\t * Тест расп * ");
    ASSERT_NE(started.find(mark), std::string::npos);
    EXPECT_EQ(started.substr(started.rfind(mark) + mark.size()), "\n") << "one line end, as every other line has";

    interleaved(3, testStations(), testStations());
    LogSimWriter::instance().writeCollected();
    const std::string log = platform::fs::readFile(LogSimWriter::chooseFileName(false)).value_or("");
    const std::string header = util::cp1251::fromUtf8("\n\nТестовое Расписание  \n");
    const std::size_t first = log.find(header);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(header, first + 1), std::string::npos) << "the departure list's first frame came just after";
}

// The count of ended test lists starts again at every first frame: the ground interleaves the two lists.
TEST_F(ScheduleTest, TwoListsSentOneAfterTheOtherDoNotEndTheTest) {
    receivers::startScheduleTest();
    timetable(3, testStations());
    EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Running);
    EXPECT_EQ(receiver->getMode(), SimSchedule::Mode::Test);
}

// Any differing field fails the test, in any frame of a list, and also a frame beyond the eight rows.
TEST_F(ScheduleTest, OneDifferingFrameFailsTheTest) {
    struct Case {
        const char* what;
        std::size_t row;  // from 0
        bool arrival;
        Stop changed;
    };
    const std::vector<Stop> rows = testStations();
    const Case cases[] = {
        {"other minutes", 2, true, {rows[2].esr, {11, 21}, rows[2].departure}},
        {"another station", 0, false, {833002, rows[0].arrival, rows[0].departure}},
        {"another hour in the last frame", 7, false, {rows[7].esr, rows[7].arrival, {22, 55}}},
    };
    for (const Case& c : cases) {
        receivers::startScheduleTest();
        std::vector<Stop> arrivals = rows;
        std::vector<Stop> departures = rows;
        (c.arrival ? arrivals : departures)[c.row] = c.changed;
        interleaved(4, arrivals, departures);
        EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Failed) << c.what;
        EXPECT_EQ(receiver->getMode(), SimSchedule::Mode::Normal) << c.what << ": the second list ends the test";
    }

    receivers::startScheduleTest();
    std::vector<Stop> nine = rows;
    nine.push_back({833999, {23, 58}, {23, 59}});
    interleaved(5, nine, nine);
    EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Failed) << "a ninth frame has no row";
}

TEST_F(ScheduleTest, AStoppedOrClosedTestLeavesTheTestModeAndARealTimetableIsTakenAfterIt) {
    receivers::startScheduleTest();
    list(true, 3, testStations());
    receivers::stopScheduleTest();
    EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Stopped);
    EXPECT_EQ(receiver->getMode(), SimSchedule::Mode::Normal);

    receivers::startScheduleTest();
    receivers::finishScheduleTest();  // the output process found the test request closed
    EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Failed) << "no complete answer";
    EXPECT_EQ(receiver->getMode(), SimSchedule::Mode::Normal);

    timetable(7, test::fiveStations());
    EXPECT_EQ(answer(), SimSchedule::kAccepted);
    EXPECT_EQ(data_loader::timetableState().source, data_loader::FromModem);
}

// Through the output process, with the ground-data receiver beside the timetable receiver: the modem reports every
// data state searching, the test timetable arrives, and a later test that gets no timetable times out after 240 s.
TEST_F(ScheduleTest, TheOutputProcessRunsTheTestAndItsTimeOutReturnsToRealTimetables) {
    SimData data;
    SimData::setInstance(&data);
    const auto dataStates = [this](std::uint8_t value) {
        fromModem(kDispSchedCommStatesA, {6, value, value, value, 55, value});  // modem-state bit 0 clear
    };
    out().setTestRequest(true);
    dataStates(6);
    os::delay(1.5);
    EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Running);
    interleaved(3, testStations(), testStations());
    EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Passed);
    EXPECT_EQ(receiver->getMode(), SimSchedule::Mode::Normal);
    dataStates(0);
    os::delay(2.0);
    EXPECT_FALSE(out().isTestRequested()) << "the modem ended the test";

    out().setTestRequest(true);
    dataStates(6);
    os::delay(2.0);
    ASSERT_EQ(receiver->getTestState(), SimSchedule::TestState::Running);
    os::delay(240.0);
    EXPECT_FALSE(out().isTestRequested()) << "timed out";
    EXPECT_EQ(receiver->getTestState(), SimSchedule::TestState::Stopped);
    EXPECT_EQ(receiver->getMode(), SimSchedule::Mode::Normal);
    dataStates(0);
    timetable(7, test::fiveStations());
    EXPECT_EQ(answer(), SimSchedule::kAccepted) << "a real timetable after the time-out";
    SimData::setInstance(nullptr);
}

TEST_F(ScheduleTest, WithoutARouteTheTimetableIsShownPublishedAndAnswered29) {
    storage::destroy();
    test::EventLog events;
    timetable(6, test::fiveStations());
    EXPECT_EQ(answer(), SimSchedule::kNoRoute);
    EXPECT_EQ(events.count(evScheduleReceived), 1);
    EXPECT_EQ(events.count(evScheduleRejected), 0) << "no rejection event without a route";
    EXPECT_EQ(ui::UserInterface::getMessage(0).text, std::string("Станций5 Поезд \nМаршрут не выбран"_cp));
    const std::vector<ScheduleEntry> published = getSchedule();
    ASSERT_EQ(published.size(), 5u) << "the published list, with names";
    EXPECT_EQ(published[1].station, "Beta");
    EXPECT_EQ(published[1].arrival, 36600);
    std::array<std::uint8_t, 5> ids{};
    out().getRequestIds(ids);
    EXPECT_EQ(ids[0], 6);

    std::vector<Stop> badTime = test::fiveStations();
    badTime[1].departure = {24, 0};
    timetable(8, badTime);
    EXPECT_EQ(answer(), SimSchedule::kNoRouteBadTime);
}

}  // namespace
}  // namespace groundlink
