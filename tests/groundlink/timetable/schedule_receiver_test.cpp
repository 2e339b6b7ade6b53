// A timetable from the ground on a loaded route: the frames' answers, the acceptance with its file, its application
// and what the modem then reports, the restore at a new start, and every rejection leaving the route's timetable as
// it was.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "groundlink/modem/lork_io_device.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "platform/files.h"
#include "storage/loading/timetable.h"
#include "timetable_fixture.h"

namespace groundlink {
namespace {

using test::Bytes;
using test::Stop;

// Copies the bytes unchanged, so that a _cp literal can be compared with message texts and
// searched for in a log.
std::string cp(std::string_view text) {
    return std::string(text);
}

/// The names of the files whose writes fail now, as the driver is told them.
std::vector<std::string> failingWrites() {
    std::vector<std::string> names;
    for (const kernel::FailingWrite& w : kernel::failingWrites())
        names.push_back(w.file.substr(w.file.find_last_of("\\/") + 1));
    return names;
}

class ScheduleReceiver : public test::TimetableOnRoute {
protected:
    /// The timetable in force is still the database's.
    static void expectDatabaseTimetable() {
        const data_loader::TimetableState s = data_loader::timetableState();
        // Several tests send a timetable numbered 7 too, so the source, not the number, tells
        // whether the database's is still in force.
        EXPECT_EQ(s.source, data_loader::FromDatabase);
        EXPECT_EQ(s.scheduleId, 7) << "the database's schedule of the default run";
    }
    // The tests take an empty text as "no timetable was stored".
    std::string fileText() { return contentOf("data/SchedEos.dat"); }
};

// The timetable strategy, the route database's record of the departure and the ground link see one flag.
TEST(TripStart, IsTheDriverLayersDepartureFromTheFirstStation) {
    // The flag is written through one interface and read through the other, in both directions, so
    // a second copy of it in either layer would show up here.
    setTripStarted(true);
    EXPECT_TRUE(driver::isDepartedFirstStation());
    driver::setScheduleDepartureFlag(0);
    EXPECT_FALSE(isTripStarted());
    driver::setDepartedFirstStation(true);
    EXPECT_TRUE(isTripStarted());
    setTripStarted(false);
    EXPECT_FALSE(driver::isDepartedFirstStation());
}

TEST_F(ScheduleReceiver, AValidTimetableIsAnsweredFrameByFrameStoredAppliedAndReported) {
    test::EventLog events;
    const std::vector<Stop> stops = test::fiveStations();
    std::vector<int> answers;
    for (std::uint8_t i = 1; i <= 5; ++i) {
        // Frame numbers start at 1 while the vector starts at 0. The first argument chooses the
        // list: true for arrivals, false for departures.
        frame(true, 7, i, 5, stops[i - 1].esr, stops[i - 1].arrival);
        answers.push_back(answer());
    }
    for (std::uint8_t i = 1; i <= 5; ++i) {
        frame(false, 7, i, 5, stops[i - 1].esr, stops[i - 1].departure);
        answers.push_back(answer());
    }
    // The last frame of a list ends it with 100 or 200; the departure list's end is the acceptance: 0.
    EXPECT_EQ(answers, (std::vector<int>{2, 102, 103, 104, 100, 2, 202, 203, 204, 0}));

    const std::string file = fileText();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.substr(0, 8), "ver3.0\r\n");
    EXPECT_NE(file.find("\r\n7\t0\t1\r\n5\r\n"), std::string::npos) << "number, train, route; five stations";
    EXPECT_NE(file.find("\r\n7\t1\t0\t36000\tx\r\n"), std::string::npos) << "no arrival at the first station";
    EXPECT_NE(file.find("\r\n7\t2\t36600\t36720\tx\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\n7\t5\t40200\t0\tx\r\n"), std::string::npos) << "no departure at the last";
    // Each station line ends in one x, so counting them counts the lines.
    EXPECT_EQ(std::count(file.begin(), file.end(), 'x'), 5);
    // The check file holds the CRC-16 of the whole data file, started from 0, as decimal text. Any
    // change in the data file's bytes, line ends included, needs a new value.
    EXPECT_EQ(contentOf("data/SchedEos.crc"),
              std::to_string(util::crc16(0, file.data(), static_cast<std::uint32_t>(file.size()))));

