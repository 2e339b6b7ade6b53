/*
 * Keeps the record of which timetable is in force, chooses the database schedule for a train and
 * route, and reads and checks the timetable file received by radio. State access goes through one
 * mutex-guarded object: readers get a copy, writers pass a function that edits it in place.
 * loadTimetable needs the route set beforehand by setCurrentRoute, and firstDeparture relies on
 * the schedule id that loadTimetable stores. The radio reader records the received train and route
 * but leaves the schedule in force to its caller. The remaining functions translate between
 * station ids, railway codes and positions on a route.
 */
#include "storage/loading/timetable.h"

#include <iostream>
#include <optional>
#include <sstream>

#include "facades/controller.h"
#include "facades/groundlink.h"
#include "kernel/error.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/util/crc.h"
#include "platform/files.h"
#include "storage/loading/database.h"
#include "storage/records/station_names.h"

namespace data_loader {

namespace {

// Fields of `state` that belong together should be changed in one call of changeState; two
// separate calls let a reader see the state in between.
struct GuardedState {
    os::CMutex lock{"TimetableSource"};
    TimetableState state;
};

GuardedState& guarded() {
    static GuardedState instance;
    return instance;
}

// `change` runs with the lock held, so it should be short and must not call timetableState or
// another state function, which would lock the same mutex again.
template <class F>
void changeState(F&& change) {
    GuardedState& g = guarded();
    os::Lock guard(g.lock);
    change(g.state);
}

int readTrainNumber() {
    return kernel::mainSettings().getInt("Trail", "TrainNumber", 0);
}

// Both divisions drop the remainder, so the last three digits of the table code and the last digit
// of the given code do not count: 2004567 / 1000 and 20049 / 10 are both 2004.
bool codesMatch(int tableCode, int code) {
    return tableCode / 1000 == code / 10;
}

std::string radioFile(const char* name) {
    return kernel::getPath(kernel::kPathData) + name;
}

}  // namespace

TimetableState timetableState() {
    GuardedState& g = guarded();
    os::Lock guard(g.lock);
    return g.state;
}

void setTimetableState(const TimetableState& state) {
    changeState([&](TimetableState& s) { s = state; });
}

void changeTimetableState(const std::function<void(TimetableState&)>& change) {
    changeState(change);
}

void setCurrentRoute(int routeId, int workDivisionId) {
    changeState([&](TimetableState& s) {
        s.routeId = routeId;
        s.workDivisionId = workDivisionId;
    });
}

void readSchedFile(CPersSet<CSched>& records) {
    const std::string path = dataPath("Sched.dat");
    auto bytes = platform::fs::readFile(path);
    if (!bytes) throw kernel::Error("Can not open file: " + path + " ");
    std::istringstream in(std::move(*bytes));
    if (!records.scan(in)) throw kernel::Error("Damaged file " + path);
}

int findSchedId(int trainNumber, int routeId) {
    for (const CSchedBnd& b : schedBindings())
        if (b.RaceId == trainNumber && b.RouteId == routeId) return b.SchedId;
    return -1;
}

// Both limits are excluded: with base 10000, train 10001 and 10999 fit, 10000 and 11000 do not.
// The difference is taken in long long so that extreme train numbers cannot overflow it.
int findSchedIdInRange(int base, int routeId) {
    for (const CSchedBnd& b : schedBindings()) {
        const long long offset = static_cast<long long>(b.RaceId) - base;
        if (b.RouteId == routeId && offset > 0 && offset < 1000) return b.SchedId;
    }
    return -1;
}

void loadTimetable(CPersSet<CSched>& records) {
    logs::get(logs::Sim) << logs::Info << "Load info by sched.dat" << std::endl;
    const int train = readTrainNumber();
    // Stored before the file is read, so the new train number stays in the state even if this
    // function throws; the id and the sources change after everything has been found.
    changeState([&](TimetableState& s) { s.trainNumber = train; });
    const int route = timetableState().routeId;
    int id = -1;
    try {
        readSchedFile(records);
        id = findSchedId(train, route);
        // The default run is tried when the train has no binding (-1). A binding with schedule id
        // 0 does not lead to this fallback and is refused by the next line.
        if (id < 0) id = findSchedIdInRange(kDefaultRunBase, route);
        if (id <= 0) throw kernel::Error("NOT find id schedule!!!");
    } catch (...) {
        // Reached for an unreadable Sched.dat as well as for a missing binding; the bare throw
        // passes the original error on unchanged.
        std::cout << "...Not find id schedule!!!!" << std::endl;
        throw;
    }
    changeState([&](TimetableState& s) {
        s.scheduleId = id;
        // A radio timetable accepted after this counts as restored unless setPendingSource names
        // another source first.
        s.pendingSource = RestoredFromRadio;
        s.source = FromDatabase;
    });
    controller::setScheduleAutoEnable();
    controller::setScheduleAutoLoad(true);
    controller::setScheduleEnabled(false);
    if (groundlink::hasModem()) {
        groundlink::setScheduleState(1);
        groundlink::setLastReceivedSchedule(0);
        groundlink::setLoadDataFlag(groundlink::DataKind::Schedule, 0);
        groundlink::setScheduleInfo(FromDatabase, 0, static_cast<std::uint8_t>(route & 0xFF));
    }
    // Sent last, so a listener that reads the timetable state finds the new schedule id and
    // source.
    groundlink::informListeners(31);
}

int firstDeparture(const CPersSet<CSched>& records) {
    const TimetableState s = timetableState();
    // Exactly 10000 still passes; the default runs, from 10001 up, give 0.
    if (s.trainNumber > kDefaultRunBase) return 0;
    const auto& rows = records.records();
    auto first = rows.begin();
    while (first != rows.end() && first->SchedId != s.scheduleId) ++first;
    if (first == rows.end()) return 0;
    // The rows of a schedule must stand together: the scan stops at the first row with another id,
    // and later rows of the same schedule are not seen.
    auto last = first;
    while (last + 1 != rows.end() && (last + 1)->SchedId == s.scheduleId) ++last;
    // If the first row has arrival 36000 and departure 0 and the last row departs at 28800, the
    // run is listed backwards and 28800 is returned.
    const bool listedBackwards = first->Arriv != 0 && first->Departure == 0;
    return (listedBackwards ? last : first)->Departure;
}

int stationIdByCode(int code) {
    const auto row = storage::findStationName([code](const CStationName& r) { return codesMatch(r.ECP, code); });
    return row ? row->Id : 0;
}

int lastStationIdByCode(int code) {
    const auto row = storage::findStationName([code](const CStationName& r) { return codesMatch(r.ECP, code); }, true);
    return row ? row->Id : 0;
}

int stationCodeById(int stationId) {
    const auto row = storage::findStationName([stationId](const CStationName& r) { return r.Id == stationId; });
    return row ? row->ECP : 0;
}

// The first match in route order wins, by the same shortened comparison as the name table, so two
// stations that share the compared digits give the earlier one.
int routeStationIdByCode(const storage::CWorkDevision* route, int code) {
    if (route == nullptr) return 0;
    for (const storage::CStation& s : route->spoStations())
        if (codesMatch(s.getECP(), code)) return s.getRowId();
    return 0;
}

int routeStationNumber(const storage::CWorkDevision* route, int stationId) {
    if (route == nullptr) return -1;
    const auto& stations = route->spoStations();
    for (std::size_t i = 0; i < stations.size(); ++i)
        if (stations[i].getRowId() == stationId) return static_cast<int>(i) + 1;
    return -1;
}

// Schedule 300 from the modem gives 44. An id that is a multiple of 256 also gives 0, so `source`
// and not the returned byte tells whether the database is in force.
std::uint8_t getScheduleSource(int& source) {
    const TimetableState s = timetableState();
    source = s.source;
    return s.source != FromDatabase ? static_cast<std::uint8_t>(s.scheduleId & 0xFF) : 0;
}

bool isScheduleFromModem() {
    return timetableState().source != FromDatabase;
}

void setPendingSource(int source) {
    changeState([&](TimetableState& s) { s.pendingSource = source; });
}

}  // namespace data_loader

