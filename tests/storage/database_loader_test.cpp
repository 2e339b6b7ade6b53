// The database start-up: the check against the description files and the reading of the tables.
#include <chrono>

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "small_database.h"
#include "storage/loading/database.h"
#include "storage/records/station_names.h"
#include "support/captured_output.h"

namespace {

using kelvo::test::SmallDatabase;

std::string loadFailure() {
    try {
        data_loader::createTables();
        data_loader::loadDatabase();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST_F(SmallDatabase, ADescribedDatabaseLoadsItsTablesAndKeepsItsDescription) {
    putThreeParts();
    EXPECT_EQ(loadFailure(), "");
    EXPECT_EQ(data_loader::workDivisions().size(), 1u);
    EXPECT_EQ(data_loader::routes().m_routes.at(0).m_RouteName, "Alpha");
    EXPECT_EQ(data_loader::bindTable().size(), 3u);
    EXPECT_EQ(data_loader::schedBindings()[0].RaceId, 10001);
    EXPECT_EQ(storage::stationNames().size(), 4u);
    EXPECT_EQ(data_loader::descriptions(), (std::array<std::int32_t, 5>{1, 28, 12, 26, 1}));
    const storage::DatabaseId id = data_loader::databaseId();
    EXPECT_EQ(id.type(), storage::DatabaseId::Data);
    EXPECT_EQ((std::array{id.words[1], id.words[2], id.words[3]}), (std::array<std::uint32_t, 3>{28, 12, 26}));
    EXPECT_EQ(data_loader::getDatabaseFileNames(),
              (std::vector<std::string>{"cpdesrs.dat", "routes.dat", "bind.dat", "stations.dat", "wd.dat", "cp1.dat",
                                        "cp2.dat", "cp3.dat"}));
}

TEST_F(SmallDatabase, AChangedFileIsTreatedByDescriptionOne) {
    struct Case {
        int check;
        std::string expected;
    };
    for (const Case& c :
         {Case{1, std::string("ошибка CRC в БД"_cp)}, Case{0, std::string("старый формат БД!"_cp)}, Case{2, ""}}) {
        putThreeParts();
        describeDatabase(c.check);
        put("data/wd.dat", "1\n1\t1\t1\t4\n");  // one byte changed
        EXPECT_EQ(loadFailure(), c.expected) << "description 1 = " << c.check;
    }
}

TEST_F(SmallDatabase, DescriptionFilesMissingOrDisagreeing) {
    putThreeParts();
    put("data/Sched.dat", "0\n");
    EXPECT_EQ(loadFailure(), std::string("ошибка CRC в БД2"_cp));

    putThreeParts();
    std::filesystem::remove(dataDir() / "dbdescr2.dat");
    kelvo::test::captureStdout();
    EXPECT_EQ(loadFailure(), "");
    EXPECT_NE(kelvo::test::capturedStdout().find("NO DB2\n"), std::string::npos);

    std::filesystem::remove(dataDir() / "dbdescr.dat");
    EXPECT_EQ(loadFailure(), std::string("ошибка dbdescr.dat"_cp));
    EXPECT_EQ(data_loader::descriptions()[0], 0);
}

TEST_F(SmallDatabase, ATableThatIsMissingEmptyShortOrHugeStopsTheLoadNamingIt) {
    struct Case {
        const char* file;
        std::string content;  // empty: the file is removed
        const char* expected;
    };
    const Case cases[] = {
        {"Routes.dat", "", "Can't open file Routes.dat"},
        {"wd.dat", "0\n", "Empty WD.dat !"},
        {"wd.dat", "x\n", "Empty WD.dat !"},
        {"bind.dat", "3\n1\t1\t1\n1\t2\t2\n", "Damaged file bind.dat"},
        {"Stations.dat", "2\n1\t101000\t5\tAlpha\n2\t102000\t40\tBeta\n", "Damaged file Stations.dat"},
        {"SchedBnd.dat", "2000000000\n7\t10001\t1\t0\n", "Damaged file SchedBnd.dat"},
    };
    for (const Case& c : cases) {
        putThreeParts();
        if (c.content.empty()) {
            std::filesystem::remove(dataDir() / c.file);
        } else {
            put(std::filesystem::path("data") / c.file, c.content);
        }
        describeDatabase(2);  // the tables themselves are what is tested
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(loadFailure(), c.expected) << c.file << ": " << c.content;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.file;
    }
}

TEST_F(SmallDatabase, APartFileIsReadWholeOrRefused) {
    putThreeParts();
    CContPart p;
    data_loader::loadContPart(p, 2);
    EXPECT_EQ(p.m_ContPartDescr.id(), 2);
    EXPECT_EQ(data_loader::contPartLength(p), 2000);  // 2000.5 m truncated

    const std::string full = contentOf("data/cp2.dat");
    put("data/cp2.dat", full.substr(0, full.size() / 2));
    EXPECT_THROW(
        {
            try {
                data_loader::loadContPart(p, 2);
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), "Damaged file ..\\data\\cp2.dat");
                throw;
            }
        },
        std::exception);
    EXPECT_THROW(data_loader::loadContPart(p, 9), std::exception);
}

TEST(RouteName, TheFirstRouteOfTheIdOrAnError) {
    CRouteSet table;
    table.m_routes = {{}, {}, {}};
    table.m_routes[0] = {};
    table.m_routes[0].m_RouteId = 4;
    table.m_routes[0].m_RouteName = "first";
    table.m_routes[1].m_RouteId = 4;
    table.m_routes[1].m_RouteName = "second";
    EXPECT_EQ(data_loader::RouteName(table, 4), "first");
    EXPECT_THROW(data_loader::RouteName(table, 5), std::exception);
}

}  // namespace
