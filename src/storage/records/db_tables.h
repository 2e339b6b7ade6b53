#pragma once
/// Rows of the route database's text tables: the route list ("Routes.dat"), the station names ("Stations.dat"), the
/// work divisions ("wd.dat"), the binding of routes to continuous parts ("bind.dat"), the timetables ("Sched.dat") and
/// their binding to routes and runs ("SchedBnd.dat"), and a continuous part's station list. Each reads and writes its
/// text form and prints a diagnostic text; readers leave the stream failed at the first field they cannot take.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "kelvo/api.h"
#include "kernel/util/printable.h"
#include "storage/records/chunks.h"

// The rows carry the names their tables give them, outside the route database's namespace.
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

struct KELVO_API CRoute : printable::CPrintable {
    /// Id 0, no name.
    CRoute();
    CRoute(const CRoute& other);
    CRoute& operator=(const CRoute& other);
    ~CRoute();

    std::int32_t m_RouteId = 0;
    std::string m_RouteName;

    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    /// The name is stripped of leading and trailing blanks.
    virtual void scan(std::istream& is);
};

struct KELVO_API CRouteSet : printable::CPrintable {
    CRouteSet();
    CRouteSet(const CRouteSet& other);
    CRouteSet& operator=(const CRouteSet& other);
    ~CRouteSet();

    std::vector<CRoute> m_routes;

    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    /// Appends the routes read; stops at the first that cannot be read.
    virtual void scan(std::istream& is);
};

/// A row of the station table: id, railway code and name.
struct KELVO_API CStationName : printable::CPrintable {
    CStationName();
    CStationName(std::int32_t id, std::string stationName, std::int32_t ecp);
    CStationName(const CStationName& other);
    CStationName& operator=(const CStationName& other);
    ~CStationName();

    std::int32_t Id = 0;
    std::string name;
    std::int32_t ECP = 0;

    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    /// The name is stripped of leading and trailing blanks.
    virtual void scan(std::istream& is);
};

/// A station of a continuous part: its coordinate in the part and its id in the station table.
struct KELVO_API CStationTemp : storage::CChunk {
    /// Coordinate 0, id 0 (the reader sets both).
    CStationTemp();

    std::int32_t Id = 0;

    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
};

/// A work division of a route, between two stations.
struct KELVO_API CStationRow : printable::CPrintable {
    CStationRow();
    std::int32_t Id = 0;
    std::int32_t RouteId = 0;
    std::int32_t St1id = 0;
    std::int32_t St2id = 0;
    void _print(std::ostream& os, int depth) const override;
};

/// A continuous part's place in a route.
struct KELVO_API CBindRoute2Cp : printable::CPrintable {
    std::int32_t RouteId = 0;
    std::int32_t ContPartId = 0;
    std::int32_t SeqN = 0;

    CBindRoute2Cp();
    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
};

/// A station's times in one timetable (seconds of the day) and whether it is a control point of it.
struct KELVO_API CSched : printable::CPrintable {
    CSched();
    std::int32_t SchedId = 0;
    std::int32_t StatId = 0;
    std::int32_t Arriv = 0;
    std::int32_t Departure = 0;
    bool controlPoint = false;
    void _print(std::ostream& os, int depth) const override;
};

/// A timetable bound to a run and a route, with its departure (seconds of the day).
struct KELVO_API CSchedBnd : printable::CPrintable {
    CSchedBnd();
    std::int32_t SchedId = 0;
    std::int32_t RaceId = 0;
    std::int32_t RouteId = 0;
    std::int32_t Departure = 0;
    void _print(std::ostream& os, int depth) const override;
};

KELVO_API std::ostream& operator<<(std::ostream& os, const CRoute& r);
KELVO_API std::istream& operator>>(std::istream& is, CRoute& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CRouteSet& r);
KELVO_API std::istream& operator>>(std::istream& is, CRouteSet& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CStationName& r);
KELVO_API std::istream& operator>>(std::istream& is, CStationName& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CStationTemp& r);
KELVO_API std::istream& operator>>(std::istream& is, CStationTemp& r);
/// Each number followed by a tab, no line end.
KELVO_API std::ostream& operator<<(std::ostream& os, const CStationRow& r);
KELVO_API std::istream& operator>>(std::istream& is, CStationRow& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CBindRoute2Cp& r);
KELVO_API std::istream& operator>>(std::istream& is, CBindRoute2Cp& r);
/// A tab before each field, the control-point mark "x" or "-", then a line end.
KELVO_API std::ostream& operator<<(std::ostream& os, const CSched& r);
/// Any mark but "-" makes a control point.
KELVO_API std::istream& operator>>(std::istream& is, CSched& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CSchedBnd& r);
KELVO_API std::istream& operator>>(std::istream& is, CSchedBnd& r);

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
