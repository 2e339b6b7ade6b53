/*
 * Checks the route database files against their description files, reads the tables into a single
 * store behind db() and gives access to them. readTable is the common path from a file to a filled
 * set. Scanning a CPersSet appends, so createTables has to run before loadDatabase if the store
 * already holds rows. The description headers are copied in and out under descriptionsLock,
 * whereas the table accessors return references without locking, so the tables must not be
 * refilled while a reader uses them. Station rows go on to the station-name table and are not kept
 * in the store.
 */
#include "storage/loading/database.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>

#include "kernel/error.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/file_list.h"
#include "kernel/util/to_int.h"
#include "platform/files.h"
#include "storage/records/station_names.h"

namespace data_loader {

namespace {

constexpr std::int32_t kStrictCrcCheck = 1;  // description 1: a mismatch stops the load
constexpr std::int32_t kOldFormat = 0;       // description 1: a mismatch means a database of the old format
constexpr std::string_view kDescription3Tag = "ver1.0";

struct Database {
    CRouteSet routes;
    CPersSet<CStationRow> workDivisions;
    CPersSet<CBindRoute2Cp> bind;
    CPersSet<CSchedBnd> schedBindings;
    /// The headers are written by the start sequence's database load and read by other tasks (the ground modem's
    /// output reports them from the moment the drivers start): both go under this lock.
    os::CMutex descriptionsLock{"DatabaseDescriptions"};
    std::array<std::int32_t, 5> descriptions{0, 0, 0, 0, 1};
    std::array<std::int32_t, 4> descriptions2{};
};

Database& db() {
    static Database instance;
    return instance;
}

std::optional<std::istringstream> openText(const std::string& path) {
    auto bytes = platform::fs::readFile(path);
    if (!bytes) return std::nullopt;
    return std::istringstream(std::move(*bytes));
}

template <class Set>
bool isEmpty(const Set& set) {
    return set.empty();
}
// Being a non-template, this overload wins over the template for a CRouteSet, whose rows sit in
// m_routes.
bool isEmpty(const CRouteSet& set) {
    return set.m_routes.empty();
}

template <class Set>
bool scanTable(std::istream& in, Set& set) {
    return set.scan(in);
}
/// The route list reads itself; it stops at the first route it cannot read.
bool scanTable(std::istream& in, CRouteSet& set) {
    long long count = 0;
    // The count is read ahead only to compare it with the result; the stream then goes back so
    // that set.scan meets the count itself. If 8 of 12 announced routes arrive, the result is
    // false. The comparison relies on the set being empty beforehand.
    const auto start = in.tellg();
    // An unreadable or non-positive count passes as complete here; readTable then rejects the set
    // because it is empty.
    if (!(in >> count) || count <= 0) return true;
    in.seekg(start);
    set.scan(in);
    return static_cast<long long>(set.m_routes.size()) == count;
}

/// Reads a table; `name` is how the failure texts call the file.
template <class Set>
void readTable(const std::string& file, const std::string& name, Set& set, const char* emptyText) {
    auto in = openText(dataPath(file));
    if (!in) throw kernel::Error("Can't open file " + name);
    const bool complete = scanTable(*in, set);
    // Emptiness is tested before completeness: a count of 3 whose first row is unreadable gives
    // emptyText, while the same failure on the third row gives the "Damaged file" text and leaves
    // two rows in the set.
    if (isEmpty(set)) throw kernel::Error(emptyText);
    if (!complete) throw kernel::Error("Damaged file " + name);
}

void say(std::ostream& out, const char* line) {
    out << line << std::endl;
}

/// Compares the files against a description file; keeps its header. 0 when it cannot be opened.
int checkAgainst(const std::vector<std::string>& names, const std::string& descriptionFile,
                 std::array<std::int32_t, 4>& header) {
    util::CFileList expected;
    expected.collect(names, dataPath(""), {});
    auto in = openText(dataPath(descriptionFile));
    if (!in) {
        header = {};
        return 0;
    }
    util::CFileList stored;
    *in >> stored;
    // The header is kept even when the comparison fails, because loadDatabase needs its first
    // number to judge a mismatch.
    header = stored.header();
    return expected == stored ? 1 : -1;
}

}  // namespace

std::string dataPath(const std::string& name) {
    return kernel::getPath(kernel::kPathDatabase) + name;
}

void createTables() {
    Database& d = db();
    d.routes = {};
    d.workDivisions = {};
    d.bind = {};
    d.schedBindings = {};
    storage::setStationNames({});
}

void destroyTables() {
    createTables();
}

std::vector<std::string> getDatabaseFileNames() {
    std::vector<std::string> names{"cpdesrs.dat", "routes.dat", "bind.dat", "stations.dat", "wd.dat"};
    auto in = openText(dataPath("cpdesrs.dat"));
    if (!in) return names;
    std::vector<std::int32_t> ids;
    long long count = 0;
    *in >> count;
    *storage::contPartFileLayout = true;
    // The stream is tested again after each extraction, so a row cut off halfway adds no id.
    // contPartFileLayout is true just for these reads.
    for (long long i = 0; i < count && *in; ++i) {
        storage::SContPartDescr part;
        *in >> part;
        if (*in) ids.push_back(part.id());
    }
    *storage::contPartFileLayout = false;
    // Sorting the numbers rather than the names puts cp9.dat ahead of cp10.dat.
    std::sort(ids.begin(), ids.end());
    for (const std::int32_t id : ids) names.push_back("cp" + std::to_string(id) + ".dat");
    return names;
}

int checkDescription() {
    Database& d = db();
    std::array<std::int32_t, 4> header{};
    const int r = checkAgainst(getDatabaseFileNames(), "dbdescr.dat", header);
    {
        os::Lock guard(d.descriptionsLock);
        // Only the first four entries are replaced. The fifth keeps its earlier value when
        // dbdescr3.dat is absent, starts with another tag or has no readable number after it.
        std::copy(header.begin(), header.end(), d.descriptions.begin());
    }
    if (r == 0) return 0;
    // This file is looked up under kPathData, not in the database directory, and whatever it holds
    // does not change the returned result.
    if (auto in = openText(kernel::getPath(kernel::kPathData) + "dbdescr3.dat")) {
        std::string word;
        std::int32_t version = 0;
        if (*in >> word && word == kDescription3Tag && *in >> version) {
            os::Lock guard(d.descriptionsLock);
            d.descriptions[4] = version;
        }
    }
    return r;
}

int checkDescription2() {
    std::array<std::int32_t, 4> header{};
    const int r = checkAgainst({"schedbnd.dat", "sched.dat"}, "dbdescr2.dat", header);
    os::Lock guard(db().descriptionsLock);
    db().descriptions2 = header;
    return r;
}

std::array<std::int32_t, 5> descriptions() {
    os::Lock guard(db().descriptionsLock);
    return db().descriptions;
}

std::array<std::int32_t, 4> descriptions2() {
    os::Lock guard(db().descriptionsLock);
    return db().descriptions2;
}

storage::DatabaseId databaseId() {
    storage::DatabaseId id(storage::DatabaseId::Data);
    const std::array<std::int32_t, 5> d = descriptions();
    for (std::size_t i = 1; i <= 3; ++i) id.words[i] = static_cast<std::uint32_t>(d[i]);
    return id;
}

void loadDatabase() {
    const int r = checkDescription();
    // The number comes from the header that checkDescription has just stored, so this read has to
    // follow that call.
    const std::int32_t kind = descriptions()[0];
    if (r == 0) {
        say(std::cout, "dbdescr.dat ERR!");
        throw kernel::Error(std::string("ошибка dbdescr.dat"_cp));
    }
    if (r < 0 && kind == kStrictCrcCheck) {
        say(std::cout, "DB crc ERR!");
        throw kernel::Error(std::string("ошибка CRC в БД"_cp));
    }
    // A mismatch with any other first number, 2 for example, passes both tests and the load
    // continues.
    if (r < 0 && kind == kOldFormat) {
        say(std::cout, "old DB!");
        throw kernel::Error(std::string("старый формат БД!"_cp));
    }
    const int r2 = checkDescription2();
    if (r2 < 0) {
        say(std::cout, "DB2 crc ERR!");
        throw kernel::Error(std::string("ошибка CRC в БД2"_cp));
    }
    // A missing dbdescr2.dat is only reported. SchedBnd.dat itself must still be present and
    // non-empty, or the last readTable call throws.
    if (r2 == 0) say(std::cout, "NO DB2");

    Database& d = db();
    readTable("wd.dat", "wd.dat", d.workDivisions, "Empty WD.dat !");
    readTable("Routes.dat", "Routes.dat", d.routes, "Empty Routes.dat !");
    CPersSet<CStationName> stations;
    readTable("Stations.dat", "Stations.dat", stations, "Empty Stations.dat !");
    // An error after this point, from bind.dat for instance, leaves the station names and the
    // earlier tables filled; nothing here rolls them back.
    storage::setStationNames(std::move(stations.records()));
    readTable("bind.dat", "bind.dat", d.bind, "Empty Bind.dat !");
    readTable("SchedBnd.dat", "SchedBnd.dat", d.schedBindings, "Empty SchedBnd.dat !");
}

const CRouteSet& routes() {
    return db().routes;
}
const CPersSet<CStationRow>& workDivisions() {
    return db().workDivisions;
}
const CPersSet<CBindRoute2Cp>& bindTable() {
    return db().bind;
}
const CPersSet<CSchedBnd>& schedBindings() {
    return db().schedBindings;
}

void copyStations(CPersSet<CStationName>& destination) {
    destination.records() = storage::stationNames();
}

std::string RouteName(const CRouteSet& table, int routeId) {
    for (const CRoute& r : table.m_routes)
        if (r.m_RouteId == routeId) return r.m_RouteName;
    throw kernel::Error("RouteSet::RouteName not found");
}

void loadContPart(CContPart& part, int id) {
    const std::string path = dataPath("cp" + std::to_string(id) + ".dat");
    auto in = openText(path);
    if (!in) throw kernel::Error("Can't open file " + path);
    part.scan(*in);
    // fail() ignores a bare end-of-file flag, which reading the last field may set without any
    // error.
    if (in->fail()) throw kernel::Error("Damaged file " + path);
}

std::int32_t contPartLength(const CContPart& part) {
    return util::toInt<std::int32_t>(part.m_ContPartDescr.length());
}

}  // namespace data_loader
