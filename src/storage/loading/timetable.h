#pragma once
/// Timetables: the database timetable ("Sched.dat", bound to trains and routes by "SchedBnd.dat") chosen when a route
/// is built, the timetable received by radio ("SchedEos.dat" with its check value "SchedEos.crc"), the state that says
/// which train, route, work division, schedule and source the timetable in force belongs to, and the station look-ups
/// by id and by railway code.
///
/// The timetable state has one writer at a time (a route build or a timetable acceptance); `_lock` of the state guards
/// every field, so any thread may read it. Station look-ups take the station-name table's lock.
#include <cstdint>
#include <functional>
#include <string>

#include "storage/loading/pers_set.h"
#include "storage/records/db_tables.h"
#include "storage/route/work_devision.h"

namespace data_loader {

using ::CSched;
using storage::CPersSet;

/// Where the timetable in force came from.
enum ScheduleSource : int {
    FromDatabase = 1,
    FromModem = 2,
    RestoredFromRadio = 3,
};

/// The timetable state of the run; -1 marks a value not yet known.
struct TimetableState {
    int trainNumber = -1;
    int routeId = -1;
    int workDivisionId = -1;
    int source = FromDatabase;
    int scheduleId = -1;
    int receivedTrainNumber = -1;  ///< of the last radio timetable file read
    int receivedRouteId = -1;
    int pendingSource = RestoredFromRadio;  ///< the source the next radio timetable takes
};

TimetableState timetableState();
/// Replaces the whole state (a failed route build puts back what it found).
void setTimetableState(const TimetableState& state);
/// Changes fields of the state in one step under its lock, so that a change made meanwhile by another thread (the
/// ground link's receiver setting the pending source) is not written over.
void changeTimetableState(const std::function<void(TimetableState&)>& change);
void setCurrentRoute(int routeId, int workDivisionId);

/// Train numbers from 10001 to 10999 are the database's default runs of a route.
constexpr int kDefaultRunBase = 10000;

/// Reads "Sched.dat" into `records` and chooses the schedule of the train (`Trail`/`TrainNumber`) on the state's
/// route, or the route's first default run. Throws kernel::Error "NOT find id schedule!!!" or the file's error.
void loadTimetable(CPersSet<CSched>& records);
/// Throws "Can not open file: " and the path, and "Damaged file " and the path for a short or damaged file.
void readSchedFile(CPersSet<CSched>& records);
/// The first binding of the train on the route; -1 when none.
int findSchedId(int trainNumber, int routeId);
/// The first binding of the route whose train number lies strictly between base and base + 1000; -1 when none.
int findSchedIdInRange(int base, int routeId);
/// Seconds of the day of the departure from the first station of the state's schedule; 0 for a train number above
/// 10000 or without the schedule. A run listed from its destination back (first row with an arrival and no
/// departure) starts at its last row.
int firstDeparture(const CPersSet<CSched>& records);

/// Station look-ups on the station-name table. Codes match by thousands: a row's code ÷ 1000 against the given ÷ 10.
int stationIdByCode(int code);
int lastStationIdByCode(int code);
/// 0 when the id is unknown.
int stationCodeById(int stationId);

/// Look-ups on a route (the current one; none gives 0 and -1).
int routeStationIdByCode(const storage::CWorkDevision* route, int code);
/// 1-based position of the first station with the id; -1 when none.
int routeStationNumber(const storage::CWorkDevision* route, int stationId);

/// The source, and the low byte of the schedule id when the source is not the database (0 otherwise).
std::uint8_t getScheduleSource(int& source);
bool isScheduleFromModem();
void setPendingSource(int source);

}  // namespace data_loader

namespace storage {

/// Acceptance errors of a radio timetable (one byte; each the code of a character "8" to "?").
enum ScheduleError : std::uint8_t {
    kSchedOk = 0,
    kSchedManual = 11,          ///< automatic loading is off and the caller respects it
    kSchedNoStationAhead = 17,  ///< no station of the route ahead of the train (reported as 59)
    kSchedAutoOn = 23,          ///< automatic driving is on and the caller respects it
    kSchedAlreadyApplied = 25,  ///< a radio timetable was applied in this run
    kSchedShunting = 28,        ///< shunting mode is on and the caller respects it
    kSchedNoCrcFile = 56,
    kSchedNoFile = 57,
    kSchedBadCrc = 58,
    kSchedNoStation = 59,
    kSchedOtherRoute = 61,
    kSchedBadVersion = 62,
    kSchedTooOld = 63,
};

/// Reads "SchedEos.dat" after checking it against "SchedEos.crc": the schedule id, or -1 with `error` set (see
/// `ScheduleError`; a file that cannot be read whole past its check value gives 58, as a damaged one). On success the
/// rows are in `records` and their dump in "SchedEos.txt". `error` must be 0 on entry.
int loadSchedRadiofromSchedEos(CPersSet<CSched>& records, std::uint8_t& error);

/// Under the station-name table's lock; empty when none.
std::string getStationNameById(int stationId);
/// The last row whose code matches by thousands (see `data_loader::stationIdByCode`).
std::string getStationNameByCode(int code);

}  // namespace storage
