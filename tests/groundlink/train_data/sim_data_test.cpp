// The ground-data receiver on the demo node, fed through the modem's receive PDOs as the modem sends them: the
// driver record, the general train record and the coach loading with their checks and answers, the limits list, and
// the data-reception test with its judgements, its time-out and the return to real data.
#include "groundlink/train_data/sim_data.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "groundlink/modem/modem_fixture.h"
#include "groundlink/modem/modem_pdos.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/modem/receivers.h"
#include "groundlink/train_data/coach_frames.h"
#include "kernel/time/clock.h"
#include "storage/current/route_db.h"
#include "storage/small_route.h"

namespace groundlink {
namespace {

using test::Bytes;
using test::Coach;
using test::coach;
using test::coachFrames;
using test::EventLog;
using Limit = std::array<std::uint8_t, 7>;  // km begin (LE), km end (LE), pickets, kind, speed

// Sends hand-built byte records through the modem's receive path and checks what the receiver
// stores, what it answers to the ground and what it writes to data/TrainSim.dat. Frame builders
// split a driver name or limits list into numbered records, and the fixture feeds them in order to
// a receiver registered as the shared instance. Record 0 opens a list and states its size, and the
// list counts only once its last record has come in turn. During a reception test the same records
// are judged and not stored, so the order of starting a test and sending data decides where they
// go.
constexpr std::uint32_t kResA = 0x18C1;
constexpr std::uint32_t kReady = 0x18C7;

// Both pickets share one byte, the begin in the low half and the end in the high half: pickets 2
// and 5 give 0x02 | 0x50 = 0x52. A picket must therefore stay within 0 to 15. Kilometres go low
// byte first, so 1000 becomes 0xE8, 0x03.
Limit limit(std::uint16_t kmBegin, std::uint8_t pkBegin, std::uint16_t kmEnd, std::uint8_t pkEnd, std::uint8_t kind,
            std::uint8_t speed) {
    return {static_cast<std::uint8_t>(kmBegin),
            static_cast<std::uint8_t>(kmBegin >> 8),
            static_cast<std::uint8_t>(kmEnd),
            static_cast<std::uint8_t>(kmEnd >> 8),
            static_cast<std::uint8_t>(pkBegin | (pkEnd << 4)),
            kind,
            speed};
}

/// The nine coaches of the data-reception test.
std::vector<Coach> testCoaches() {
    // These values must match what the receiver expects in its test, because the tests count this
    // list as passed and treat a length changed from 111 to 110 as failed. Only the ninth coach
    // has a flag set.
    return {coach(200, 70, 71),    coach(5500, 75, 91),   coach(922, 80, 111),
            coach(5793, 85, 131),  coach(600, 90, 141),   coach(982, 95, 151),
            coach(5366, 100, 161), coach(5361, 105, 171), coach(5620, 25, 181, 1)};
}

std::vector<Limit> testLimits() {
    // Nine limits that the receiver must accept as they stand. Dropping the last one is enough to
    // fail the limits judgement.
    return {limit(1000, 2, 1250, 1, 0, 40), limit(1500, 4, 1750, 3, 1, 45), limit(2000, 6, 2250, 5, 2, 50),
            limit(2500, 8, 2750, 7, 0, 55), limit(3000, 9, 3250, 9, 1, 60), limit(3500, 7, 3750, 8, 2, 70),
            limit(4000, 5, 4250, 6, 0, 80), limit(4500, 3, 4750, 4, 0, 90), limit(5000, 1, 7000, 2, 0, 100)};
}

/// The messages of a driver record: record 0 holds the table number and three characters, each later one seven.
std::vector<Bytes> driverFrames(std::uint32_t table, std::string_view name) {
    // The amount byte is 4 plus the name length, so an empty name gives 4 and the longest name
    // used here, 52 characters, gives 56. The table number takes three bytes, low byte first: 1234
    // is sent as 0xD2, 0x04, 0x00.
    Bytes first{0, static_cast<std::uint8_t>(4 + name.size()), static_cast<std::uint8_t>(table),
                static_cast<std::uint8_t>(table >> 8), static_cast<std::uint8_t>(table >> 16)};
    for (std::size_t i = 0; i < 3 && i < name.size(); ++i) first.push_back(static_cast<std::uint8_t>(name[i]));
    std::vector<Bytes> frames{first};
    // A name of up to three characters fits in record 0 and the loop adds nothing. With 52
    // characters, 49 remain and fill exactly seven more records.
    for (std::size_t at = 3, k = 1; at < name.size(); at += 7, ++k) {
        Bytes f{static_cast<std::uint8_t>(k)};
        for (std::size_t i = at; i < at + 7 && i < name.size(); ++i) f.push_back(static_cast<std::uint8_t>(name[i]));
        frames.push_back(f);
    }
    return frames;
}

std::vector<Bytes> limitFrames(std::uint8_t number, const std::vector<Limit>& limits) {
    // A limit fills one record by itself, the record number plus seven bytes, so no limit is split
    // across records as coaches are. Record 0 carries only the list number and the count.
    std::vector<Bytes> frames{{0, number, static_cast<std::uint8_t>(limits.size())}};
    for (std::size_t k = 0; k < limits.size(); ++k) {
        Bytes f{static_cast<std::uint8_t>(k + 1)};
        f.insert(f.end(), limits[k].begin(), limits[k].end());
        frames.push_back(f);
    }
    return frames;
}

// Adds a receiver to the modem's demo node and registers it as the shared instance, so that the
// modem side and the free functions work on the same object the tests read through the pointer.
class GroundData : public test::ModemOnNode {
protected:
    void SetUp() override {
        ModemOnNode::SetUp();
        receiver = std::make_unique<SimData>();
        SimData::setInstance(receiver.get());
    }
    void TearDown() override {
        // The instance is withdrawn before the receiver is destroyed, otherwise the registered
        // pointer would refer to a deleted object.
        SimData::setInstance(nullptr);
        receiver.reset();
        ModemOnNode::TearDown();
    }
    void send(std::uint32_t index, const std::vector<Bytes>& frames) {
        for (const Bytes& f : frames) fromModem(index, f);
    }
    void sendDriver(std::uint32_t table, std::string_view name) { send(kAsoupDriver, driverFrames(table, name)); }
    void sendCoaches(std::uint8_t id, const std::vector<Coach>& coaches) {
        send(kAsoupTrainCoaches, coachFrames(id, coaches));
    }
    void sendLimits(std::uint8_t number, const std::vector<Limit>& limits) {
        send(kLimits, limitFrames(number, limits));
    }
    /// The data states as the modem reports them; the modem-state bit 0 stays clear, so that the start requests
    /// do not open and hold the test back.
    void dataStates(std::uint8_t value) { fromModem(kDispSchedCommStatesA, {6, value, value, value, 55, value}); }
    // Picks the train answer out of four. The tests see 0 for a list that was taken, 19 for one
    // that could not be written and 98 after the list has been asked for again.
    std::int32_t trainAnswer() {
        std::int32_t schedule = 0, driverAnswer = 0, train = 0, limits = 0;
        out().getAnswers(schedule, driverAnswer, train, limits);
        return train;
    }
    // The tests use slot 1 for the driver record, 2 for the general record, 3 for the coach list
    // and 4 for the limits list. In the RES_A frame the same values stand one byte further on.
    std::array<std::uint8_t, 5> ids() {
        std::array<std::uint8_t, 5> r{};
        out().getRequestIds(r);
        return r;
    }
    std::string dat() const { return contentOf("data/TrainSim.dat"); }