    const data_loader::TimetableState s = data_loader::timetableState();
    EXPECT_EQ(s.source, data_loader::FromModem);
    EXPECT_EQ(s.scheduleId, 7);
    EXPECT_EQ(events.count(33), 1) << "the route's stations took the times";
    EXPECT_EQ(events.count(evScheduleReceived), 1);
    EXPECT_EQ(events.count(evScheduleRejected), 0);
    EXPECT_EQ(lastMessage().caption, cp(" Поезд NПолуч Расп"_cp)) << "no train number from the ground yet";
    EXPECT_EQ(lastMessage().text, cp("Выполн Расп обновлено"_cp));

    std::vector<SchedStation> accepted;
    SchedFrameCounters counters;
    // Starts at 9 so that the 0 expected below must have been written by the call.
    std::uint8_t twoParks = 9;
    receiver->getSchedule(accepted, counters, twoParks);
    ASSERT_EQ(accepted.size(), 5u);
    EXPECT_EQ(accepted[1], (SchedStation{test::kEsr[1], true, 36600.0, 36720.0, 2, ""}));
    EXPECT_EQ(counters.stations, 5);
    EXPECT_EQ(twoParks, 0);
    EXPECT_NE(receiver->getAcceptTime().year, 0);
    ASSERT_EQ(getSchedule().size(), 5u) << "the facade answers the accepted timetable";
    EXPECT_EQ(getSchedule()[4].code, static_cast<std::int32_t>(test::kEsr[4]));

    // Gives the output process time to send new reports; the frames read below must be built after
    // the acceptance.
    os::delay(6.5);
    const Bytes ready = lastReady();
    ASSERT_EQ(ready.size(), 8u);
    EXPECT_EQ(ready[1], 7) << "the last received timetable";
    EXPECT_EQ(ready[2], 0) << "accepted";
    // The top two bits of byte 0 carry the timetable's source.
    EXPECT_EQ(ready[0] >> 6, data_loader::FromModem);
    ASSERT_EQ(lastRes().size(), 8u);
    EXPECT_EQ(lastRes()[1], 7) << "ID_SCHEDULE";

    // A new start of the installation within three hours restores the stored timetable at the route's build.
    buildRoute();
    os::delay(1.5);
    EXPECT_EQ(lastReady()[2], 26);
    // The source changes from the modem to the restored one, so the stored file, not a new
    // reception, supplied this timetable.
    EXPECT_EQ(lastReady()[0] >> 6, data_loader::RestoredFromRadio);
    EXPECT_EQ(data_loader::timetableState().source, data_loader::RestoredFromRadio);
}

TEST_F(ScheduleReceiver, ATimetableRunningAgainstTheRouteIsShownOnceAndRejectedWith22) {
    test::EventLog events;
    kelvo::test::LogCapture log;
    std::vector<Stop> reversed = test::fiveStations();
    std::reverse(reversed.begin(), reversed.end());
    // Reversing the stations alone would leave the missing times at the wrong ends. After the swap
    // the new first station has no arrival and the new last one no departure. The times still run
    // backwards, from 11:10 to 10:00, yet the answer names the direction.
    for (Stop& s : reversed) std::swap(s.arrival, s.departure);
    timetable(8, reversed);
    EXPECT_EQ(answer(), SimSchedule::kOppositeDirection);
    EXPECT_EQ(events.count(evScheduleOppositeDir), 1);
    EXPECT_EQ(events.count(evScheduleRejected), 1);
    EXPECT_EQ(lastMessage().caption, cp("Получено расписание"_cp));
    EXPECT_EQ(lastMessage().text, cp("Станций5 ПоездПротивоположн.напр."_cp));
    std::vector<SchedStation> shown;
    // Starts at -1, so the 0 below is a real result: all five stations were found on the route.
    int notOnRoute = -1;
    receiver->getReceivedSchedule(shown, notOnRoute);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].name, "Eps");
    EXPECT_EQ(notOnRoute, 0);
    os::delay(6.5);
    // The number is reported although the timetable was rejected, since it was shown to the
    // driver.
    EXPECT_EQ(lastRes()[1], 8) << "the number shown to the driver";

    // The same timetable again: rejected, not shown again.
    const double shownAt = lastMessage().time;
    timetable(8, reversed);
    EXPECT_EQ(answer(), SimSchedule::kOppositeDirection);
    // An unchanged message time proves that nothing was shown again; equal text alone would not.
    // The rejection event still comes each time, so its count goes to 2 while the direction event
    // stays at 1.
    EXPECT_EQ(lastMessage().time, shownAt);
    EXPECT_EQ(events.count(evScheduleOppositeDir), 1);
    EXPECT_EQ(events.count(evScheduleRejected), 2);
    expectDatabaseTimetable();
    EXPECT_TRUE(fileText().empty());
}

