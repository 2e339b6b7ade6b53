// The route list, the look-up by name and the loading of a chosen route.
#include "storage/loading/route_list.h"

#include <chrono>

#include <gtest/gtest.h>

#include "bit_fields.h"
#include "kernel/files/file_faults.h"
#include "small_database.h"
#include "storage/current/route_db.h"
#include "storage/loading/route_builder.h"
#include "storage/names/route_names.h"

namespace {

using storage::RouteListItem;

// Fills a database with two routes over shared parts, then lists them, finds them by name and
// loads them as the current route. Route files are made from a division built out of the same
// database, so the database, text and binary sources can be checked against the same two stations.
// Failed loads are compared by message and must leave the current route in place. The last test
// follows the swap copy, including a write that cannot succeed.
struct RouteList : kelvo::test::SmallDatabase {
    void SetUp() override {
        SmallDatabase::SetUp();
        putThreeParts();
        // The blank in the second name is there for the look-up by name. Route 2 takes parts 2 and
        // 3, which route 1 uses as well. Route 1 has divisions 1 and 2, route 2 has the single
        // division 5; the list treats these two cases differently.
        put("data/Routes.dat", "2\n1\t5\tAlpha\n2\t5\tBe ta\n");
        put("data/bind.dat", "5\n1\t1\t1\n1\t2\t2\n1\t3\t3\n2\t2\t1\n2\t3\t2\n");
        put("data/wd.dat", "3\n1\t1\t1\t3\n2\t1\t1\t3\n5\t2\t2\t3\n");
        put("data/SchedBnd.dat", "2\n7\t10001\t1\t0\n7\t10002\t2\t0\n");
        // The description follows the last changed data file, and the tables are created before
        // the database is read into them.
        describeDatabase(2);
        data_loader::createTables();
        data_loader::loadDatabase();
    }
    /// A route of the database written in the text and the binary form.
    void putRouteFiles() {
        storage::CWorkDevision wd;
        // This fills a local route and leaves the current one alone. Division 5 runs from station
        // 2 to station 3, which gives the two stations that the loading tests expect.
        data_loader::loadRoute(2, 5, wd);
        std::ostringstream text;
        wd.print(text);
        put("data/line.wd", text.str());
        storage::test::BitBuffer bits(1 << 16);
        wd.print(bits.stream);
        // The filled length is passed explicitly: zero bytes inside the binary form do not end the
        // string, and the unused rest of the buffer stays out of the file.
        put("data/LINE2.WDB", std::string(reinterpret_cast<const char*>(bits.bytes.data()), bits.stream.filledBytes()));
    }
    // Unlike the builder, which fills a route handed to it, storage::loadRoute replaces the
    // current route; an empty string again means that nothing was thrown.
    static std::string loadFailure(const RouteListItem& item, bool saveSwap = false) {
        try {
            storage::loadRoute(item, saveSwap);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(RouteList, FilesFirstThenEachRouteByItsOnlyDivisionOrByName) {
    putRouteFiles();
    // The flag goes in as true so that the false read afterwards must have been written by the
    // call.
    bool near = true;
    const storage::RouteList list = storage::getRouteList(near, true);
    EXPECT_FALSE(near);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].first, "line.wd");
    EXPECT_EQ(list[1].second.source, RouteListItem::RouteFile);
    EXPECT_EQ(list[2].first, "Alpha");  // two divisions
    // With two divisions there is no single one to offer, so the entry keeps the route's name and
    // carries the marker for no division.
    EXPECT_EQ(list[2].second.second, storage::kNoWorkDivision);
    // A single division gives the entry its own name and number, so route 2 is not listed as "Be
    // ta".
    EXPECT_EQ(list[3].first, "Beta-Gamma");
    EXPECT_EQ(list[3].second.second, 5u);

    bool nearToo = true;
    const storage::RouteList notAll = storage::getRouteList(nearToo, false);  // no GPS fix: the same list
    EXPECT_FALSE(nearToo);
    EXPECT_EQ(notAll.size(), list.size());
}

TEST_F(RouteList, ARouteIsFoundByItsNameBlanksAside) {
    // "Beta" matches the stored "Be ta", and the result already carries the only division, 5.
    // Letter case still counts: "alpha" finds nothing and gives None without an exception.
    const RouteListItem beta = storage::findRouteByName("Beta");
    EXPECT_EQ(beta.source, RouteListItem::Database);
    EXPECT_EQ(beta.first, 2u);
    EXPECT_EQ(beta.second, 5u);
    EXPECT_EQ(storage::findRouteByName("alpha").source, RouteListItem::None);
    // Creating the tables again drops the loaded rows; a look-up without a database throws instead
    // of answering None.
    data_loader::createTables();
    EXPECT_THROW(storage::findRouteByName("Beta"), std::exception);
}

TEST_F(RouteList, RouteFilesLoadByTheirExtension) {
    putRouteFiles();
    // The capital letters check that the extension is recognised in either case, and the backslash
    // path has to reach the files that were put under data/.
    for (const char* name : {"line.wd", "LINE2.WDB"}) {
        ASSERT_EQ(
            loadFailure(storage::makeRouteListItem(RouteListItem::RouteFile, 0, 0, "..\\data\\" + std::string(name))),
            "")
            << name;
        EXPECT_EQ(storage::getCurrentWd()->spoStations().size(), 2u) << name;
    }
}

TEST_F(RouteList, AMissingOrDamagedRouteLeavesTheCurrentRouteAnswering) {
    putRouteFiles();
    ASSERT_EQ(loadFailure(storage::makeRouteListItem(RouteListItem::Database, 2, 5)), "");
    // The pointer is kept as well as the contents, so a failed load that replaced the route by an
    // equal copy would be noticed.
    const auto current = storage::getCurrentWd();
    const std::string text = contentOf("data/line.wd");
    const std::string bits = contentOf("data/LINE2.WDB");
    put("data/short.wd", text.substr(0, text.size() / 2));
    put("data/short.wdb", bits.substr(0, bits.size() / 2));
    put("data/garbage.wd", "7\tnot a route\n");
    // The identifier and the name of the route, then a first set that claims two thousand million rows.
    const std::size_t secondLineEnd = text.find('\n', text.find('\n') + 1);
    // The first two lines are kept with their line ends, so the reader gets past the identifier
    // and the name and meets a count of 2000000000 with no rows behind it.
    put("data/huge.wd", text.substr(0, secondLineEnd + 1) + "\t2000000000\t0\t0\n");
    struct Case {
        RouteListItem item;
        const char* expected;
    };
    // The message depends on where reading stops: a text file cut short is reported with its path,
    // a binary one by its length. The missing division is printed as -1 in the database case.
    const Case cases[] = {
        {storage::makeRouteListItem(RouteListItem::RouteFile, 0, 0, "..\\data\\none.wd"),
         "Can't open file ..\\data\\none.wd"},
        {storage::makeRouteListItem(RouteListItem::RouteFile, 0, 0, "..\\data\\short.wd"),
         "Damaged file ..\\data\\short.wd"},
        {storage::makeRouteListItem(RouteListItem::RouteFile, 0, 0, "..\\data\\short.wdb"), "length!"},
        {storage::makeRouteListItem(RouteListItem::RouteFile, 0, 0, "..\\data\\huge.wd"),
         "Damaged file ..\\data\\huge.wd"},
        {storage::makeRouteListItem(RouteListItem::RouteFile, 0, 0, "..\\data\\garbage.wd"),
         "Invalid database type"},  // the route's identifier comes first
        {storage::makeRouteListItem(RouteListItem::Database, 1, storage::kNoWorkDivision),
         "Error: can not find rout:1 wd:-1"},
        {storage::makeRouteListItem(RouteListItem::None), "Invalid route database type"},
        {storage::makeRouteListItem(RouteListItem::MpsuId), "Invalid route database type"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(loadFailure(c.item), c.expected);
        // The time limit catches a reader that works through the claimed row count instead of
        // stopping when the rows run out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.expected;
        EXPECT_EQ(storage::getCurrentWd(), current) << c.expected;
        EXPECT_EQ(storage::getCurrentWd()->spoStations().size(), 2u) << c.expected;
    }
}

TEST_F(RouteList, TheSwapCopyIsKeptOnlyForARouteThatCannotBeReadAgain) {
    // An unnamed placeholder and a database route can both be built again from their list entry,
    // so the swap file has no content for them.
    ASSERT_EQ(loadFailure(storage::makeRouteListItem(RouteListItem::NotChosen), true), "");
    EXPECT_EQ(contentOf("data/wd.swp"), "");
    ASSERT_EQ(loadFailure(storage::makeRouteListItem(RouteListItem::Database, 2, 5), true), "");
    EXPECT_EQ(contentOf("data/wd.swp"), "");
    // A named placeholder cannot be rebuilt from the database, so this load writes the copy. It is
    // in the text form that scan reads, with the placeholder's 100 signals.
    ASSERT_EQ(loadFailure(storage::makeRouteListItem(RouteListItem::NotChosen, 0, 0, "shunting yard"), true), "");
    EXPECT_EQ(storage::getCurrentWd()->getRouteName(), "shunting yard");
    std::istringstream swap(contentOf("data/wd.swp"));
    storage::CWorkDevision reread;
    reread.scan(swap);
    EXPECT_EQ(reread.getRouteName(), "shunting yard");
    EXPECT_EQ(reread.spoSvetofors().size(), 100u);

    // A copy that cannot be written would leave the restore an older route: the driver is told while it lasts.
    kernel::clearFileFaults();
    std::filesystem::remove(dataDir() / "wd.swp");
    // A directory with a file in it now stands where the swap file belongs, so it cannot be opened
    // for writing.
    put("data/wd.swp/blocked", "");
    // The load itself still succeeds; the failed copy shows up in the list of failing writes
    // instead.
    ASSERT_EQ(loadFailure(storage::makeRouteListItem(RouteListItem::NotChosen, 0, 0, "shunting yard"), true), "");
    const auto failing = kernel::failingWrites();
    ASSERT_EQ(failing.size(), 1u);
    EXPECT_NE(failing[0].file.find("wd.swp"), std::string::npos);
    // Once the directory is gone the next copy can be written, and that success takes the entry
    // off the list again.
    std::filesystem::remove_all(dataDir() / "wd.swp");
    ASSERT_EQ(loadFailure(storage::makeRouteListItem(RouteListItem::NotChosen, 0, 0, "shunting yard"), true), "");
    EXPECT_TRUE(kernel::failingWrites().empty());
}

}  // namespace