namespace storage {

// The checks run from cheap to specific: check value, version tag, age, header numbers, route,
// then the rows. Every return of -1 leaves the caller's `records` as they were.
int loadSchedRadiofromSchedEos(CPersSet<CSched>& records, std::uint8_t& error) {
    logs::get(logs::Sim) << logs::Trace << "loadSchedRadiofromSchedEos " << std::endl;
    std::uint32_t stored = 0;
    if (auto crc = platform::fs::readFile(data_loader::radioFile("SchedEos.crc"))) {
        std::istringstream in(*crc);
        in >> stored;
    } else {
        error = kSchedNoCrcFile;
    }
    const auto bytes = platform::fs::readFile(data_loader::radioFile("SchedEos.dat"));
    // Starts different from `stored`, so when both files are absent the comparison below fails and
    // 58 is returned.
    std::uint32_t computed = 1;
    if (bytes) {
        std::istringstream in(*bytes);
        computed = util::crc16Stream(in);
    } else {
        error = kSchedNoFile;
    }
    if (computed != stored) {
        error = kSchedBadCrc;
        return -1;
    }
    if (!bytes) {
        error = kSchedNoFile;
        return -1;
    }

    // Parses the bytes already in memory, so what is read here is exactly what the check value was
    // computed over, even if the file is replaced meanwhile.
    std::istringstream in(*bytes);
    std::string tag;
    in >> tag;
    if (tag != groundlink::kSchedEosVersion) {
        error = kSchedBadVersion;
        return -1;
    }
    datetime::STimeStamp stamp;
    os::readDateTime(in, stamp);
    const datetime::STimeStamp now = datetime::fromSystemTime(os::getLocalTime());
    if (!in) {
        error = kSchedBadCrc;  // a damaged file counts as one not yet received
        return -1;
    }
    if (os::isOver3Hours(stamp, now)) {
        error = kSchedTooOld;
        return -1;
    }
    int scheduleId = 0;
    int train = 0;
    int route = 0;
    if (!(in >> scheduleId >> train >> route)) {
        error = kSchedBadCrc;
        return -1;
    }
    logs::get(logs::Sim) << logs::Warn << "Data from SchedEos: sched" << scheduleId << " train" << train << " route"
                         << route << std::endl;
    int currentRoute = -1;
    // The received numbers are kept even when the route is then refused, which lets the attempt
    // report show them. The current route is read under the same lock.
    data_loader::changeTimetableState([&](data_loader::TimetableState& s) {
        s.receivedTrainNumber = train;
        s.receivedRouteId = route;
        currentRoute = s.routeId;
    });
    if (route != currentRoute) error = kSchedOtherRoute;
    // Catches a different route and also an error left from the CRC file step or present on entry.
    // The train number is not compared here.
    if (error != kSchedOk) return -1;

    CPersSet<CSched> read;
    if (!read.scan(in)) {
        // A file that passed its check value but ends early or is damaged is not applied in part.
        error = kSchedBadCrc;
        return -1;
    }
    records = std::move(read);
    std::ostringstream dump;
    records.Print(dump, 0);
    const std::string dumpPath = data_loader::radioFile("SchedEos.txt");
    // The dump is a by-product: the result of writing it goes to noteLogWrite and does not change
    // the returned id.
    kernel::noteLogWrite(dumpPath, platform::fs::writeFileAtomic(dumpPath, dump.str()));
    return scheduleId;
}

std::string getStationNameById(int stationId) {
    const auto row = findStationName([stationId](const CStationName& r) { return r.Id == stationId; });
    return row ? row->name : std::string();
}

std::string getStationNameByCode(int code) {
    // The comparison repeats the rule of codesMatch; the two must change together, or names and
    // ids would be found for different stations.
    const auto row = findStationName([code](const CStationName& r) { return r.ECP / 1000 == code / 10; }, true);
    return row ? row->name : std::string();
}

}  // namespace storage