TEST_F(ScheduleReceiver, RejectionsAnswerTheirCodeAndLeaveTheRoutesTimetable) {
    struct Case {
        const char* what;
        std::vector<Stop> arrivals;
        std::vector<Stop> departures;
        std::uint8_t code;
        // The event expected besides the rejection; 0 means that none is checked.
        int event;
    };
    const std::vector<Stop> five = test::fiveStations();
    std::vector<Stop> four(five.begin(), five.begin() + 4);
    // The shortened list ends properly, without a departure at its last station, so only its
    // length differs from the arrival list's.
    four.back().departure = {test::kXX, test::kXX};
    std::vector<Stop> badMinutes = five;
    // Used for both lists, so the lists agree and only the minutes are out of range.
    badMinutes[2].arrival = {10, 75};
    // The second station's code is not on the route, which leaves a single match.
    const std::vector<Stop> oneOnRoute{{test::kEsr[0], {test::kXX, test::kXX}, {10, 0}},
                                       {test::kEsr[5], {10, 20}, {test::kXX, test::kXX}}};
    // From 10:00 to 22:01 is 12 h 1 min, one minute above the limit.
    const std::vector<Stop> tooLong{{test::kEsr[0], {test::kXX, test::kXX}, {10, 0}},
                                    {test::kEsr[1], {22, 1}, {test::kXX, test::kXX}}};
    std::vector<Stop> otherStation = five;
    // Only the departure list gets the other code, at its fourth station; lengths and times still
    // agree.
    otherStation[3].esr = test::kEsr[5];
    const Case cases[] = {
        {"one station on the route", oneOnRoute, oneOnRoute, SimSchedule::kNotOnRoute, evScheduleRouteMismatch},
        {"lists of 4 and 5", five, four, SimSchedule::kListsDiffer, 0},
        {"ESR codes differ at a position", five, otherStation, SimSchedule::kListsDiffer, 0},
        {"10:75", badMinutes, badMinutes, SimSchedule::kBadTime, 0},
        {"a run above 12 h", tooLong, tooLong, SimSchedule::kBadTime, 0},
    };
    // Every case gets its own number, 10 to 14, so that none is taken for a resend of the one
    // before.
    std::uint8_t number = 10;
    for (const Case& c : cases) {
        // Created anew for each case, so the counts below cover that case alone.
        test::EventLog events;
        list(true, number, c.arrivals);
        list(false, number, c.departures);
        EXPECT_EQ(answer(), c.code) << c.what;
        EXPECT_EQ(events.count(evScheduleRejected), 1) << c.what;
        if (c.event != 0) {
            EXPECT_EQ(events.count(c.event), 1) << c.what;
        }
        EXPECT_EQ(events.count(evScheduleReceived), 0) << c.what;
        expectDatabaseTimetable();
        ++number;
    }
    // This is still the first case's message, with its two stations: the four later rejections put
    // no other over it.
    EXPECT_EQ(lastMessage().text, cp("Станций2 ПоездНе совпадает маршрут"_cp));
    EXPECT_TRUE(fileText().empty());
}

}  // namespace
}  // namespace groundlink