    std::unique_ptr<SimData> receiver;
};

// --- The driver record ----------------------------------------------------------------------------------------------

TEST_F(GroundData, ADriverRecordBecomesCurrentWhenItsNameIsCompleteWithId1AndTheTakeOverTime) {
    EXPECT_EQ(receiver->getDriverInfo().tableNumber, 0u);
    EXPECT_EQ(receiver->getDriverTime().year, 0);
    out().queryDriver(true);
    // The lengths sit on the edges of the record split: 0 and 3 need record 0 alone, 4 puts a
    // single character in record 1, 10 fills record 1 exactly, and 52 is the longest name
    // accepted. The driver request is opened once before the loop, so the first pass shows it
    // closing.
    for (const std::string& name : std::vector<std::string>{"", "ABC", "ABCD", "ABCDEFGHIJ", std::string(52, 'Z')}) {
        SCOPED_TRACE(name.size());
        sendDriver(1234, name);
        const SimDriverInfo info = receiver->getDriverInfo();
        EXPECT_EQ(info.tableNumber, 1234u);
        EXPECT_EQ(info.id, 1);
        EXPECT_EQ(info.nameText(), name);
        EXPECT_EQ(info.time.year, 0) << "the getter gives no time";
        EXPECT_NE(receiver->getDriverTime().year, 0);
        EXPECT_EQ(ids()[1], 1) << "ID_DRIVER";
        EXPECT_EQ(out().hasRequest() & kRequestDriver, 0) << "the driver request is closed";
    }
    EXPECT_EQ(driverRecord()->name, std::string(52, 'Z'));
    EXPECT_EQ(storedTrainNumber(), -1) << "no general record yet";
}

TEST_F(GroundData, ADriverRecordWithABadAmountOrAMissingPartChangesNothingAndALateRecordContinues) {
    sendDriver(77, "OLD");
    // An amount of 3 is less than the 4 of an empty name, and 57 would mean 53 characters, one
    // more than fits. The record already stored must survive both.
    for (const std::uint8_t amount : {3, 57}) fromModem(kAsoupDriver, {0, amount, 1, 0, 0, 'X', 'Y', 'Z'});
    EXPECT_EQ(receiver->getDriverInfo().tableNumber, 77u) << "amounts 3 and 57 are refused";

    const std::vector<Bytes> frames = driverFrames(1234, "ABCDEFGHIJKLMNOPQ");  // records 0, 1, 2
    ASSERT_EQ(frames.size(), 3u);
    fromModem(kAsoupDriver, frames[0]);
    fromModem(kAsoupDriver, frames[2]);  // out of turn: logged, the list waits for record 1
    EXPECT_EQ(receiver->getDriverInfo().nameText(), "OLD");
    // Record 2 is sent a second time after record 1 because the copy that came too early was not
    // kept. Record 0 need not be repeated, as the list is still open.
    fromModem(kAsoupDriver, frames[1]);
    fromModem(kAsoupDriver, frames[2]);
    EXPECT_EQ(receiver->getDriverInfo().nameText(), "ABCDEFGHIJKLMNOPQ");
    fromModem(kAsoupDriver, frames[1]);  // no list in progress: ignored
    EXPECT_EQ(receiver->getDriverInfo().nameText(), "ABCDEFGHIJKLMNOPQ");
}

// --- The general record ---------------------------------------------------------------------------------------------

TEST_F(GroundData, TheGeneralRecordIsTakenOverAfterInfo2OnceLengthAndWeightAreGivenAndNotForARepeat) {
    // Info 2 is the message that triggers the take-over, but length and weight come from info 1.
    // Until those are known the record stays unset, with id 0.
    fromModem(kAsoupTrainInfo2, {50, 255, 200, 0, 255});
    EXPECT_EQ(receiver->getInfo().id, 0) << "length and weight still unset";
    fromModem(kSvltrLoc, {0xD2, 0x04, 63, 0, 0});
    fromModem(kAsoupTrainInfo1, {0x52, 0x03, 0x50, 0x14, 0xD0, 0x09});  // 850 m, 5200 t, train 2512
    EXPECT_EQ(receiver->getInfo().id, 0) << "info 1 only stores its fields";
    // The 255 in the second byte is stored as 0 coaches without brakes, and the axle count is
    // 0x012C = 300. The locomotive number sent earlier is merged into the same record.
    fromModem(kAsoupTrainInfo2, {50, 255, 0x2C, 0x01, 90});  // 50 coaches, none unbraked, 300 axles, 90
    const TrainSimInfo info = receiver->getInfo();
    EXPECT_EQ(info.id, 10);
    EXPECT_EQ(info.Length, 850);
    EXPECT_EQ(info.Weight, 5200);
    EXPECT_EQ(info.TrainN, 2512);
    EXPECT_EQ(info.Coach, 50);
    EXPECT_EQ(info.CoachWithoutBrakes, 0);
    EXPECT_EQ(info.Axes, 300);
    EXPECT_EQ(info.LocN, 1234);
    EXPECT_NE(receiver->getInfoTime().year, 0);
    EXPECT_EQ(ids()[2], 10) << "ID_TRAIN_INFO";
    // The number at the head of the file shows which kind of data was written last: 10 for the
    // general record, 1 for a coach list.
    EXPECT_EQ(dat().substr(0, 4), "10\r\n");
    EXPECT_EQ(receiver->getTrainNumberText(), "2512");
    EXPECT_EQ(storedTrainNumber(), 2512);

    // The file is removed so that its absence proves nothing was written. The train number alone
    // does not make a record new: sending 1 in place of 2512 is still a repeat, and the stored
    // number remains 2512.
    std::filesystem::remove(dataDir() / "TrainSim.dat");
    fromModem(kAsoupTrainInfo1, {0x52, 0x03, 0x50, 0x14, 0x01, 0x00});  // only the train number differs
    fromModem(kAsoupTrainInfo2, {50, 255, 0x2C, 0x01, 90});
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "TrainSim.dat")) << "a repeat is not taken over";
    EXPECT_EQ(receiver->getTrainNumber(), 2512);
}

