#pragma once
/// Whether the timetable received by radio may be applied now, its application to the stations of the current route,
/// and the account of every attempt in the train-data log. Attempts run in their caller's thread (the route
/// construction, the ground link's receiver, the controller, the user interface); the stations change under the
/// route's schedule lock, and `_lock` of the results guards what is kept for the screens.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/loading/pers_set.h"
#include "storage/loading/timetable.h"
#include "storage/records/db_tables.h"

namespace storage {

/// Applies "SchedEos.dat" unless a check refuses it: the automatic-loading setting (`respectAutoLoad`), automatic
/// driving (`respectAuto`), shunting mode (`respectShunting`), then the file's own checks and the stations. `error`
/// (0 on entry) tells why not. @return true when it was applied
bool isloadingInProgramSchedulefromModem(std::uint8_t& error, bool respectAuto, bool respectShunting,
                                         bool respectAutoLoad);
/// An attempt with its outcome in words in the train-data log; only until a radio timetable has been applied (then
/// 25). @return the error code
std::uint8_t tryToLoadSchedule(const std::string& reason, bool respectAutoLoad);
/// Applies the rows to the stations of the current route ahead of the train. When no row names a station of the route,
/// nothing changes and `error` is 59. @return the number of rows applied
int UseNewSched(const CPersSet<CSched>& records, std::uint8_t& error);

/// Whether the last attempt applied a timetable, and its error code.
bool isRadioTimetableApplied();
std::uint8_t lastAcceptanceError();

}  // namespace storage

namespace data_loader {

/// A row of a restored radio timetable as the screens show it.
struct RestoredStation {
    std::int32_t ECP = 0;  ///< 0 when the station is not in the station-name table
    bool found = false;
    double arrival = 0.0;    ///< s of the day
    double departure = 0.0;  ///< s of the day
    std::int32_t stationId = 0;
    std::string name;  ///< left empty
};
/// 1, 1, 0, 0 and the number of rows of the last restored timetable whose station is known.
using RestoredSummary = std::array<std::int32_t, 5>;

void keepRestoredStations(const storage::CPersSet<CSched>& records);
/// A copy of the rows kept so far (the list only grows during a run).
std::vector<RestoredStation> getRestoredStations(RestoredSummary& summary);

}  // namespace data_loader