namespace groundlink {
namespace {

class ScheduleRepeats : public test::TimetableOnRoute {
protected:
    std::string fileText() { return contentOf("data/SchedEos.dat"); }
};

TEST_F(ScheduleRepeats, ALostFrameRejectsWith19AndAsksTheServerAgain) {
    const std::vector<Stop> stops = test::fiveStations();
    list(true, 7, stops);
    // The last argument makes the departure list arrive with a gap. The answer is then 19 instead
    // of the 0 that ends a whole list.
    list(false, 7, stops, 4);
    EXPECT_EQ(answer(), SimSchedule::kOutOfSequence);
    EXPECT_TRUE(out().isScheduleRequested());
    os::delay(6.5);
    // Masked, because the byte may carry other bits beside the request.
    EXPECT_EQ(lastRes()[0] & kRequestSchedule, kRequestSchedule);
    EXPECT_TRUE(fileText().empty());

    // The server sends it again: the first arrival frame closes the request, the whole timetable is taken.
    timetable(7, stops);
    // Number 7 is free to be taken: the broken attempt was not an acceptance, so it is not refused
    // with 17.
    EXPECT_EQ(answer(), SimSchedule::kAccepted);
    EXPECT_FALSE(out().isScheduleRequested());
}

TEST_F(ScheduleRepeats, TheAcceptedNumberIsRefusedWith17AndTheSameStationsUnderANewNumberAreARepeat) {
    test::EventLog events;
    const std::vector<Stop> stops = test::fiveStations();
    timetable(7, stops);
    ASSERT_EQ(answer(), SimSchedule::kAccepted);
    timetable(7, stops);
    // The accepted number is enough for a refusal, which counts as a rejection. Under number 9
    // below, the stations and times decide, and neither event is raised.
    EXPECT_EQ(answer(), SimSchedule::kAlreadyAccepted);
    EXPECT_EQ(events.count(evScheduleRejected), 1);

    // The capture starts only now, so the repeat line found in it belongs to the third timetable.
    kelvo::test::LogCapture log;
    logs::get(logs::Eos).setThreshold(logs::All);
    timetable(9, stops);
    EXPECT_NE(log.text().find(cp("Повтор расписания..."_cp)), std::string::npos);
    EXPECT_EQ(events.count(evScheduleRejected), 1) << "a repeat is neither accepted nor rejected";
    EXPECT_EQ(events.count(evScheduleReceived), 1);
}

TEST_F(ScheduleRepeats, AFileThatCannotBeWrittenIsAnswered57AndTheResendIsStoredOnceItCan) {
    test::EventLog events;
    // A folder in the file's place: neither the data file nor its check value can be written.
    ASSERT_TRUE(std::filesystem::create_directory(dataDir() / "SchedEos.dat"));
    const std::vector<Stop> stops = test::fiveStations();
    timetable(7, stops);
    EXPECT_EQ(answer(), SimSchedule::kDataFileError);
    EXPECT_EQ(data_loader::timetableState().source, data_loader::FromDatabase);
    std::vector<SchedStation> accepted;
    SchedFrameCounters counters;
    std::uint8_t twoParks = 0;
    EXPECT_TRUE(receiver->getSchedule(accepted, counters, twoParks).empty()) << "nothing was stored";
    std::array<std::uint8_t, 5> ids{};
    out().getRequestIds(ids);
    // Slot 0 holds the timetable number to report. It must stay 0 here, or the ground would be
    // told of a timetable that the installation does not have.
    EXPECT_EQ(ids[0], 0) << "no ID_SCHEDULE for a timetable that was not stored";
    EXPECT_EQ(failingWrites(), std::vector<std::string>{"SchedEos.dat"}) << "the driver is told";

    ASSERT_TRUE(std::filesystem::remove(dataDir() / "SchedEos.dat"));
    // The same number is accepted, not refused with 17: a failed write must leave no trace of an
    // acceptance, or the resend could never repair it.
    timetable(7, stops);
    EXPECT_EQ(answer(), SimSchedule::kAccepted) << "the resend is checked and written anew";
    EXPECT_FALSE(fileText().empty());
    EXPECT_EQ(data_loader::timetableState().source, data_loader::FromModem);
    // A later successful write takes the file off the list of failing ones.
    EXPECT_TRUE(failingWrites().empty());
}

// After a restart the receiver has accepted nothing and the modem asks for no number: the stored file decides.
TEST_F(ScheduleRepeats, AStoredFileIsKeptOnlyWhenItHoldsTheSameStationsAndTimes) {
    const std::vector<Stop> stops = test::fiveStations();
    timetable(7, stops);
    ASSERT_EQ(answer(), SimSchedule::kAccepted);
    const std::string stored = fileText();

    const auto restart = [this] {
        // The assignment below destroys the old receiver, so the shared pointer is cleared first
        // and does not dangle until the new one is set.
        SimSchedule::setInstance(nullptr);
        receiver = std::make_unique<SimSchedule>();
        SimSchedule::setInstance(receiver.get());
        // The output side outlives the receiver and would still hold number 7 from the first
        // acceptance, which a real restart does not.
        out().setRequestId(static_cast<int>(RequestIdKind::Schedule), 0);
    };
    restart();
    kelvo::test::LogCapture log;
    logs::get(logs::Eos).setThreshold(logs::All);
    timetable(7, stops);
    // The new receiver knows no accepted number, so the answer comes from comparing with the file
    // and differs from the 17 given within one run.
    EXPECT_EQ(answer(), SimSchedule::kAlreadyStored) << "driving by the timetable is off";
    EXPECT_NE(log.text().find(cp("; так.р.сохр"_cp)), std::string::npos);
    EXPECT_EQ(fileText(), stored);

    // Another trip's timetable under the same number on the same route replaces the file and is applied.
    restart();
    std::vector<Stop> later = stops;
    for (Stop& s : later) {
        // A missing time is left alone: adding 2 to its marker would turn it into some other
        // value, no longer recognised as missing. Real hours stay below 24.
        if (s.arrival.hours != test::kXX) s.arrival.hours += 2;
        if (s.departure.hours != test::kXX) s.departure.hours += 2;
    }
    timetable(7, later);
    EXPECT_EQ(answer(), SimSchedule::kAccepted);
    EXPECT_NE(fileText(), stored);
    // Two hours are 7200 s: 36600 and 36720 become 43800 and 43920.
    EXPECT_NE(fileText().find("\t2\t43800\t43920\tx\r\n"), std::string::npos);
}

}  // namespace
}  // namespace groundlink

