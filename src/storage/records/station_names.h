#pragma once
/// The station-name table of the route database: the rows of "Stations.dat", kept for the whole run and grown by the
/// stations that routes from files or from the other locomotive bring (dynamic ids from 10001). Any thread; the table's
/// own lock guards the rows, and no other lock is taken under it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/records/db_tables.h"

namespace storage {

/// The first dynamic id; ids of the database stay below it.
constexpr int kFirstDynamicStationId = 10001;

/// The row id of the first row with this name and code. When none matches: with `add`, a row with the next dynamic id
/// is appended and its id returned; without, 0.
int getStationIdByName(const std::string& name, int code, bool add);

/// Replaces the rows (the database loader after reading "Stations.dat"); dynamic ids start again at 10001.
void setStationNames(std::vector<CStationName> rows);
/// A copy of the rows.
std::vector<CStationName> stationNames();
/// A copy of the first row (with `last`, the last row) that passes the test, under the table's lock; the test must
/// not call back into the table.
std::optional<CStationName> findStationName(const std::function<bool(const CStationName&)>& test, bool last = false);

}  // namespace storage