TEST_F(GroundData, TrainNumberAndLocomotiveTexts) {
    EXPECT_EQ(receiver->getTrainNumberText(), " ") << "-1 at start";
    EXPECT_EQ(receiver->getLocoInfoText(), std::string("Лок.N тип:\nсекция неопределена"_cp));
    struct Case {
        Bytes loc;
        std::string_view text;
    };
    // The third and fourth bytes are the series, low byte first. Code 63 and 997 (0xE5, 0x03) have
    // names, 1500 has none and is shown as a number, and 0xFFFF leaves the type empty. Section
    // byte 0 is shown as 1 and 1 as 2, while 2 and 9 are undefined. The last case leaves number 7
    // and series 997 for the checks below.
    for (const Case& c : std::vector<Case>{{{0xD2, 0x04, 63, 0, 0}, "Лок.N1234 тип:2ЭС6\nсекция 1"_cp},
                                           {{7, 0, 0xDC, 0x05, 1}, "Лок.N7 тип:1500\nсекция 2"_cp},
                                           {{7, 0, 0xFF, 0xFF, 2}, "Лок.N7 тип:\nсекция неопределена"_cp},
                                           {{7, 0, 0xE5, 0x03, 9}, "Лок.N7 тип:ВЛ11М\nсекция неопределена"_cp}}) {
        fromModem(kSvltrLoc, c.loc);
        EXPECT_EQ(receiver->getLocoInfoText(), c.text);
    }
    std::int32_t locN = 0, series = 0;
    receiver->getLocoNumbers(locN, series);
    EXPECT_EQ(locN, 7);
    EXPECT_EQ(series, 997);
}