namespace groundlink {
namespace {

class ScheduleFile : public test::TimetableOnRoute {};

TEST_F(ScheduleFile, ACheckValueThatCannotBeWrittenIsAnswered56AndLeavesNoCheckFile) {
    // A folder in the place of the check file makes only that write fail; the data file's own name
    // stays free.
    ASSERT_TRUE(std::filesystem::create_directory(dataDir() / "SchedEos.crc"));
    timetable(7, test::fiveStations());
    EXPECT_EQ(answer(), SimSchedule::kCrcFileError);
    EXPECT_EQ(data_loader::timetableState().source, data_loader::FromDatabase);
    int number = -1, train = -1, route = -1;
    EXPECT_EQ(receiver->readSchedEos(number, train, route), SimSchedule::kCrcFileError);
    EXPECT_EQ(failingWrites(), std::vector<std::string>{"SchedEos.crc"}) << "the driver is told";
    ASSERT_TRUE(std::filesystem::remove(dataDir() / "SchedEos.crc"));
    // With the folder gone there is no check file at all, and the read still fails with 56: a
    // missing value does not pass as a match.
    EXPECT_EQ(receiver->readSchedEos(number, train, route), SimSchedule::kCrcFileError);

    timetable(7, test::fiveStations());
    EXPECT_EQ(answer(), SimSchedule::kAccepted);
    // Reads back what the acceptance has just written; the number and route replace the -1 they
    // started with.
    EXPECT_EQ(receiver->readSchedEos(number, train, route), SimSchedule::kAccepted);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(route, 1);
    EXPECT_TRUE(failingWrites().empty());
}

TEST_F(ScheduleFile, AWrongOrZeroCheckValueFailsTheRead) {
    timetable(7, test::fiveStations());
    ASSERT_EQ(answer(), SimSchedule::kAccepted);
    int number = -1, train = -1, route = -1;
    const std::string crc = contentOf("data/SchedEos.crc");
    // One off the right value: the check file is readable and holds a number, so the failure is a
    // mismatch, not the file error 56.
    put("data/SchedEos.crc", std::to_string(std::stoul(crc) + 1));
    EXPECT_EQ(receiver->readSchedEos(number, train, route), SimSchedule::kCrcMismatch);
    put("data/SchedEos.dat", "");
    put("data/SchedEos.crc", "0");
    EXPECT_EQ(receiver->readSchedEos(number, train, route), SimSchedule::kCrcMismatch) << "0 is never right";
    // Failed reads leave the caller's variable as it was.
    EXPECT_EQ(number, -1);
}

// Two neighbouring stations with equal times are the two parks of one station: the timetable ends at the first.
TEST_F(ScheduleFile, TwoParksCutTheTimetableAfterTheFirstOfThem) {
    std::vector<Stop> stops = test::fiveStations();
    // The third station takes the second's 10:10 and 10:12 but keeps its own code, so equal times
    // alone mark the pair.
    stops[2].arrival = stops[1].arrival;
    stops[2].departure = stops[1].departure;
    timetable(7, stops);
    EXPECT_EQ(answer(), SimSchedule::kAccepted);
    std::vector<SchedStation> accepted;
    SchedFrameCounters counters;
    std::uint8_t twoParks = 0;
    receiver->getSchedule(accepted, counters, twoParks);
    EXPECT_EQ(twoParks, 1);
    // Of five stations received, the first two stay; the second park and all stations after it are
    // dropped.
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(accepted[1].esr, test::kEsr[1]);
    // The count line says 2 and the first station line follows directly, so the file holds the cut
    // timetable, not the one received.
    EXPECT_NE(contentOf("data/SchedEos.dat").find("\r\n2\r\n7\t1\t"), std::string::npos) << "two station lines";
}

}  // namespace
}  // namespace groundlink
