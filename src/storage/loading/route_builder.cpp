/*
 * Assembles a route from continuous parts. loadRoute finds the work division, orders the route's
 * bind rows, narrows them to the parts between the two end stations, then loads, shifts and
 * appends each part in turn before sorting the result and giving it an id, a name and a schedule.
 * The running offset ties the steps together: a part must be shifted before addContPart copies its
 * records, since the route stores coordinates as they arrive. The timetable state is shared with
 * other code, so loadRoute saves it before changing it and puts it back on failure.
 * buildEmptyRoute is independent of all this and needs no database tables.
 */
#include "storage/loading/route_builder.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "storage/loading/database.h"
#include "storage/loading/timetable.h"
#include "storage/records/station_names.h"

namespace data_loader {

namespace {

using ::CBindRoute2Cp;
using ::CContPart;
using storage::CWorkDevision;

constexpr int kMsPerSecond = 1000;

template <class Set>
bool hasStation(const Set& stations, std::int32_t stationId) {
    return std::any_of(stations.begin(), stations.end(), [&](const auto& s) { return s.Id == stationId; });
}

/// The route's bind rows by SeqN, from a copy of the table (others read it unlocked).
std::vector<CBindRoute2Cp> routeParts(int routeId) {
    std::vector<CBindRoute2Cp> rows;
    for (const CBindRoute2Cp& b : bindTable())
        if (b.RouteId == routeId) rows.push_back(b);
    if (rows.empty()) throw kernel::Error("DataLoader: (6126) Can not find routes in BIND");
    // The stable sort keeps rows with equal SeqN in their table order, so the chain comes out the
    // same on each load.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CBindRoute2Cp& a, const CBindRoute2Cp& b) { return a.SeqN < b.SeqN; });
    return rows;
}

/// Index in the part's station list of the first record of the station; -1 when none.
long firstRecordOf(const CContPart& part, std::int32_t stationId) {
    const auto& records = part.m_spoStations;
    const auto it = std::find_if(records.begin(), records.end(), [&](const auto& s) { return s.Id == stationId; });
    return it == records.end() ? -1 : static_cast<long>(it - records.begin());
}

// Indices into the sorted bind rows, both inclusive: first 1 and last 3 mean three parts.
struct Stretch {
    std::size_t first;
    std::size_t last;
};

[[noreturn]] void stationsNotFound() {
    std::cerr << "Error: can not find first or last station to ConPart bind :)" << std::endl;
    throw kernel::Error("can not find first or last station to ConPart");
}

/// The bind rows from the part of the first station to the part of the last.
Stretch findStretch(const std::vector<CBindRoute2Cp>& parts, const CStationRow& wd) {
    long first = -1;
    long last = -1;
    long firstInPart = -1;
    long lastInPart = -1;
    // Parts are read from disk one by one until both stations are found, so later files are not
    // opened here. loadRoute reads the chosen ones again, because nothing is kept from this
    // search.
    for (std::size_t i = 0; i < parts.size() && (first < 0 || last < 0); ++i) {
        CContPart part;
        loadContPart(part, parts[i].ContPartId);
        // The `first < 0` test stops the search once the station is found, which keeps both the
        // part index and the position inside that part from being overwritten by a later
        // occurrence.
        if (first < 0 && (firstInPart = firstRecordOf(part, wd.St1id)) >= 0) first = static_cast<long>(i);
        if (last < 0 && (lastInPart = firstRecordOf(part, wd.St2id)) >= 0) last = static_cast<long>(i);
    }
    // A last station before the first (in an earlier part, or earlier in the same part) names no stretch.
    if (first < 0 || last < 0 || last < first || (last == first && lastInPart < firstInPart)) stationsNotFound();
    // Both indices are non-negative and ordered here. With both stations in part 1, positions 4
    // and 2 have been rejected above, while 2 and 4, or the same position twice, give the stretch
    // 1 to 1.
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

void logLimits(const char* heading, const storage::CSectorSet<storage::CVelLim>& limits) {
    auto& log = logs::get(logs::Stor);
    for (const storage::CVelLim& v : limits) log << logs::Trace << heading << v << std::endl;
}

std::string localStamp() {
    const platform::LocalTime t = os::getLocalTime();
    // The numbers are not padded with zeros: four minutes and nine seconds past seven reads 7:4:9.
    return util::format("%d.%d.%d %d:%d:%d", t.day, t.month, t.year, t.hour, t.minute, t.second);
}

std::uint32_t dayMilliseconds(std::int64_t seconds) {
    // The remainder keeps the sign of the dividend, so a negative time needs a day added before
    // the unsigned cast. For example, -60 s gives -60000 and then 86340000, and 90000 s wraps to
    // 3600000.
    std::int64_t ms = (seconds * kMsPerSecond) % datetime::kMsPerDay;
    if (ms < 0) ms += datetime::kMsPerDay;
    return static_cast<std::uint32_t>(ms);
}

template <class To, class From>
void appendAll(To& to, const From& from) {
    // Rows are copied behind those already present; the source part stays intact.
    for (const auto& r : from) to.add(r);
}

}  // namespace

void shiftContPart(CContPart& part, std::int32_t offset) {
    const auto d = static_cast<double>(offset);
    part.forEachSet([d](auto& set) {
        for (auto& r : set) r.shift(d);
    });
    // The description moves together with the records. Its start and end shift by the same amount,
    // so contPartLength gives the part's length after the shift as well.
    part.m_ContPartDescr.shiftCoordinates(d);
}

void addContPart(CWorkDevision& route, const CContPart& part, const CStationRow& wd,
                 const storage::CPersSet<CSched>& timetable, int scheduleId) {
    appendAll(route.chuProfiles_0(), part.chuProfiles);
    appendAll(route.chuPlans(), part.m_chuPlans);
    appendAll(route.secAllPermanentVelLims(), part.m_secVelLimits);
    appendAll(route.secNeutralCells(), part.m_secNeutralCells);
    appendAll(route.secDangerCells(), part.m_secDangerCells);
    appendAll(route.secCheckBreaks(), part.m_secCheckBreaks);
    appendAll(route.spoSvetofors(), part.m_spoSvetofors);
    route.addContPartDescr(part.m_ContPartDescr);

    const auto& records = part.m_spoStations;
    const long st1 = firstRecordOf(part, wd.St1id);
    const long st2 = firstRecordOf(part, wd.St2id);
    // A part without the first station is taken from its first record, and one without the last
    // station up to its end, so the middle parts of a stretch contribute their whole list.
    const std::size_t start = st1 >= 0 ? static_cast<std::size_t>(st1) : 0;
    // The end is exclusive. Stations at positions 3 and 6 give records 3 to 6; with the last one
    // at position 1 and the start at 3, max() makes the range empty instead of reversed.
    const std::size_t end = std::max(start, st2 >= 0 ? static_cast<std::size_t>(st2) + 1 : records.size());
    for (std::size_t i = start; i < end; ++i) {
        const std::int32_t id = records[i].Id;
        const auto row = storage::findStationName([id](const CStationName& r) { return r.Id == id; });
        // An id without a name row stops the whole build. Records appended up to then stay in the
        // route, so the caller has to drop it.
        if (!row) throw kernel::Error(util::format("Error: can not find station id: %d ", id));
        const auto& rows = timetable.records();
        const auto t = std::find_if(rows.begin(), rows.end(),
                                    [&](const CSched& s) { return s.SchedId == scheduleId && s.StatId == id; });
        // A station that the chosen schedule does not list is still added, with zero times and not
        // as a control point.
        const bool timed = t != rows.end();
        const auto& stations = route.spoStations();
        // A station can occur in more than one part, for example where two parts meet. The first
        // occurrence wins and keeps its coordinate.
        if (std::any_of(stations.begin(), stations.end(), [id](const auto& s) { return s.getRowId() == id; })) continue;
        route.spoStations().add(storage::CStation(records[i].beginCoord(), row->name, timed ? t->Arriv : 0,
                                                  timed ? t->Departure : 0, timed && t->controlPoint, id, row->ECP));
    }

    appendAll(route.spoPereezds(), part.m_spoPereezds);
    appendAll(route.spoPonabs(), part.m_spoPonabs);
    appendAll(route.spoTrGenerSAUTs(), part.m_spoTrGenerSAUTs);
    appendAll(route.spoBridges(), part.m_spoBridges);
    appendAll(route.spoTunnels(), part.m_spoTunnels);
    appendAll(route.spoDangerousPlaces(), part.m_spoDangerousPlaces);
    appendAll(route.spoCrossings(), part.m_spoCrossings);
    appendAll(route.spoGasPipelines(), part.m_spoGasPipelines);
    appendAll(route.spoViaducts(), part.m_spoViaducts);
    appendAll(route.spoAlarmPlaces(), part.m_spoAlarmPlaces);
    appendAll(route.secFallPlaces(), part.m_secFallPlaces);
    appendAll(route.spoGPSCorrections(), part.m_spoGPSCorrections);
}

void loadRoute(int routeId, int workDivisionId, CWorkDevision& route) {
    std::cout << "***Load data***" << std::endl;
    const auto& divisions = workDivisions().records();
    const auto wd = std::find_if(divisions.begin(), divisions.end(),
                                 [&](const CStationRow& r) { return r.RouteId == routeId && r.Id == workDivisionId; });
    if (wd == divisions.end())
        throw kernel::Error(util::format("Error: can not find rout:%d wd:%d", routeId, workDivisionId));
    // Missing divisions, bind rows or end stations throw before the timetable state is touched, so
    // those failures need no restoring.
    const std::vector<CBindRoute2Cp> parts = routeParts(routeId);
    const Stretch stretch = findStretch(parts, *wd);

    const TimetableState before = timetableState();
    try {
        // The route and division are set before the timetable is loaded, and the schedule id is
        // read back only after both calls, so it reflects whatever they settled on.
        setCurrentRoute(routeId, workDivisionId);
        storage::CPersSet<CSched> timetable;
        loadTimetable(timetable);
        const int scheduleId = timetableState().scheduleId;

        auto& log = logs::get(logs::Stor);
        std::int32_t offset = 0;
        for (std::size_t i = stretch.first; i <= stretch.last; ++i) {
            CContPart part;
            loadContPart(part, parts[i].ContPartId);
            log << logs::Info << "Loading contpart " << parts[i].ContPartId << " at " << offset << std::endl;
            logLimits("Raw vlim ", part.m_secVelLimits);
            shiftContPart(part, offset);
            logLimits("Vlim ", part.m_secVelLimits);
            const std::int32_t length = contPartLength(part);
            log << logs::Debug << "Length " << length << std::endl;
            addContPart(route, part, *wd, timetable, scheduleId);
            // The next part begins where this one ends: lengths 1200 and 800 place three parts at
            // 0, 1200 and 2000.
            offset += length;
        }
        LogSimWriter::write("\n" + localStamp() +
                            std::string(" !Перезагрузка или см. маршр.! Загрузка расписания из БД\n"_cp));
        route.sortDevision();
        log << logs::Trace << "Sorted:" << std::endl;
        logLimits("Vlim ", route.secAllPermanentVelLims());

        // Without a positive schedule id the departure is 0, which gives the schedule a start at
        // midnight of today.
        const std::int64_t departure = scheduleId > 0 ? firstDeparture(timetable) : 0;
        route.setRouteId(storage::LoadedRouteId::fromDataRoute(databaseId(), static_cast<std::uint32_t>(routeId),
                                                               static_cast<std::uint32_t>(workDivisionId)));
        route.setRouteName(RouteName(routes(), routeId));
        route.setSchedule(std::make_unique<storage::CSchedule>(datetime::todayJulianDay(), dayMilliseconds(departure)));
    } catch (...) {
        // The ids must keep naming the route in force, not the one that failed.
        setTimetableState(before);
        throw;
    }
}

void buildEmptyRoute(CWorkDevision& route) {
    constexpr int kSignals = 100;
    constexpr double kSignalSpacing = 10000.0;  // m
    constexpr double kSignalSecondValue = 60.0;
    constexpr int kPlaceholderCode = 9000;
    route.addContPartDescr(storage::SContPartDescr(0, 0.0, 1, 1, 1000000.0, 1000, 10));
    route.chuProfiles().add(storage::CProfilChunk(0.0, 0));
    // Counting from 1 puts the signals at 10 km, 20 km and so on, the last at 1000 km, and none at
    // the route start.
    for (int i = 1; i <= kSignals; ++i)
        route.spoSvetofors().add(storage::CSvetofor(i * kSignalSpacing, kSignalSecondValue, 0, ""));
    route.spoStations().add(storage::CStation(0.0, "-", 0.0, 0.0, true, 0, kPlaceholderCode));
    // The length is worked out after the records are in place.
    route.CalcLength();
    route.setRouteId(storage::LoadedRouteId::fromDatabase(storage::DatabaseId(storage::DatabaseId::Dummy)));
    route.setRouteName(std::string("не выбран"_cp));
    route.setSchedule(std::make_unique<storage::CSchedule>(datetime::todayJulianDay(), 0));
}

}  // namespace data_loader