// --- The coach loading ----------------------------------------------------------------------------------------------

TEST_F(GroundData, ACoachListIsAssembledAcrossRecordsStoredWrittenAndAnnouncedOnce) {
    EventLog events;
    out().queryTrain(true, false);
    // Coach 1 travels in record 0. The other two make ten bytes, seven in record 1 and three in
    // record 2, so coach 3 begins in one record and ends in the next.
    const std::vector<Coach> list{coach(200, 70, 71), coach(5500, 75, 91, 0x03), coach(922, 80, 111)};
    const std::vector<Bytes> frames = coachFrames(7, list);
    ASSERT_EQ(frames.size(), 3u) << "1 + (5 x 2 + 6) / 7";
    EXPECT_EQ(frames[2].size(), 4u) << "record 2 holds the last three bytes of coach 3";
    send(kAsoupTrainCoaches, frames);
    EXPECT_EQ(out().hasRequest() & kRequestTrain, 0) << "record 0 closes the train-data request";
    const TrainSimCoaches stored = receiver->getCoaches();
    ASSERT_EQ(stored.coaches.size(), 3u);
    EXPECT_EQ(stored.id, 7);
    EXPECT_EQ(stored.coaches[1].asoup, 5500);
    EXPECT_EQ(stored.coaches[1].W, 75);
    EXPECT_FLOAT_EQ(stored.coaches[0].L, 0.71f);
    EXPECT_EQ(stored.coaches[1].E, 1) << "flags 0x03: empty";
    // The total is the sum of the three weights, 70 + 75 + 80.
    EXPECT_EQ(stored.Total_loading, 225);
    EXPECT_NE(receiver->getCoachesTime().year, 0);
    EXPECT_EQ(trainAnswer(), 0);
    EXPECT_EQ(ids()[3], 7) << "ID_TRAIN";
    EXPECT_EQ(dat().substr(0, 3), "1\r\n");
    EXPECT_EQ(events.count(evTrainCoachesChange), 1);

    // With the file gone, the second sending shows that a repeat gets its answer without a new
    // write or a second event.
    std::filesystem::remove(dataDir() / "TrainSim.dat");
    send(kAsoupTrainCoaches, frames);
    EXPECT_EQ(trainAnswer(), 0) << "a repeat is answered as taken";
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "TrainSim.dat")) << "and not written again";
    EXPECT_EQ(events.count(evTrainCoachesChange), 1);
}

TEST_F(GroundData, ARefusedRecord0StartsNoListAndASkippedRecordAsksForTheListAgain) {
    struct Case {
        Bytes record0;
        std::int32_t status;
    };
    // Bytes 1 and 2 are the count and the id, followed by the first coach. The number beside a
    // case only labels it in the trace.
    for (const Case& c : std::vector<Case>{{{0, 2, 0, 1, 0, 5, 50, 0}, 10},    // id 0
                                           {{0, 255, 3, 1, 0, 5, 50, 0}, 3},   // 255 coaches
                                           {{0, 1, 3, 1, 0, 5, 0, 0}, 20}}) {  // one coach of length 0
        SCOPED_TRACE(c.status);
        fromModem(kAsoupTrainCoaches, c.record0);
        fromModem(kAsoupTrainCoaches, {1, 1, 0, 5, 50, 0});
        // The answer is preset to 99, a mark that a list completed by the next record would
        // overwrite. Still finding 99 shows that the refused record 0 opened no list.
        out().setTrainAnswer(99);
        fromModem(kAsoupTrainCoaches, {1, 1, 0, 5, 50, 0});
        EXPECT_EQ(trainAnswer(), 99) << "no list was in progress, nothing completed";
        EXPECT_TRUE(receiver->getCoaches().coaches.empty());
    }
    const std::vector<Bytes> frames =
        coachFrames(4, {coach(1, 50, 100), coach(1, 50, 100), coach(1, 50, 100), coach(1, 50, 100)});
    ASSERT_EQ(frames.size(), 4u) << "1 + (5 x 3 + 6) / 7";
    fromModem(kAsoupTrainCoaches, frames[0]);
    // Record 1 is left out. Unlike the driver record, a gap in the coach list also opens the
    // train-data request again.
    fromModem(kAsoupTrainCoaches, frames[2]);
    EXPECT_NE(out().hasRequest() & kRequestTrain, 0) << "the list is asked for again";
    EXPECT_EQ(trainAnswer(), 98) << "the request is started anew";
    // Record 0 is not sent again: the open list still waits for record 1 and completes from there.
    for (const std::size_t k : {1, 2, 3}) fromModem(kAsoupTrainCoaches, frames[k]);
    EXPECT_EQ(receiver->getCoaches().coaches.size(), 4u) << "the list completes in sequence";
}

