// The choice of the database timetable and the checks of the timetable received by radio.
#include "storage/loading/timetable.h"

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "kernel/util/crc.h"
#include "kernel/util/format.h"
#include "small_database.h"

namespace {

using kelvo::test::SmallDatabase;

// Each case starts from a loaded database and from a timetable state that names route 1, the route
// a radio timetable has to match. The state outlives a single call, so cases that need another run
// or schedule change it with setTimetableState.
struct Timetable : SmallDatabase {
    void SetUp() override {
        SmallDatabase::SetUp();
        putThreeParts();
        // Rows are schedule, run, route and a last column. Runs 10000 and 11000 sit on the bounds
        // of the default range, and run 10005 exists for both routes. The table changes after
        // putThreeParts has described the database, so it is described again before loading.
        put("data/SchedBnd.dat", "4\n1\t10000\t1\t0\n2\t11000\t1\t0\n3\t10005\t2\t0\n4\t10005\t1\t0\n");
        describeDatabase(2);
        data_loader::createTables();
        data_loader::loadDatabase();
        data_loader::TimetableState s;
        s.routeId = 1;
        data_loader::setTimetableState(s);
    }
    /// "SchedEos.dat" stamped `hoursAgo` before now, for `route`, with its check value (`crcMask` applied).
    void putRadio(int hoursAgo, int route, const char* tag = "ver3.0", std::uint32_t crcMask = 0xFFFFFFFF) {
        const platform::LocalTime t = os::getLocalTime();
        // Header lines, the row count 2, then rows of schedule, station, arrival, departure and
        // mark.
        const std::string file =
            util::format("%s\n%d/%d/%d %d:%d:%d\n9 2001 %d\n2\n9\t1\t0\t0\tx\n9\t3\t900\t960\t-\n", tag, t.day, t.month,
                         t.year, t.hour - hoursAgo, t.minute, t.second, route);
        put("data/SchedEos.dat", file);
        // The check value covers the whole text, so a file with a wrong tag, route or age still
        // passes it and is refused for its own reason. The default mask changes nothing; 0xFFFF
        // cuts the value to its low sixteen bits, which no longer matches.
        put("data/SchedEos.crc", std::to_string(util::crc16(file.data(), file.size()) & crcMask) + "\n");
    }
    static std::pair<int, int> readRadio(storage::CPersSet<CSched>& records) {
        std::uint8_t error = 0;
        const int id = storage::loadSchedRadiofromSchedEos(records, error);
        return {id, error};
    }
};

TEST_F(Timetable, TheRouteDefaultRunLiesStrictlyBetween10000And11000) {
    // Schedules 1 and 2 are on the excluded bounds and 3 belongs to route 2, which leaves 4.
    EXPECT_EQ(data_loader::findSchedIdInRange(10000, 1), 4);
    EXPECT_EQ(data_loader::findSchedId(10005, 2), 3);
    EXPECT_EQ(data_loader::findSchedId(2001, 1), -1);
}

TEST_F(Timetable, TheFirstDepartureOfARunListedBackwardsIsItsLastRow) {
    // The departures of schedule 5 grow from its last row to its first timed one, 28800 and then
    // 30060, so the run starts at station 3. The row of schedule 6 follows directly and must not
    // be taken for its last row.
    std::istringstream text("4\n5\t1\t36000\t0\t-\n5\t2\t30000\t30060\t-\n5\t3\t0\t28800\tx\n6\t1\t0\t100\tx\n");
    storage::CPersSet<CSched> records;
    ASSERT_TRUE(records.scan(text));
    data_loader::TimetableState s = data_loader::timetableState();
    s.scheduleId = 5;
    s.trainNumber = 2001;
    data_loader::setTimetableState(s);
    EXPECT_EQ(data_loader::firstDeparture(records), 28800);
    // A run number from the default range gives 0 from the very same rows.
    s.trainNumber = 10001;
    data_loader::setTimetableState(s);
    EXPECT_EQ(data_loader::firstDeparture(records), 0);
}

TEST_F(Timetable, AFreshRadioTimetableIsReadAndDumped) {
    putRadio(2, 1);
    storage::CPersSet<CSched> records;
    EXPECT_EQ(readRadio(records), (std::pair{9, 0}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Arriv, 900);
    // A search from the end limited to position 0 finds the text only at the very start of the
    // dump.
    EXPECT_EQ(contentOf("data/SchedEos.txt").rfind("[CPersSet]  size = 2\n", 0), 0u);
    EXPECT_EQ(data_loader::timetableState().receivedTrainNumber, 2001);
}

TEST_F(Timetable, ARadioTimetableIsRefusedWithItsReason) {
    struct Case {
        int hoursAgo;
        int route;
        const char* tag;
        std::uint32_t crcMask;
        int error;
    };
    // In order: a cut check value, a stamp four hours old, another route, another format tag.
    for (const Case& c : {Case{2, 1, "ver3.0", 0xFFFF, 58}, Case{4, 1, "ver3.0", 0xFFFFFFFF, 63},
                          Case{2, 2, "ver3.0", 0xFFFFFFFF, 61}, Case{2, 1, "ver2.0", 0xFFFFFFFF, 62}}) {
        putRadio(c.hoursAgo, c.route, c.tag, c.crcMask);
        storage::CPersSet<CSched> records;
        EXPECT_EQ(readRadio(records), (std::pair{-1, c.error})) << c.error;
        EXPECT_TRUE(records.empty());
    }
    // With the data file gone the reason is 58 as well, the same as for a wrong check value.
    std::filesystem::remove(dataDir() / "SchedEos.dat");
    storage::CPersSet<CSched> records;
    EXPECT_EQ(readRadio(records), (std::pair{-1, 58}));
}

TEST_F(Timetable, ARadioTimetableThatPassesItsCheckButEndsEarlyIsNotApplied) {
    // The count promises five rows and one follows. That row is readable, but the records must
    // come back empty.
    const std::string file = "ver3.0\n1/1/2026 8:0:0\n9 2001 1\n5\n9\t1\t0\t0\tx\n";
    put("data/SchedEos.dat", file);
    put("data/SchedEos.crc", std::to_string(util::crc16(file.data(), file.size())));
    storage::CPersSet<CSched> records;
    EXPECT_EQ(readRadio(records), (std::pair{-1, 58}));
    EXPECT_TRUE(records.empty());
}

TEST_F(Timetable, StationLookUpsMatchCodesByThousands) {
    // A four-digit code is compared by its tens, a six-digit one by its thousands; 1040 below
    // finds 104000 in the same way.
    EXPECT_EQ(data_loader::stationIdByCode(1029), 2);  // 102000 ÷ 1000 = 1029 ÷ 10
    EXPECT_EQ(data_loader::stationCodeById(3), 103000);
    EXPECT_EQ(data_loader::stationCodeById(99), 0);
    EXPECT_EQ(storage::getStationNameById(4), "Delta");
    EXPECT_EQ(storage::getStationNameByCode(1040), "Delta");
    EXPECT_EQ(storage::getStationNameByCode(99990), "");
}

}  // namespace
