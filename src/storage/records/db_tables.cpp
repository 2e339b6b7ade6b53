/*
 * Turns database rows into tab-separated text and back, and prints them as labelled, indented
 * diagnostics. Some rows get their stream operators from a macro beside their virtual print and
 * scan; the others have only the operators written out at the end. A route set is a count on its
 * own line, then one route per line, written and read through the route's own operators. The text
 * carries no field names, so each reader must take the fields in the order its writer puts them
 * out.
 */
#include "storage/records/db_tables.h"

#include <istream>
#include <ostream>

#include "kernel/util/text.h"
#include "storage/forms/text_codec.h"

using storage::printReal;
using storage::printString;
using storage::reservableRecords;
using storage::scanString;

namespace {
/// Hours ":" minutes of seconds of the day, the minutes without a leading zero.
struct HoursMinutes {
    std::int32_t seconds;
};
// Whole minutes, seconds dropped: 29100 gives 29100 / 3600 = 8 and 485 % 60 = 5, printed as "8:5".
// Only the diagnostic texts use this; the table text keeps plain seconds.
std::ostream& operator<<(std::ostream& os, HoursMinutes t) {
    return os << t.seconds / 3600 << ':' << (t.seconds / 60) % 60;
}

}  // namespace

CRoute::CRoute() = default;
// Declaring the copy operations leaves the class without implicit moves, so a growing vector of
// routes copies each name.
CRoute::CRoute(const CRoute& other) = default;
CRoute& CRoute::operator=(const CRoute& other) = default;
CRoute::~CRoute() = default;

CRouteSet::CRouteSet() = default;
CRouteSet::CRouteSet(const CRouteSet& other) = default;
CRouteSet& CRouteSet::operator=(const CRouteSet& other) = default;
CRouteSet::~CRouteSet() = default;

CStationName::CStationName() = default;
// The name comes before the code here, but after it in the text form.
CStationName::CStationName(std::int32_t id, std::string stationName, std::int32_t ecp)
    : Id(id), name(std::move(stationName)), ECP(ecp) {}
CStationName::CStationName(const CStationName& other) = default;
CStationName& CStationName::operator=(const CStationName& other) = default;
CStationName::~CStationName() = default;

CStationTemp::CStationTemp() = default;
CStationRow::CStationRow() = default;
CBindRoute2Cp::CBindRoute2Cp() = default;
CSched::CSched() = default;
CSchedBnd::CSchedBnd() = default;

void CRoute::print(std::ostream& os) const {
    os << m_RouteId << '\t';
    printString(os, m_RouteName);
}
void CRoute::scan(std::istream& is) {
    is >> m_RouteId;
    // Reading the id stops at the tab that print writes, so the separator is still in the stream
    // when the name is read.
    scanString(is, m_RouteName);
    m_RouteName = util::trim(m_RouteName);
}
void CRoute::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CRoute]" << std::endl;
    printable::tab(os, depth + 1);
    os << "m_RouteId=" << m_RouteId << std::endl;
    printable::tab(os, depth + 1);
    os << "m_RouteName=" << m_RouteName << std::endl;
}

void CRouteSet::print(std::ostream& os) const {
    os << m_routes.size() << std::endl;
    for (const CRoute& r : m_routes) os << r << std::endl;
}
void CRouteSet::scan(std::istream& is) {
    long long count = 0;
    // A count of 0 or less leaves the list as it was and the stream good; an unreadable count also
    // leaves the list alone, but the stream failed.
    if (!(is >> count) || count <= 0) return;
    // Reserving only saves regrowth: the loop still runs by the count and the state of the stream.
    m_routes.reserve(m_routes.size() + reservableRecords(is, count));
    for (long long i = 0; i < count; ++i) {
        CRoute r;
        is >> r;
        // Tested before the append, so a half-read route is dropped while earlier ones stay: a
        // count of 5 with three readable routes adds three and leaves the stream failed. Reaching
        // the end of the text is not by itself a failure here.
        if (!is) return;
        m_routes.push_back(std::move(r));
    }
}
void CRouteSet::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    if (m_routes.empty()) {
        os << "[CRouteSet] Empty" << std::endl;
        return;
    }
    os << "[CRouteSet]" << std::endl;
    printable::newLine(os, depth + 1, "m_routes =");
    for (const CRoute& r : m_routes) r.Print(os, depth + 1);
}