TEST_F(GroundData, AListWithoutLoadingIsAnsweredAndNotStoredAndAnEmptyListIsTakenAtOnce) {
    EventLog events;
    // Both weights are 0, so the list has no loading. The ground gets the answer for a taken list,
    // yet nothing is stored and no change is announced.
    sendCoaches(5, {coach(200, 0, 100), coach(200, 0, 100)});
    EXPECT_EQ(trainAnswer(), 0);
    EXPECT_TRUE(receiver->getCoaches().coaches.empty());
    // A count of 0 leaves no records to wait for, so the answer and the id 6 are given on record
    // 0.
    fromModem(kAsoupTrainCoaches, {0, 0, 6});
    EXPECT_EQ(trainAnswer(), 0);
    EXPECT_EQ(ids()[3], 6);
    EXPECT_EQ(events.count(evTrainCoachesChange), 0);
}

TEST_F(GroundData, AListThatCouldNotBeWrittenIsAnswered19AndItsResendIsWritten) {
    EventLog events;
    // Without the data directory the write fails. The list must not be remembered as taken at that
    // point, or the identical resend would be answered as a repeat and never reach the file.
    std::filesystem::remove_all(dataDir());
    sendCoaches(8, {coach(200, 60, 100), coach(200, 60, 100)});
    EXPECT_EQ(trainAnswer(), 19);
    EXPECT_EQ(events.count(evTrainCoachesChange), 0);
    std::filesystem::create_directories(dataDir());
    sendCoaches(8, {coach(200, 60, 100), coach(200, 60, 100)});
    EXPECT_EQ(trainAnswer(), 0) << "the same list again is no repeat of a failed one";
    EXPECT_EQ(dat().substr(0, 3), "1\r\n");
    EXPECT_EQ(events.count(evTrainCoachesChange), 1);
}

TEST_F(GroundData, AGeneralRecordThatCouldNotBeWrittenIsWrittenWhenItComesAgain) {
    std::filesystem::remove_all(dataDir());
    fromModem(kAsoupTrainInfo1, {0x52, 0x03, 0x50, 0x14, 0xD0, 0x09});
    fromModem(kAsoupTrainInfo2, {50, 0, 200, 0, 90});
    std::filesystem::create_directories(dataDir());
    // Only info 2 is sent again. Length, weight and train number from the earlier info 1 are still
    // held, so this one message is enough to write the record.
    fromModem(kAsoupTrainInfo2, {50, 0, 200, 0, 90});
    EXPECT_EQ(dat().substr(0, 4), "10\r\n");
}

TEST_F(GroundData, AGeneralRecordThatReachedTheFileWithTheCoachesIsARepeatAgain) {
    std::filesystem::remove_all(dataDir());
    fromModem(kAsoupTrainInfo1, {0x52, 0x03, 0x50, 0x14, 0xD0, 0x09});
    fromModem(kAsoupTrainInfo2, {50, 0, 200, 0, 90});
    std::filesystem::create_directories(dataDir());
    // The general record failed to reach the file on its own, but writing the coach list stores
    // its fields too, and from then on it counts as written.
    sendCoaches(8, {coach(200, 60, 100), coach(200, 60, 100)});
    ASSERT_EQ(dat().substr(0, 3), "1\r\n");
    ASSERT_NE(dat().find("Length\t\r\n850\t"), std::string::npos) << "the general record went with the coaches";
    fromModem(kAsoupTrainInfo2, {50, 0, 200, 0, 90});
    // Had the record been treated as unwritten, it would have been written again and the head of
    // the file would have changed from 1 to 10, hiding the coach list.
    EXPECT_EQ(dat().substr(0, 3), "1\r\n") << "the same general record again leaves the waiting coaches visible";
}

// --- The limits list ------------------------------------------------------------------------------------------------

