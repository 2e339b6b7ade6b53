// The received train composition: coach kind codes become the train model's types, the records travel through the
// file pair "TrainSim.dat"/"TrainSim.crc" and come back only whole and only while waiting, the update rules choose
// what the train model takes over, and the comparisons match the train the model holds.
#include "groundlink/train_data/train_sim.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "kernel/files/file_faults.h"
#include "kernel/time/calendar.h"
#include "platform/clock.h"
#include "platform/simulation.h"
#include "support/installation.h"

namespace groundlink {
namespace {

// The expected type is the one from the first matching test, so codes that fall into several tests
// pin the order in which coachType tries them. Codes 1 and 65535 show that odd values at both ends
// of the 16-bit range still get a usable result, type 6 with 4 axles, rather than an error.
TEST(TrainSimRecords, KindCodesGiveTheTypeOfTheFirstMatchingTestAndItsAxles) {
    struct Case {
        std::uint16_t code;
        int type;
        int axles;
    };
    for (const Case& c : std::vector<Case>{{364, 11, 6},
                                           {360, 10, 6},   // also in the tests of types 14 and 15
                                           {5392, 15, 8},  // also in list E
                                           {844, 14, 8},
                                           {5366, 12, 6},
                                           {368, 13, 6},
                                           {40, 1, 4},
                                           {5797, 7, 8},
                                           {5506, 3, 4},
                                           {5987, 2, 4},
                                           {5986, 4, 4},
                                           {5976, 5, 4},
                                           {5904, 6, 4},
                                           {5961, 8, 4},
                                           {5982, 9, 4},
                                           {1, 6, 4},
                                           {65535, 6, 4}}) {
        SCOPED_TRACE(c.code);
        const int type = TrainSimCoaches::coachType(c.code);
        EXPECT_EQ(type, c.type);
        // The axle table is indexed by the type itself, with no offset, so type 15 needs at least
        // sixteen entries.
        EXPECT_EQ(TrainSimCoaches::axleTable()[static_cast<std::size_t>(type)], c.axles);
    }
}

// Fills only what a received record carries. The type, the axles and the overload mark (ozemb, ax,
// overLoad) are left for calcTotals to derive, so a test that looks at them has to call it first.
TrainSimCoach coach(std::uint16_t asoup, int weight, float length, bool empty = false) {
    TrainSimCoach c;
    c.asoup = asoup;
    c.W = weight;
    c.L = length;
    c.E = empty ? 1 : 0;
    return c;
}

TEST(TrainSimRecords, TotalsSumTheCoachesAndMarkOverloadAndEmptyKinds) {
    TrainSimCoaches r;
    r.Total_coaches = 7;  // as the receiver set it
    // Three four-axle coaches, two of them just either side of the overload limit and one empty.
    // The sums below follow from them: 107 + 108 + 20 = 235 t, 1.0 + 1.5 + 1.2 = 3.7 cars, 3 x 4 =
    // 12 axles.
    r.coaches = {coach(200, 107, 1.0f), coach(200, 108, 1.5f), coach(704, 20, 1.2f, true)};
    r.calcTotals();
    EXPECT_EQ(r.coaches[0].overLoad, 0);  // 107 / 4 = 26
    // The load per axle is a whole-number division, so 107 t still counts as 26 and passes, while
    // 27 is already an overload. One such coach is enough for noOverload to turn false.
    EXPECT_EQ(r.coaches[1].overLoad, 1);  // 108 / 4 = 27
    EXPECT_FALSE(r.noOverload());
    EXPECT_EQ(r.coaches[2].ozemb, 5);
    EXPECT_EQ(r.Total_loading, 235);
    EXPECT_FLOAT_EQ(r.Total_length, 3.7f);
    EXPECT_EQ(r.Total_axes, 12);
    EXPECT_EQ(r.Total_empty, 1);
    // Train_type depends on the mix: 2 with loaded and empty coaches together, 1 when the only
    // coach is empty, 0 without coaches.
    EXPECT_EQ(r.Train_type, 2);
    // calcTotals leaves the receiver's count alone even though the list holds three coaches, so
    // whoever builds a record must set Total_coaches separately.
    EXPECT_EQ(r.Total_coaches, 7);

    // The same object is totalled again to show that each run starts from zero: nothing of the
    // earlier 235 t, the overload mark or the type survives.
    r.coaches = {coach(200, 20, 1.0f, true)};
    r.calcTotals();
    EXPECT_EQ(r.Train_type, 1);
    EXPECT_TRUE(r.noOverload());
    r.coaches.clear();
    r.calcTotals();
    EXPECT_EQ(r.Total_loading + r.Total_axes + r.Total_empty + r.Train_type, 0);
    EXPECT_EQ(r.Total_length, 0.0f);
    // An index outside the list, negative ones included, gives null instead of an element.
    EXPECT_EQ(r.coach(0), nullptr);
    EXPECT_EQ(r.coach(-1), nullptr);
}

TEST(TrainSimRecords, RepeatsAreRecognisedWithoutTheIdentifyingFields) {
    TrainSimInfo a, b;
    EXPECT_TRUE(a.isValid());  // -1 everywhere is "given"
    b.id = 9;
    b.TrainN = 2001;
    b.time.hour = 5;
    EXPECT_TRUE(a == b);
    b.Axes = 200;
    EXPECT_FALSE(a == b);
    // Unlike -1, a coach count of 0 makes the general record invalid.
    a.Coach = 0;
    EXPECT_FALSE(a.isValid());

    TrainSimCoaches x, y;
    // A coach is added without calling calcTotals, so the totals of x and y still agree. Equality
    // holds all the same, which shows that the comparison does not look into the coach list. The
    // id does count here, unlike in the general record.
    y.coaches = {coach(200, 50, 1.0f)};
    y.time.hour = 3;
    EXPECT_TRUE(x == y);
    y.id = 1;
    EXPECT_FALSE(x == y);
}

// The tests pass records between separate TrainSim objects through the files in the data
// directory: receive() writes with one object, and a store declared in the test reads with
// another. What the store knows about a reception can therefore only have come from disk.
class TrainSimFile : public kelvo::test::InstallationFixture {
protected:
    static datetime::STimeStamp now() { return datetime::fromSystemTime(platform::localTime()); }
    static datetime::STimeStamp hoursAgo(int hours) {
        datetime::STimeStamp t = now();
        t.hour -= hours;
        return t;
    }
    /// A consistent pair: 50 coaches, 700 m, 3000 t, 200 axles.
    static TrainSimCoaches coaches50(const datetime::STimeStamp& time) {
        TrainSimCoaches r;
        for (int i = 0; i < 50; ++i) r.coaches.push_back(coach(200, 60, 1.0f));
        r.calcTotals();
        r.id = 3;
        // Total_coaches is set by hand because calcTotals does not fill it. With 50 coaches of 60
        // t, 1.0 car and 4 axles, the totals are 3000 t, 50 cars (700 m at 14 m per car) and 200
        // axles, the figures info50 gives.
        r.Total_coaches = 50;
        r.time = time;
        return r;
    }
    static TrainSimInfo info50(const datetime::STimeStamp& time) {
        TrainSimInfo i;
        i.set(4, 2001, 77, 12, 700, 3000, 50, 0, 200, 90, time);
        return i;
    }
    /// What the receiver writes.
    bool receive(const TrainSimCoaches& c, const TrainSimInfo& i, int status = TrainSim::SC_WAIT_LOAD) {
        TrainSim receiver;
        receiver.setCoaches(c);
        receiver.setInfo(i);
        return receiver.writeTrainAndCoahesToFile(status);
    }
    std::string dat() const { return contentOf("data/TrainSim.dat"); }
    std::string crc() const { return contentOf("data/TrainSim.crc"); }
};

TEST_F(TrainSimFile, AnUnsetPairIsWrittenLineByLineWithItsCheckValue) {
    // Cleared first, so that the flag found set at the end must come from the write.
    controller::setTrainSimStored(false);
    ASSERT_TRUE(receive({}, {}));
    // The layout is positional: a label line, then its value line, both ending in a tab and CRLF.
    // The coach count after the column header has no tab and is followed by an empty line. Loading
    // refuses a label out of place, so writer and reader must change together.
    const std::string expected =
        "1\r\nver1.0\r\n"
        "Coaches:\t\r\n00/00/0 00:00:00\t\r\nid\t\r\n0\t\r\nTotal_length\t\r\n0\t\r\nTotal_loading\t\r\n0\t\r\n"
        "Total_axes\t\r\n0\t\r\nTotal_coaches\t\r\n0\t\r\nTotal_empty\t\r\n0\t\r\nTrain_type\t\r\n0\t\r\n"
        "asoup_ozemb_ax_L_W_E_overLoad\t\r\n0\r\n\r\n"
        "Train:\t\r\n00/00/0 00:00:00\t\r\nid\t\r\n0\t\r\nTrainN\t\r\n-1\t\r\nLocN\t\r\n-1\t\r\nLoc_ser\t\r\n-1\t\r\n"
        "Length\t\r\n-1\t\r\nWeight\t\r\n-1\t\r\nCoach\t\r\n-1\t\r\nCoach_w.br.\t\r\n-1\t\r\nAxes\t\r\n-1\t\r\n"
        "Vmax\t\r\n-1\t\r\n\r\n";
    EXPECT_EQ(dat(), expected);
    EXPECT_TRUE(controller::isTrainSimStored());

    // The check value is the whole 32-bit register over the bytes.
    put("data/TrainSim.dat", "abc");
    TrainSim store;
    // writeCrc works from the bytes on disk, not from the object's records: this store never
    // received any, yet the value follows the text just put there.
    ASSERT_TRUE(store.writeCrc());
    EXPECT_EQ(crc(), "521575894");
    put("data/TrainSim.dat", "");
    ASSERT_TRUE(store.writeCrc());
    EXPECT_EQ(crc(), "0");
}

TEST_F(TrainSimFile, AWaitingPairComesBackWholeAndTheCoachCountFromItsLines) {
    TrainSimCoaches sent = coaches50(now());
    sent.coaches[1] = coach(5392, 85, 1.5f, true);
    // Totalled again because the replaced coach needs its type and axles derived, and the length
    // becomes 49 x 1.0 + 1.5 = 50.5 cars, the value looked for in the file.
    sent.calcTotals();
    sent.Total_coaches = 12;  // the file stores the number of coach records
    ASSERT_TRUE(receive(sent, info50(now())));
    EXPECT_NE(dat().find("Total_length\t\r\n50.5\t\r\n"), std::string::npos);

    TrainSim store;
    ASSERT_TRUE(store.load());
    const TrainSimCoaches got = store.getCoaches();
    EXPECT_EQ(got.Total_coaches, 50);
    ASSERT_EQ(got.coaches.size(), 50u);
    EXPECT_EQ(got.coaches[1].asoup, 5392);
    EXPECT_EQ(got.coaches[1].ozemb, 15);
    EXPECT_EQ(got.coaches[1].ax, 8);
    EXPECT_EQ(got.coaches[1].L, 1.5f);
    EXPECT_EQ(got.coaches[1].E, 1);
    EXPECT_EQ(got.Total_length, sent.Total_length);
    EXPECT_EQ(got.time.hour, sent.time.hour);
    const TrainSimInfo info = store.getInfo();
    // The id and the train number are checked one by one because the record comparison at the end
    // ignores them.
    EXPECT_EQ(info.id, 4);
    EXPECT_EQ(info.TrainN, 2001);
    EXPECT_EQ(info.Loc_ser, 12);
    EXPECT_EQ(info.Vmax, 90);
    EXPECT_TRUE(info == info50(now()));
}

TEST_F(TrainSimFile, OnlyAWholeWaitingFileWithItsCheckValueIsLoaded) {
    TrainSim store;
    const TrainSimCoaches before = store.getCoaches();
    ASSERT_TRUE(receive(coaches50(now()), info50(now()), TrainSim::SC_GENERAL_RECEIVED));
    EXPECT_FALSE(store.load());  // status 10 is never read back
    EXPECT_EQ(store.getCoaches().coaches.size(), before.coaches.size());

    ASSERT_TRUE(receive(coaches50(now()), info50(now())));
    const std::string good = dat();
    // A changed byte without a new check value.
    std::string changed = good;
    // The label, tab and CRLF take 7 characters, so this hits the first digit and turns 90 into
    // 80. The text still reads perfectly well, and only the check value can give it away.
    changed[changed.find("Vmax\t\r\n90") + 7] = '8';
    put("data/TrainSim.dat", changed);
    EXPECT_FALSE(store.checkCrc());
    EXPECT_FALSE(store.load());

    // Files with a matching check value that do not read whole change nothing.
    struct Case {
        const char* what;
        std::string text;
    };
    std::string badCount = good;
    badCount.replace(badCount.find("overLoad\t\r\n50"), 13, "overLoad\t\r\n255");
    std::string badLabel = good;
    // The misspelt label has the same length, so nothing else in the file shifts.
    badLabel.replace(badLabel.find("Weight"), 6, "Wieght");
    std::string badValue = good;
    badValue.replace(badValue.find("Axes\t\r\n200"), 10, "Axes\t\r\nxx");
    for (const Case& c :
         {Case{"no general block", good.substr(0, good.find("Train:"))}, Case{"a coach count of 255", badCount},
          Case{"a label out of place", badLabel}, Case{"an unreadable value", badValue}}) {
        SCOPED_TRACE(c.what);
        put("data/TrainSim.dat", c.text);
        // A fresh check value lets the damaged text past the first barrier, so the refusal below
        // must come from reading the contents.
        ASSERT_TRUE(store.writeCrc());
        ASSERT_TRUE(store.checkCrc());
        EXPECT_FALSE(store.load());
        // In the cases where the damage lies in the general block, the coach block before it is
        // intact. The store still stays empty, so records are taken over only after the whole file
        // has been read.
        EXPECT_TRUE(store.getCoaches().coaches.empty());
        EXPECT_EQ(store.getInfo().id, 0);
    }
}

TEST_F(TrainSimFile, TheStatusLineIsRewrittenWholeAndTheRestKept) {
    ASSERT_TRUE(receive(coaches50(now()), info50(now()), TrainSim::SC_GENERAL_RECEIVED));
    const std::string before = dat();
    TrainSim store;
    store.saveStatus(TrainSim::SC_CONFIRMED);
    // The old first line "10" and its CRLF take 4 characters, and the new one is a character
    // shorter, so the rest of the file must move up. The store has loaded nothing; the kept text
    // comes from the file itself.
    EXPECT_EQ(dat(), "4\r\n" + before.substr(4));  // not "40"
    EXPECT_TRUE(store.checkCrc());

    std::filesystem::remove(dataDir() / "TrainSim.dat");
    std::filesystem::remove(dataDir() / "TrainSim.crc");
    // Without a stored composition there is no status to change, and the call must not create
    // files holding a status alone.
    store.saveStatus(TrainSim::SC_CONFIRMED);
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "TrainSim.dat"));
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "TrainSim.crc"));
}

