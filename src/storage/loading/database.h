#pragma once
/// The on-board route database: the text tables of the data directory, checked against their description files at
/// start-up, read once and kept for the run, and the continuous-part files that routes are built from.
///
/// The tables are filled by `loadDatabase` in the thread that starts the route database and read without a lock
/// afterwards (nothing changes them); the station names live in the station-name table, which has its own lock.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/loading/pers_set.h"
#include "storage/records/db_tables.h"
#include "storage/route/cont_part.h"
#include "storage/route/loaded_route_id.h"

namespace data_loader {

using ::CBindRoute2Cp;
using ::CRouteSet;
using ::CSchedBnd;
using ::CStationName;
using ::CStationRow;
using storage::CPersSet;

/// The data directory followed by the name.
std::string dataPath(const std::string& name);

/// Empties the tables (the station-name table too).
void createTables();
void destroyTables();

/// Checks the database against "dbdescr.dat" and "dbdescr2.dat" and reads "wd.dat", "Routes.dat", "Stations.dat",
/// "bind.dat" and "SchedBnd.dat" in this order. Throws kernel::Error: "ошибка dbdescr.dat", "ошибка CRC в БД",
/// "старый формат БД!", "ошибка CRC в БД2", "Can't open file " and the name, "Empty WD.dat !" and its kin, and
/// "Damaged file " and the name for a table that ends before its count or holds a row it cannot read.
void loadDatabase();

/// 1 when the database files match "dbdescr.dat", -1 when not, 0 when it cannot be opened (descriptions 1-4 then 0).
/// Keeps descriptions 1-4 (its header) and 5 (the number after "ver1.0" in "dbdescr3.dat").
int checkDescription();
/// The same for "schedbnd.dat" and "sched.dat" against "dbdescr2.dat".
int checkDescription2();

/// Descriptions 1-5: 1 decides how a mismatch is treated, 2-4 are the database's day, month and year − 2000, 5 the
/// version of "dbdescr3.dat" (1 until read).
std::array<std::int32_t, 5> descriptions();
/// The four header numbers of "dbdescr2.dat".
std::array<std::int32_t, 4> descriptions2();
/// Type 1 with descriptions 2-4.
storage::DatabaseId databaseId();

/// "cpdesrs.dat", "routes.dat", "bind.dat", "stations.dat", "wd.dat", then "cp<id>.dat" of every part that
/// "cpdesrs.dat" lists, by ascending id. A missing or short list gives the parts it holds.
std::vector<std::string> getDatabaseFileNames();

const CRouteSet& routes();
const CPersSet<CStationRow>& workDivisions();
const CPersSet<CBindRoute2Cp>& bindTable();
const CPersSet<CSchedBnd>& schedBindings();
/// Replaces the destination's rows by a copy of the station-name table.
void copyStations(CPersSet<CStationName>& destination);

/// The name of the first route with that id; throws "RouteSet::RouteName not found".
std::string RouteName(const CRouteSet& table, int routeId);

/// Reads "cp<id>.dat" into the part. Throws "Can't open file " and the path, or "Damaged file " and the path for a
/// file that ends early or holds a field it cannot read.
void loadContPart(CContPart& part, int id);
/// End minus start coordinate of the part's description, truncated to whole metres.
std::int32_t contPartLength(const CContPart& part);

}  // namespace data_loader