TEST_F(GroundData, ALimitsListBecomesCurrentWithItsLastRecordAndItsNumberIsReported) {
    out().queryLimits(true);
    // The three kind bytes cover different cases: 0x06 is stored as kind 2, 0x03 is refused and
    // leaves kind 0, and 1 is stored as it is. The refused kind does not drop its entry, so the
    // count stays 3 and the third limit keeps its place.
    sendLimits(9, {limit(1000, 2, 1250, 5, 0x06, 40), limit(10, 0, 20, 0, 0x03, 60), limit(5, 1, 6, 2, 1, 80)});
    EXPECT_EQ(out().hasRequest() & kRequestLimits, 0) << "record 0 closes the limits request";
    const SimLimits current = receiver->getLimits();
    EXPECT_EQ(current.number, 9u);
    ASSERT_EQ(current.count, 3);
    EXPECT_EQ(current.entries[0], (SimLimitEntry{1000, 2, 1250, 5, 2, 40})) << "pickets 0x52, kind 0x06";
    EXPECT_EQ(current.entries[1].trainKind, 0u) << "kind 3 is refused";
    EXPECT_EQ(current.entries[2].speed, 80);
    EXPECT_EQ(ids()[4], 9) << "ID_LIMITS";
    fromModem(kLimits, {4, 1, 0, 2, 0, 0, 0, 50});  // after the list: unexpected, ignored
    EXPECT_EQ(receiver->getLimits().count, 3);

    // The number is again 9, which shows that a list with the same number as the current one is
    // accepted. Only a lower number is refused.
    fromModem(kLimits, {0, 9, 0});
    EXPECT_EQ(receiver->getLimits().count, 0) << "an empty list is current at once";
}

TEST_F(GroundData, ARefusedRecord0AbandonsTheListInProgressAndNothingIsCommittedUntilAValidOne) {
    sendLimits(7, {limit(1, 0, 2, 0, 0, 40)});
    const std::vector<Bytes> nine = limitFrames(9, {limit(3, 0, 4, 0, 0, 50), limit(5, 0, 6, 0, 0, 60)});
    fromModem(kLimits, nine[0]);
    fromModem(kLimits, nine[1]);
    // Number 5 is below both the current list 7 and the list 9 in progress. The refusal also
    // closes list 9, so its last record, sent next, completes nothing.
    fromModem(kLimits, {0, 5, 2});  // numbered below 9: refused
    fromModem(kLimits, nine[2]);
    EXPECT_EQ(receiver->getLimits().number, 7u) << "the refused list's records commit nothing";
    fromModem(kLimits, {0, 10, 127});  // 127 limits: refused
    // The cast wraps at k = 256 to record number 0, so that message reads as the head of an empty
    // list number 1. An empty list would be current at once, but 1 is below 7 and list 7 must
    // remain.
    for (int k = 1; k <= 300; ++k) fromModem(kLimits, {static_cast<std::uint8_t>(k), 1, 0, 2, 0, 0, 0, 50});
    EXPECT_EQ(receiver->getLimits().number, 7u) << "also when the record numbers wrap";

    // Records 1, 3, 2, 3: the third out of turn is ignored and the list completes with the second.
    const std::vector<Bytes> eleven =
        limitFrames(11, {limit(1, 0, 2, 0, 0, 40), limit(3, 0, 4, 0, 0, 50), limit(5, 0, 6, 0, 0, 60)});
    for (const int k : {0, 1, 3, 2}) fromModem(kLimits, eleven[static_cast<std::size_t>(k)]);
    EXPECT_EQ(receiver->getLimits().number, 7u);
    fromModem(kLimits, eleven[3]);
    EXPECT_EQ(receiver->getLimits().number, 11u);
    EXPECT_EQ(receiver->getLimits().count, 3);
    // 126 is the largest count accepted, one below the 127 refused above. After record 1 there are
    // still 125 to come, so list 11 stays current.
    fromModem(kLimits, {0, 12, 126});
    fromModem(kLimits, {1, 1, 0, 2, 0, 0, 0, 50});
    EXPECT_EQ(receiver->getLimits().number, 11u) << "126 limits are a list in progress";
}

TEST(SimLimitsRecord, ACopyTakesTheListsEntriesAndLeavesTheRestOfTheTarget) {
    SimLimits source;
    source.entries[0].speed = 40;
    source.entries[1].speed = 50;
    source.entries[2].speed = 60;  // beyond the count
    source.count = 2;
    source.number = 4;
    SimLimits target;
    target.entries[2].speed = 90;
    // The assignment copies only the entries within the source's count of 2. The source's third
    // entry, 60, is not taken and the target keeps its own 90, so entries beyond the count must
    // not be read as part of the list.
    target = source;
    EXPECT_EQ(target.entries[1].speed, 50);
    EXPECT_EQ(target.entries[2].speed, 90);
    EXPECT_EQ(target.number, 4u);
    // Clearing zeroes the entries and leaves the count alone; a caller who wants an empty list has
    // to set the count too.
    target.clearEntries();
    EXPECT_EQ(target.entries[0].speed, 0);
    EXPECT_EQ(target.count, 2);
}