TEST_F(TrainSimFile, AFailedWriteReportsFalseAndLeavesTheFlag) {
    controller::setTrainSimStored(false);
    // With the directory gone the write cannot succeed, and the stored flag must not be raised for
    // a composition that is not on disk.
    std::filesystem::remove_all(dataDir());
    EXPECT_FALSE(receive(coaches50(now()), info50(now())));
    EXPECT_FALSE(controller::isTrainSimStored());
}

TEST_F(TrainSimFile, AFailedWriteOfEitherFileIsNotedForTheDriverUntilItGoesThroughAgain) {
    // A complete pair has to exist beforehand, since saveStatus only rewrites a file that is
    // there.
    ASSERT_TRUE(receive(coaches50(now()), info50(now()), TrainSim::SC_GENERAL_RECEIVED));
    const auto failing = [] {
        std::vector<std::string> names;
        for (const kernel::FailingWrite& w : kernel::failingWrites())
            names.push_back(w.file.substr(w.file.find_last_of("\\/") + 1) + "x" + std::to_string(w.failures));
        return names;
    };
    TrainSim store;
    for (const std::string file : {"TrainSim.dat", "TrainSim.crc"}) {
        SCOPED_TRACE(file);
        platform::sim::FileFault fault;
        fault.failWrites = file;
        platform::sim::setFileFault(fault);
        EXPECT_FALSE(receive(coaches50(now()), info50(now())));
        store.saveStatus(TrainSim::SC_CONFIRMED);
        // The reception and the status change each fail once, which makes two failures against the
        // one faulty file. The other file is not listed, and a failure of the check file alone is
        // enough for the reception to report false.
        EXPECT_EQ(failing(), std::vector<std::string>{file + "x2"});
        platform::sim::setFileFault({});
        // One write that goes through clears the note, whatever number of failures had been
        // counted.
        store.saveStatus(TrainSim::SC_CONFIRMED);
        EXPECT_TRUE(failing().empty());
    }
}