void CStationName::print(std::ostream& os) const {
    os << Id << '\t' << ECP << '\t';
    printString(os, name);
}
void CStationName::scan(std::istream& is) {
    is >> Id >> ECP;
    scanString(is, name);
    name = util::trim(name);
}
void CStationName::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CStation] Id=" << Id << "  name=" << name << std::endl;
}

void CStationTemp::print(std::ostream& os) const {
    os << Id << '\t';
    printReal(os, _begin);
}
void CStationTemp::scan(std::istream& is) {
    is >> Id >> _begin;
}
void CStationTemp::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CStationTemp] Id=" << Id << "  begin=" << _begin << std::endl;
}

void CStationRow::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CStationRow] Id=" << Id << " RouteId=" << RouteId << " St1id" << St1id << " St2id" << St2id << std::endl;
}

void CBindRoute2Cp::print(std::ostream& os) const {
    os << RouteId << '\t' << ContPartId << '\t' << SeqN;
}
void CBindRoute2Cp::scan(std::istream& is) {
    is >> RouteId >> ContPartId >> SeqN;
}
void CBindRoute2Cp::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CBindRoute2Cp] RouteId=" << RouteId << " ContPartId=" << ContPartId << " SeqN" << SeqN << std::endl;
}

void CSched::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CSched] SchedId=" << SchedId << " StatId=" << StatId << " Arriv=" << HoursMinutes{Arriv}
       << " Departure=" << HoursMinutes{Departure} << std::endl;
}

void CSchedBnd::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CSchedBnd] SchedId=" << SchedId << " RaceId=" << RaceId << " RouteId=" << RouteId
       << " Departure=" << HoursMinutes{Departure} << std::endl;
}

// These types define print and scan; the three without them have their operators written out
// below.
KELVO_STORAGE_TEXT_OPERATORS(CRoute)
KELVO_STORAGE_TEXT_OPERATORS(CRouteSet)
KELVO_STORAGE_TEXT_OPERATORS(CStationName)
KELVO_STORAGE_TEXT_OPERATORS(CStationTemp)
KELVO_STORAGE_TEXT_OPERATORS(CBindRoute2Cp)

std::ostream& operator<<(std::ostream& os, const CStationRow& r) {
    return os << r.Id << '\t' << r.RouteId << '\t' << r.St1id << '\t' << r.St2id << '\t';
}
std::istream& operator>>(std::istream& is, CStationRow& r) {
    return is >> r.Id >> r.RouteId >> r.St1id >> r.St2id;
}

std::ostream& operator<<(std::ostream& os, const CSched& r) {
    os << '\t' << r.SchedId << '\t' << r.StatId << '\t' << r.Arriv << '\t' << r.Departure << '\t'
       << (r.controlPoint ? 'x' : '-') << std::endl;
    return os;
}
std::istream& operator>>(std::istream& is, CSched& r) {
    // Reading a char skips the tab before it, so the mark is the first non-blank character after
    // the departure.
    char mark = '-';
    is >> r.SchedId >> r.StatId >> r.Arriv >> r.Departure >> mark;
    // On a failed read the flag keeps its former value, though the numbers before it may already
    // have been overwritten.
    if (is) r.controlPoint = mark != '-';
    return is;
}

std::ostream& operator<<(std::ostream& os, const CSchedBnd& r) {
    os << '\t' << r.SchedId << '\t' << r.RaceId << '\t' << r.RouteId << '\t' << r.Departure << std::endl;
    return os;
}
std::istream& operator>>(std::istream& is, CSchedBnd& r) {
    return is >> r.SchedId >> r.RaceId >> r.RouteId >> r.Departure;
}