// --- The data-reception test ----------------------------------------------------------------------------------------

TEST_F(GroundData, TheTestDataPassAndFurtherMessagesOfAJudgedKindAreIgnored) {
    // A real record is stored first so that the later check can show the test driver did not
    // replace it.
    sendDriver(5, "REAL");
    receiver->startDataTest();
    // The answers stand in the order driver, coaches, limits. The tests see 250 before a test was
    // ever started, 248 while waiting for data, 254 for matching data, 252 for data that differ
    // and 253 after a stop.
    EXPECT_EQ(receiver->getTestAnswers(), (std::array<std::int32_t, 3>{248, 248, 248}));
    // A check before the data have arrived leaves the test waiting in state 8. It ends in 5 when
    // passed or 2 when failed, and can be repeated without harm to a waiting test.
    receiver->checkDataTest();
    EXPECT_EQ(receiver->getDataTestState(), 8);
    sendDriver(kTestDriverTable, kTestDriverName);
    sendLimits(3, testLimits());
    receiver->checkDataTest();
    EXPECT_EQ(receiver->getDataTestState(), 8) << "the coaches are not judged yet";
    sendCoaches(9, testCoaches());
    receiver->checkDataTest();
    EXPECT_EQ(receiver->getDataTestState(), 5);
    EXPECT_EQ(receiver->getTestAnswers(), (std::array<std::int32_t, 3>{254, 254, 254}));
    EXPECT_EQ(receiver->getDriverInfo().nameText(), "REAL") << "test data are not taken over";
    EXPECT_TRUE(receiver->getCoaches().coaches.empty());
    EXPECT_EQ(receiver->getLimits().count, 0);

    // This list would fail if it were judged, so an unchanged 254 shows that the first judgement
    // stands until a new start.
    sendCoaches(9, {coach(1, 1, 1)});
    EXPECT_EQ(receiver->getTestAnswers()[1], 254) << "a judged kind ignores its messages";
    receiver->checkDataTest();
    EXPECT_EQ(receiver->getDataTestState(), 5);
}

TEST_F(GroundData, ACoachLengthOffByAHundredthOrAShortListFailsTheTest) {
    struct Case {
        std::vector<Coach> coaches;
        std::int32_t answer;
    };
    std::vector<Coach> shorter = testCoaches();
    std::vector<Coach> longer = testCoaches();
    // Index 3 of a coach is its length in hundredths, so the third coach goes from 1.11 to 1.10
    // and 1.12. Both sides are tried because the comparison must be exact in either direction.
    shorter[2][3] = 110;
    longer[2][3] = 112;
    std::vector<Coach> eight = testCoaches();
    eight.pop_back();
    for (const Case& c : std::vector<Case>{{shorter, 252}, {longer, 252}, {testCoaches(), 254}, {eight, 252}}) {
        // A new start in every pass sets the answers back to waiting; without it the first
        // judgement would stand for the later cases. No limits are sent, yet the check still gives
        // a verdict, so it does not wait for them.
        receiver->startDataTest();
        sendDriver(kTestDriverTable, kTestDriverName);
        sendCoaches(9, c.coaches);
        EXPECT_EQ(receiver->getTestAnswers()[1], c.answer);
        receiver->checkDataTest();
        EXPECT_EQ(receiver->getDataTestState(), c.answer == 254 ? 5 : 2);
    }
    receiver->startDataTest();
    sendDriver(kTestDriverTable, std::string(kTestDriverName.substr(0, 27)) + "X");
    EXPECT_EQ(receiver->getTestAnswers()[0], 252) << "one byte of the name differs";
    std::vector<Limit> limits = testLimits();
    limits.pop_back();
    sendLimits(3, limits);
    EXPECT_EQ(receiver->getTestAnswers()[2], 252);
}

TEST_F(GroundData, AStoppedTestEndsAsFailedAndRealDataAreTakenAgain) {
    receiver->startDataTest();
    sendLimits(3, testLimits());
    receiver->stopDataTest();
    // The stop marks driver and coaches with 253 but leaves the limits answer as it was, here
    // already 254.
    EXPECT_EQ(receiver->getTestAnswers(), (std::array<std::int32_t, 3>{253, 253, 254}));
    receiver->checkDataTest();
    EXPECT_EQ(receiver->getDataTestState(), 8) << "a stop alone leaves the test waiting";
    // Finishing turns the waiting test into a failed one and ends the judging. The real records
    // sent after it are stored again.
    receivers::finishDataTest();
    EXPECT_EQ(receiver->getDataTestState(), 2);
    sendDriver(1234, "ABCDEFGHIJ");
    sendCoaches(3, {coach(200, 60, 100), coach(200, 60, 100)});
    sendLimits(9, {limit(1, 0, 2, 0, 0, 40)});
    EXPECT_EQ(receiver->getDriverInfo().tableNumber, 1234u);
    EXPECT_EQ(receiver->getCoaches().coaches.size(), 2u);
    EXPECT_EQ(receiver->getLimits().number, 9u);
}