TEST_F(TrainSimFile, TheUpdateRulesChooseByTimeConsistencyAndAge) {
    // Taken once, so that the case with equal stamps compares truly identical times.
    const datetime::STimeStamp t = now();
    TrainSimInfo inconsistent = info50(t);
    inconsistent.Coach = 51;
    TrainSimCoaches zeroLength = coaches50(t);
    // Set after the totals were formed, so Total_length is still 50: a single coach without length
    // disqualifies the whole per-coach record.
    zeroLength.coaches[7].L = 0.0f;
    TrainSimCoaches none;
    TrainSimInfo noInfo;
    struct Case {
        const char* what;
        TrainSimCoaches coaches;
        TrainSimInfo info;
        bool coachesChosen;
        bool infoChosen;
    };
    // A general record at least as new as the per-coach one wins only if the two disagree; if they
    // agree, or the per-coach record is newer, the per-coach one is chosen. A record on its own is
    // taken if it is no more than 3 hours old. The two are never chosen together.
    for (const Case& c :
         std::vector<Case>{{"general newer, consistent", coaches50(hoursAgo(1)), info50(t), true, false},
                           {"general newer, inconsistent", coaches50(hoursAgo(1)), inconsistent, false, true},
                           {"equal stamps count as general newer", coaches50(t), inconsistent, false, true},
                           {"per-coach newer, inconsistent", coaches50(t),
                            [&] {
                                TrainSimInfo i = inconsistent;
                                i.time = hoursAgo(1);
                                return i;
                            }(),
                            true, false},
                           {"per-coach only", coaches50(t), noInfo, true, false},
                           {"zero length counts as absent", zeroLength, info50(t), false, true},
                           {"neither", none, noInfo, false, false},
                           {"3 hours on is kept", coaches50(hoursAgo(3)), noInfo, true, false},
                           {"over 3 hours is dropped", coaches50(hoursAgo(4)), noInfo, false, false},
                           {"old general record dropped", none, info50(hoursAgo(4)), false, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(receive(c.coaches, c.info));
        // A new store for each case, because pending flags outlive the update that set them.
        TrainSim store;
        EXPECT_EQ(store.update(), c.coachesChosen || c.infoChosen);
        EXPECT_EQ(store.isCoachesUpdatePending(), c.coachesChosen);
        EXPECT_EQ(store.isInfoUpdatePending(), c.infoChosen);
    }
}

TEST_F(TrainSimFile, AnAcceptedFileIsNotOfferedAgainAndThePendingFlagStays) {
    ASSERT_TRUE(receive(coaches50(now()), {}));
    TrainSim store;
    ASSERT_TRUE(store.update());
    store.saveStatus(TrainSim::SC_CONFIRMED);
    // The status on disk is no longer the waiting one, so update returns false. The flag from the
    // first update remains, so a set flag does not by itself mean that a new composition has
    // arrived.
    EXPECT_FALSE(store.update());
    EXPECT_TRUE(store.isCoachesUpdatePending());
}

TEST_F(TrainSimFile, MismatchCodesNameEachDisagreement) {
    TrainSim store;
    store.checkMismatch();
    std::vector<int> codes;
    store.getMismatchCodes(codes);
    EXPECT_EQ(codes, std::vector<int>{TrainSim::MM_NO_INFO});

    TrainSimCoaches c = coaches50(now());
    // 58.0 cars at 14 m make exactly the 812 m given in the general record.
    c.Total_length = 58.0f;
    TrainSimInfo i = info50(now());
    i.Length = 812;
    store.setCoaches(c);
    store.setInfo(i);
    store.checkMismatch();
    store.getMismatchCodes(codes);
    // The vector still held the earlier code, so getMismatchCodes replaces its contents rather
    // than appending.
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(store.isConsistent());

    c.Total_length = 57.9f;  // 810 m, still within a car of 58.0
    c.Total_axes = 100;      // 3000 t on 100 axles: 30 t each
    c.Total_coaches = 49;
    store.setCoaches(c);
    i.Length = 840;
    i.Weight = 4000;
    i.Coach = 0;
    store.setInfo(i);
    store.checkMismatch();
    store.getMismatchCodes(codes);
    // The order is compared as well as the codes, so rearranging the checks inside checkMismatch
    // breaks this test.
    EXPECT_EQ(codes, (std::vector<int>{16, 14, 12, 11, 13, 17}));
    EXPECT_FALSE(store.isConsistent());
}

TEST_F(TrainSimFile, ConsistencyAllowsACarOfLengthAnd500TonnesPerCoach) {
    TrainSim store;
    TrainSimCoaches c = coaches50(now());
    c.Total_length = 57.9f;
    c.Total_loading = 3000;
    store.setCoaches(c);
    TrainSimInfo i = info50(now());
    // 57.9 cars are about 811 m: 812 m lies within one car of 14 m, 840 m does not. For the
    // weight, 50 coaches allow 50 x 500 = 25000 t, so with 3000 t loaded 28000 t is the last
    // accepted value.
    for (auto [length, weight, consistent] : std::vector<std::tuple<int, int, bool>>{
             {812, 4000, true}, {840, 4000, false}, {812, 28000, true}, {812, 28001, false}}) {
        i.Length = length;
        i.Weight = weight;
        store.setInfo(i);
        EXPECT_EQ(store.isConsistent(), consistent) << length << " m, " << weight << " t";
    }
}

TEST_F(TrainSimFile, PendingRecordsAreComparedWithTheEnteredTrain) {
    TrainSimCoaches c = coaches50(now());
    c.Total_length = 50.4f;
    c.Total_loading = 3010;
    ASSERT_TRUE(receive(c, {}));
    TrainSim store;
    // The comparison needs a record chosen by update; having one on disk is not enough.
    EXPECT_FALSE(store.isEqualPendingCoaches(50, 700, 3'000'000, 200));  // nothing pending yet
    ASSERT_TRUE(store.update());
    // The entered weight is in kilograms, the record's in tonnes. 3010 t against 3,000,000 kg
    // differ by 10,000 kg, within the 50 x 500 = 25,000 kg allowed. Coaches and axles get no such
    // tolerance.
    EXPECT_TRUE(store.isEqualPendingCoaches(50, 700, 3'000'000, 200));
    EXPECT_TRUE(store.isEqualPending(50, 700, 3'000'000, 200));
    EXPECT_FALSE(store.isEqualPendingCoaches(50, 700, 3'000'000, 204));
    EXPECT_FALSE(store.isEqualPendingCoaches(49, 700, 3'000'000, 200));
    EXPECT_TRUE(store.isEqualPendingCoaches(50, 700, 3'010'000 + 25'000, 200));   // exactly 500 kg per coach
    EXPECT_FALSE(store.isEqualPendingCoaches(50, 700, 3'010'000 + 25'001, 200));  // one more
    EXPECT_FALSE(store.isEqualPendingInfo(50, 700, 3'000'000, 200));

    TrainSimInfo i = info50(now());
    i.Length = 714;
    ASSERT_TRUE(receive({}, i));
    // The second update on the same store moves the pending mark from the per-coach record to the
    // general one, so the per-coach comparison now fails for the very figures it accepted before.
    ASSERT_TRUE(store.update());
    EXPECT_TRUE(store.isEqualPendingInfo(50, 700, 3'000'000, 200));
    EXPECT_FALSE(store.isEqualPendingCoaches(50, 700, 3'000'000, 200));
    // 714 m was one car of 14 m away from the entered 700 m and passed; 742 m is three cars away.
    i.Length = 742;
    EXPECT_FALSE(i.isEqual(50, 700, 3'000'000));
}

TEST_F(TrainSimFile, ThePartsOfACoupledTrainAreSummedFromEachEnd) {
    TrainSim store;
    TrainSimCoaches c;
    for (int w : {30000, 30000, 10000, 10, 20}) c.coaches.push_back(coach(200, w, 14.125f));
    c.calcTotals();
    // Set after calcTotals, which would otherwise put the sum 5 x 14.125 = 70.625 here. The half
    // makes the rounding in the slave comparison visible.
    c.Total_length = 56.5f;
    store.setCoaches(c);
    EXPECT_EQ(store.frontPart(3).weight, 70000 - 65536);  // 16-bit sums wrap
    EXPECT_EQ(store.frontPart(3).length, 42);
    EXPECT_EQ(store.frontPart(3).axles, 12);
    // Only a real front part is summed: asking for all the coaches gives 0, not the train's
    // weight.
    EXPECT_EQ(store.frontPart(5).weight, 0);
    // The master's tolerance is 500 kg per coach, here 2 x 500 = 1000 kg around 60000 t. With
    // three coaches the wrapped sum of 4464 t is what gets compared, and with five only the 5 x
    // 500 = 2500 kg remain.
    EXPECT_TRUE(store.isEqualMaster(2, 60'000'000 + 1'000));
    EXPECT_FALSE(store.isEqualMaster(2, 60'000'000 + 1'001));
    EXPECT_TRUE(store.isEqualMaster(3, 4'464'000));
    EXPECT_TRUE(store.isEqualMaster(5, 2'500));  // n = count sums nothing
    EXPECT_FALSE(store.isEqualMaster(5, 2'501));
    // Counted from the rear: 10 + 20 = 30 t.
    EXPECT_EQ(store.lastCoachesWeight(2), 30);
    EXPECT_TRUE(store.isEqualSlave(57, 2, 30));  // 56.5 rounds to 57
    EXPECT_FALSE(store.isEqualSlave(56, 2, 30));
    // The slave's weight must match exactly; one tonne more is refused, unlike in the master's
    // comparison.
    EXPECT_FALSE(store.isEqualSlave(57, 2, 31));
    EXPECT_FALSE(store.isEqualSlave(57, 6, 30));  // more coaches than records
}

}  // namespace
}  // namespace groundlink