TEST_F(GroundData, AJudgementWithoutARunningTestCountsAsFailedAndAPassKeepsItsState) {
    // State 0 and answers of 250 mean that no test was started. A check in this condition does not
    // wait but goes straight to failed.
    EXPECT_EQ(receiver->getDataTestState(), 0);
    EXPECT_EQ(receiver->getTestAnswers(), (std::array<std::int32_t, 3>{250, 250, 250}));
    receiver->checkDataTest();
    EXPECT_EQ(receiver->getDataTestState(), 2);
}

TEST_F(GroundData, ThePeriodicCheckWaitsForARouteAndAController) {
    EventLog events;
    receivers::dataPeriodicCheck();
    // The first call had no route. Now a route exists but no controller does, so the second
    // condition is the one holding the event back.
    storage::construct(storage::test::smallRoute());
    receivers::dataPeriodicCheck();  // without a controller shunting counts as on
    EXPECT_EQ(events.count(evCheckRestoreTrainSim), 0);
    storage::destroy();
}

// Through the output process: the driver asks for the test, the modem reports all data states searching, the test
// data arrive, and the time-out after 240 s ends a test whose data never came.
TEST_F(GroundData, TheOutputProcessRunsTheTestAndItsTimeOutReturnsToRealData) {
    storage::construct(storage::test::smallRoute());  // the output process looks at the requests only with a route
    // From here the output process makes the start, check, stop and finish calls by itself; the
    // test only sends data and reads the results.
    startModem();
    out().setTestRequest(true);
    dataStates(6);
    // The wait gives the output process time to start the test. Data sent before that would be
    // stored as real and never judged.
    os::delay(1.5);
    EXPECT_EQ(receiver->getDataTestState(), 8);
    sendDriver(kTestDriverTable, kTestDriverName);
    sendCoaches(9, testCoaches());
    sendLimits(3, testLimits());
    os::delay(1.0);
    EXPECT_EQ(receiver->getDataTestState(), 5);
    EXPECT_EQ(receiver->getTestAnswers(), (std::array<std::int32_t, 3>{254, 254, 254}));
    dataStates(0);
    os::delay(2.0);
    EXPECT_FALSE(out().isTestRequested()) << "the modem ended the test";
    // The modem ending the test does not undo a verdict already reached: a passed test stays in 5,
    // whereas one still waiting becomes 2.
    EXPECT_EQ(receiver->getDataTestState(), 5);

    out().setTestRequest(true);
    dataStates(6);
    os::delay(2.0);
    EXPECT_EQ(receiver->getTestAnswers()[0], 248);
    // Only the driver record arrives, so the verdict keeps waiting for the coaches until the
    // time-out. The stop then replaces even the driver's good answer with 253, while the limits,
    // never sent, remain at 248.
    sendDriver(kTestDriverTable, kTestDriverName);
    os::delay(240.0);
    EXPECT_FALSE(out().isTestRequested()) << "timed out";
    EXPECT_EQ(receiver->getDataTestState(), 2);
    EXPECT_EQ(receiver->getTestAnswers(), (std::array<std::int32_t, 3>{253, 253, 248}));
    dataStates(0);
    sendDriver(1234, "ABCDEFGHIJ");
    sendCoaches(12, {coach(200, 60, 100), coach(200, 60, 100)});
    sendLimits(9, {limit(1, 0, 2, 0, 0, 40), limit(3, 0, 4, 0, 0, 50), limit(5, 0, 6, 0, 0, 60)});
    // Leaves the output process time to send a RES_A frame with the new ids, since the newest
    // frame is the one examined below.
    os::delay(5.0);
    EXPECT_EQ(receiver->getDriverInfo().tableNumber, 1234u);
    EXPECT_EQ(receiver->getCoaches().id, 12);
    EXPECT_EQ(receiver->getLimits().count, 3);
    const Bytes res = sentOn(kResA).back();
    EXPECT_EQ(res[2], 1) << "RES_A: the driver record's id";
    EXPECT_EQ(res[4], 12) << "RES_A: the coach list's id";
    EXPECT_EQ(res[5], 9) << "RES_A: the limits list's number";
    EXPECT_FALSE(sentOn(kReady).empty());
    // The output process is stopped before the route is destroyed, because it looks at the route
    // while it runs.
    out().stopOutput();
    storage::destroy();
}

}  // namespace
}  // namespace groundlink
