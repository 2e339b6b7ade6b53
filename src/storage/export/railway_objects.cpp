// The railway-object table and the data records of the trip recorder.
#include "storage/export/railway_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "facades/integrator.h"
#include "facades/sensors.h"
#include "kernel/sync/lock.h"
#include "kernel/util/to_int.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/route/work_devision.h"

namespace storage {

namespace {

// The number is shifted left by two to make the first byte of a record, which leaves the two low
// bits for a subtype. The numbers therefore belong to the record format, and `knownType` relies on
// 1 to 20 having no gap.
enum ObjectType : std::int32_t {
    Profile = 1,
    Plan = 2,
    SpeedLimit = 3,
    SpeedLimitEnd = -3,  ///< the end of a limit for some trains only, as a point
    NeutralSection = 4,
    DangerOfBreak = 5,
    BrakeCheck = 6,
    Signal = 7,
    Station = 8,
    LevelCrossing = 9,
    Ponab = 10,
    TrackGenerator = 11,
    Bridge = 12,
    Tunnel = 13,
    DangerousPlace = 14,
    Crossing = 15,
    GasPipeline = 16,
    Viaduct = 17,
    AlarmPlace = 18,
    FallPlace = 19,
    GpsCorrection = 20,
};

// Bytes of the begin coordinate that follows each record's data.
constexpr int kBeginBytes = 3;
constexpr int kAfterLimitDefault = 90;    // km/h, the speed after a category limit without a general one behind it
// The same length as `kLengthPre`; the two must change together.
constexpr int kRouteStartStretch = 3500;  // m added before the route: nothing there is recorded

// The entries stay sorted by begin, which the early loop exits below depend on. `position` is the
// first entry not yet passed, `resume` the last one exported by `collectObjectRecords`,
// `exportPosition` the one `get_obj_data` is working on, and `walk` the separate cursor of
// `nextObjectRecord`.
struct Table {
    os::CMutex lock{"storage::RailwayObjects"};
    std::vector<RailwayObject> entries;
    std::size_t position = 0;
    std::size_t resume = 0;
    std::size_t exportPosition = 0;
    std::size_t walk = 0;
};

// One table serves the whole process, not one per route: an entry holds only a type and an index
// into a route's sets.
Table& table() {
    static Table t;
    return t;
}

std::int32_t metres(double x) {
    return util::toInt<std::int32_t>(x);
}

/// Whole km/h of a speed in one byte; the tiny addition keeps 15, 30, 60 and 120 km/h from reading one lower.
std::uint8_t speedByte(double v) {
    const double kmh = v * 3.6 + 1e-6;
    // Written as a negated comparison so that a speed that is not a number also gives 0. The cap
    // at 255 comes before the cast, which is undefined for a value a byte cannot hold.
    if (!(kmh > 0.0)) return 0;
    return kmh >= 255.0 ? 255 : static_cast<std::uint8_t>(kmh);
}

// Low byte first: 300 (0x012C) is stored as 2C 01. Higher bits are dropped without notice.
void put16(unsigned char* out, std::int32_t v) {
    out[0] = static_cast<unsigned char>(v & 0xFF);
    out[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
// Holds 0 to 16777215 as an unsigned value; 3500 m (0x0DAC) is stored as AC 0D 00.
void put24(unsigned char* out, std::int32_t v) {
    put16(out, v);
    out[2] = static_cast<unsigned char>((v >> 16) & 0xFF);
}
void put32(unsigned char* out, std::int32_t v) {
    put24(out, v);
    out[3] = static_cast<unsigned char>((v >> 24) & 0xFF);
}

// The bound for an entry's index. The end of a limit shares the set of the limits, because its
// index names the limit that ends. An unknown type has size 0, so no index is valid for it.
std::size_t setSize(const CWorkDevision& wd, int type) {
    switch (type) {
        case Profile:
            return wd.chuProfiles_0().size();
        case Plan:
            return wd.chuPlans().size();
        case SpeedLimit:
        case SpeedLimitEnd:
            return wd.secRegistratorVelLims().size();
        case NeutralSection:
            return wd.secNeutralCells().size();
        case DangerOfBreak:
            return wd.secDangerCells().size();
        case BrakeCheck:
            return wd.secCheckBreaks().size();
        case Signal:
            return wd.spoSvetofors().size();
        case Station:
            return wd.spoStations().size();
        case LevelCrossing:
            return wd.spoPereezds().size();
        case Ponab:
            return wd.spoPonabs().size();
        case TrackGenerator:
            return wd.spoTrGenerSAUTs().size();
        case Bridge:
            return wd.spoBridges().size();
        case Tunnel:
            return wd.spoTunnels().size();
        case DangerousPlace:
            return wd.spoDangerousPlaces().size();
        case Crossing:
            return wd.spoCrossings().size();
        case GasPipeline:
            return wd.spoGasPipelines().size();
        case Viaduct:
            return wd.spoViaducts().size();
        case AlarmPlace:
            return wd.spoAlarmPlaces().size();
        case FallPlace:
            return wd.secFallPlaces().size();
        case GpsCorrection:
            return wd.spoGPSCorrections().size();
        default:
            return 0;
    }
}

bool knownType(int type) {
    return type == SpeedLimitEnd || (type >= Profile && type <= GpsCorrection);
}

// An element reaches to the begin of the next, so the last one only closes its predecessor and
// gets no entry. With begins 0, 400, 400 and 900 the entries are 0 to 400 (index 0) and 400 to 900
// (index 2); the empty one is left out, but the indexes still count it.
template <class Set>
void addChunks(std::vector<RailwayObject>& out, const Set& set, std::int32_t type) {
    for (std::size_t i = 0; i + 1 < set.size(); ++i) {
        const std::int32_t b = metres(set[i].beginCoord());
        const std::int32_t e = metres(set[i + 1].beginCoord());
        if (e > b) out.push_back({b, type, static_cast<std::int32_t>(i), e, 0});
    }
}

// Without `withEnd` the end is 0 and `updateRailwayObjects` treats the sector as a point; its
// recorded length is unaffected, since `get_obj_data` takes that from the route.
template <class Set>
void addSectors(std::vector<RailwayObject>& out, const Set& set, std::int32_t type, bool withEnd) {
    for (std::size_t i = 0; i < set.size(); ++i)
        out.push_back({metres(set[i].beginCoord()), type, static_cast<std::int32_t>(i),
                       withEnd ? metres(set[i].endCoord()) : 0, 0});
}

// An end of 0 marks a point object.
template <class Set>
void addSpots(std::vector<RailwayObject>& out, const Set& set, std::int32_t type) {
    for (std::size_t i = 0; i < set.size(); ++i)
        out.push_back({metres(set[i].beginCoord()), type, static_cast<std::int32_t>(i), 0, 0});
}

bool isLimit(const RailwayObject& e) {
    return e.type == SpeedLimit || e.type == SpeedLimitEnd;
}

}  // namespace

// Leaves the entries alone and only makes the next `get_all_objs` start its position at 0 instead
// of where the previous route's collection stood.
void CWorkDevision::init_all_objs() {
    os::Lock<os::CMutex> lock(table().lock);
    table().resume = 0;
}

// The limits in the table depend on the train's category, so the table is rebuilt only when the
// category differs from the one this route last saw.
void CWorkDevision::create_obj_list() {
    const int category = integrator::trainVlimCategory(integrator::TrainKind::Single);
    if (category == _vlimCategory) return;
    _vlimCategory = category;
    get_all_objs(nullptr);
}

// Rebuilds the whole table from this route's sets. The argument is not used.
void CWorkDevision::get_all_objs(char*) {
    const int category = integrator::trainVlimCategory(integrator::TrainKind::Single);
    Table& t = table();
    os::Lock<os::CMutex> lock(t.lock);
    std::vector<RailwayObject>& out = t.entries;
    // The marks go with the entries: every new entry starts with no flags.
    out.clear();

    addChunks(out, _data->chuProfiles_0, Profile);
    addChunks(out, _data->chuPlans, Plan);
    const auto& limits = _data->secRegistratorVelLims;
    for (std::size_t i = 0; i < limits.size(); ++i) {
        const CVelLim& l = limits[i];
        const std::int32_t end = metres(l.getEnd());
        out.push_back({metres(l.getBegin()), SpeedLimit, static_cast<std::int32_t>(i), end, 0});
        // Compared in whole metres, as the entries are. A limit of type 1 from 5000 to 6000 gets
        // an end point at 6000 unless some limit begins at 6000, which then states the new speed
        // itself.
        const bool followed = std::any_of(limits.begin(), limits.end(),
                                          [end](const CVelLim& other) { return metres(other.getBegin()) == end; });
        if (l.getType() != 0 && !followed) out.push_back({end, SpeedLimitEnd, static_cast<std::int32_t>(i), end, 0});
    }
    addSectors(out, _data->secNeutralCells, NeutralSection, true);
    addSectors(out, _data->secDangerCells, DangerOfBreak, false);
    addSectors(out, _data->secCheckBreaks, BrakeCheck, false);
    addSpots(out, _data->spoSvetofors, Signal);
    addSpots(out, _data->spoStations, Station);
    addSpots(out, _data->spoPereezds, LevelCrossing);
    addSpots(out, _data->spoPonabs, Ponab);
    addSpots(out, _data->spoTrGenerSAUTs, TrackGenerator);
    addSpots(out, _data->spoBridges, Bridge);
    addSpots(out, _data->spoTunnels, Tunnel);
    addSpots(out, _data->spoDangerousPlaces, DangerousPlace);
    addSpots(out, _data->spoCrossings, Crossing);
    addSpots(out, _data->spoGasPipelines, GasPipeline);
    addSpots(out, _data->spoViaducts, Viaduct);
    addSpots(out, _data->spoAlarmPlaces, AlarmPlace);
    addSectors(out, _data->secFallPlaces, FallPlace, true);
    addSpots(out, _data->spoGPSCorrections, GpsCorrection);

    // At one metre the end of a limit (-3) comes before every other type, and of two objects of
    // one type the longer comes first.
    std::sort(out.begin(), out.end(), [](const RailwayObject& a, const RailwayObject& b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        if (a.type != b.type) return a.type < b.type;
        return a.end - a.begin > b.end - b.begin;
    });

    if (category != 0) {
        const auto speed = [&limits](const RailwayObject& e) {
            return limits[static_cast<std::size_t>(e.index)].getVel();
        };
        // Among the limits at one metre the fastest comes first: the slower one is exported in its place.
        for (std::size_t p = 0; p < out.size(); ++p) {
            if (out[p].type != SpeedLimit) continue;
            // Speeds of 60, 80 and 40 at one metre become 80, 60, 40. `get_obj_data` then gives no
            // record for the first two, and only 40 is exported. The swaps stay within one metre,
            // so the order by begin holds.
            for (std::size_t q = p + 1; q < out.size(); ++q) {
                if (out[q].type != SpeedLimit) continue;
                if (out[q].begin > out[p].begin) break;
                if (speed(out[p]) < speed(out[q])) std::swap(out[p], out[q]);
            }
        }
        // Each limit now lasts until the next limit entry, whichever kind it is; the last keeps
        // its own end. This is also what gives an end point a length: one at 6000 with the next
        // limit at 7500 covers 1500 m. Without this step its length is 0 and it yields no record.
        for (std::size_t p = 0; p < out.size(); ++p) {
            if (!isLimit(out[p])) continue;
            for (std::size_t q = p + 1; q < out.size(); ++q)
                if (isLimit(out[q])) {
                    out[p].end = out[q].begin;
                    break;
                }
        }
    }
    // The collection resumes where it stood, within the new table.
    t.position = std::min(t.resume, out.size());
}

// Returns the number of bytes written, 0 for a limit replaced by another at the same metre, -1 for
// an index or table position out of range, -2 for an unknown type and -4 for a limit without
// length. For limits the caller must hold the table's lock and have set `exportPosition` to the
// entry, since neither is done here.
int CWorkDevision::get_obj_data(int type, int index, unsigned char* out) const {
    // Written even when the call then fails. A station (8) gives 32, a limit of type 1 gives 12 +
    // 1 = 13.
    out[0] = static_cast<unsigned char>((static_cast<unsigned>(type) << 2) & 0xFF);
    if (!knownType(type)) return -2;
    // A route change does not empty the table, so an index may come from another route's larger
    // set.
    if (index < 0 || static_cast<std::size_t>(index) >= setSize(*this, type)) return -1;
    const auto i = static_cast<std::size_t>(index);
    // A sector's length in whole metres, truncated as one value (not as the difference of truncated ends).
    const auto sectorLength = [](const CSector& s) { return metres(s.endCoord() - s.beginCoord()); };

    switch (type) {
        case Profile:
            put16(out + 1, _data->chuProfiles_0[i].getU());
            return 3;
        case Plan:
            put16(out + 1, util::toInt<std::int32_t>(_data->chuPlans[i].getRadius()));
            return 3;
        case SpeedLimit:
        case SpeedLimitEnd: {
            const Table& t = table();
            if (t.exportPosition >= t.entries.size()) return -1;
            const RailwayObject& e = t.entries[t.exportPosition];
            const CVelLim& l = _data->secRegistratorVelLims[i];
            const auto limitOf = [this](const RailwayObject& r) -> const CVelLim& {
                return _data->secRegistratorVelLims[static_cast<std::size_t>(r.index)];
            };
            const auto limitValid = [this](const RailwayObject& r) {
                return r.index >= 0 && static_cast<std::size_t>(r.index) < _data->secRegistratorVelLims.size();
            };
            if (type == SpeedLimit) {
                // Only the nearest following limit is looked at. If it begins at the same metre
                // and is not faster, it is exported instead of this one.
                for (std::size_t k = t.exportPosition + 1; k < t.entries.size(); ++k) {
                    const RailwayObject& next = t.entries[k];
                    if (next.type != SpeedLimit) continue;
                    if (next.begin == e.begin && limitValid(next) && !(limitOf(next).getVel() > l.getVel())) return 0;
                    break;
                }
                // The length comes from the table entry, whose end may have been moved to the next
                // limit, not from the limit in the route.
                if (e.end - e.begin <= 0) return -4;
                out[0] = static_cast<unsigned char>(out[0] | (l.getType() & 3));
                put24(out + 1, e.end - e.begin);
                out[4] = speedByte(l.getVel());
                return 5;
            }
            if (e.end - e.begin <= 0) return -4;
            // 0x0C is 3 shifted left by two, so the record reads as an ordinary speed limit; the
            // shifted -3 would have given another type.
            out[0] = static_cast<unsigned char>(0x0C | (l.getType() & 3));
            int after = 0;
            // Walks back to the nearest limit of a lower type that still applies beyond this end.
            // With a type 0 limit from 5000 to 9000 and a type 1 limit from 6000 to 7000, the
            // record at 7000 carries the speed of the first. The comparison uses the ends in the
            // route, because those in the table may have been shortened.
            for (std::size_t k = t.exportPosition; k-- > 0;) {
                const RailwayObject& before = t.entries[k];
                if (before.type != SpeedLimit || !limitValid(before)) continue;
                const CVelLim& g = limitOf(before);
                if (g.getType() < l.getType() && g.getEnd() > l.getEnd()) {
                    after = speedByte(g.getVel());
                    break;
                }
            }
            put24(out + 1, e.end - e.begin);
            out[4] = static_cast<unsigned char>(after == 0 ? kAfterLimitDefault : after);
            return 5;
        }
        case NeutralSection:
            put24(out + 1, sectorLength(_data->secNeutralCells[i]));
            return 4;
        case DangerOfBreak:
            put24(out + 1, sectorLength(_data->secDangerCells[i]));
            return 4;
        case FallPlace:
            put24(out + 1, sectorLength(_data->secFallPlaces[i]));
            return 4;
        case BrakeCheck: {
            const CCheckBreakSec& s = _data->secCheckBreaks[i];
            // The two low bits are independent marks: 24 with neither, 27 with both.
            out[0] = static_cast<unsigned char>(out[0] | (s.TmpType() ? 2 : 0) | (s.TandemType() ? 1 : 0));
            put24(out + 1, sectorLength(s));
            out[4] = speedByte(s.getStartVel());
            return 5;
        }
        case Signal: {
            const CSvetofor& s = _data->spoSvetofors[i];
            // A signal without a speed of its own is recorded with the general yellow-light speed.
            out[1] = speedByte(s.getVel() == 0.0 ? vlims::getYellowMaxV() : s.getVel());
            out[2] = static_cast<unsigned char>(s.getType() & 0xFF);
            return 3;
        }
        case Station:
            out[1] = static_cast<unsigned char>(_data->spoStations[i].getRowId() & 0xFF);
            return 2;
        case LevelCrossing:
            out[1] = speedByte(_data->spoPereezds[i].getHeadVel());
            return 2;
        case TrackGenerator:
            out[0] = static_cast<unsigned char>(out[0] | (_data->spoTrGenerSAUTs[i].getTrGenType() & 3));
            return 1;
        // The longest data of all types: 1 + 4 + 4 + 2 + 2 + 1 = 14 bytes, which `kObjectDataMax`
        // must cover.
        case GpsCorrection: {
            const CGPScorrection& g = _data->spoGPSCorrections[i];
            put32(out + 1, util::toInt<std::int32_t>(g.getLatitude()));
            put32(out + 5, util::toInt<std::int32_t>(g.getLongitude()));
            put16(out + 9, util::toInt<std::int16_t>(g.getAzimuth()));
            put16(out + 11, util::toInt<std::int16_t>(g.getAltitude()));
            out[13] = static_cast<unsigned char>(g.getType() & 0xFF);
            return 14;
        }
        default:
            return 1;  // the point objects without a payload
    }
}

// An `x` of 0 stands for the train's present coordinate. An object counts as passed once its begin
// is behind `x`, even if its end is still ahead. For begins 4000, 4500 and 5200 and an `x` of
// 5000, the first two are marked and `position` becomes 2.
void markPassedObjects(double x) {
    const std::int32_t X = metres(x == 0.0 ? sensors::dps::x() : x);
    if (X <= kRouteStartStretch) return;
    Table& t = table();
    os::Lock<os::CMutex> lock(t.lock);
    // Holds when the loop finds nothing ahead: the whole table is passed.
    t.position = t.entries.size();
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        if (t.entries[i].begin >= X) {
            t.position = i;
            break;
        }
        t.entries[i].flags |= RailwayObject::Passed;
    }
}

// Judges by the marks as they stand; it does not bring them up to date with the train's coordinate
// first.
bool hasUnrecordedObjects() {
    Table& t = table();
    os::Lock<os::CMutex> lock(t.lock);
    const std::size_t end = std::min(t.position, t.entries.size());
    return std::any_of(t.entries.begin(), t.entries.begin() + static_cast<std::ptrdiff_t>(end), [](const auto& e) {
        return (e.flags & RailwayObject::Passed) && !(e.flags & (RailwayObject::Recorded | RailwayObject::JumpedOver));
    });
}

// Fills `out`, which must hold `kObjectRecordBuffer` bytes, with the passed objects not yet
// recorded and returns their number. Unused bytes stay zero.
int collectObjectRecords(unsigned char* out) {
    // The limit locks are taken before the table's lock, here and in `nextObjectRecord`; the
    // opposite order in one of them could leave two threads waiting for each other.
    LimitLocks limitLocks;
    markPassedObjects(0.0);
    Table& t = table();
    os::Lock<os::CMutex> lock(t.lock);
    std::memset(out, 0, kObjectRecordBuffer);
    const RouteRef wd = getCurrentWd();
    int room = kObjectRecordBuffer;
    int count = 0;
    unsigned char* at = out;
    for (std::size_t k = 0; k < t.entries.size() && wd; ++k) {
        // Must be set before `get_obj_data`, which finds a limit's neighbours from it.
        t.exportPosition = k;
        RailwayObject& e = t.entries[k];
        if (!(e.flags & RailwayObject::Passed)) {
            if (k >= t.position) break;
            continue;
        }
        if (e.flags & (RailwayObject::Recorded | RailwayObject::JumpedOver)) continue;
        unsigned char scratch[kObjectDataMax] = {};
        const int n = wd->get_obj_data(e.type, e.index, scratch);
        if (n <= 0) {
            // Marked as recorded too, so that an object without a record is not tried again at
            // each call.
            e.flags |= RailwayObject::Recorded | RailwayObject::NoRecord;
            continue;
        }
        if (n + kBeginBytes > room) {
            // Not marked as recorded, so a later call with an empty buffer takes it up again.
            e.flags |= RailwayObject::DidNotFit;
            break;
        }
        std::memcpy(at, scratch, static_cast<std::size_t>(n));
        // A station at 12345 m takes five bytes: 32, its row number, then 39 30 00 in hexadecimal.
        put24(at + n, e.begin);
        at += n + kBeginBytes;
        room -= n + kBeginBytes;
        e.flags |= RailwayObject::Recorded;
        ++count;
        t.resume = k;
        // Even the shortest record needs four bytes, one of data and three of coordinate.
        if (room <= kBeginBytes) break;
    }
    return count;
}

// Walks the whole table one entry per call, passed or not, without touching the marks. Returns the
// begin in metres, -1 at the end or without a route, -2 for an entry without a record (the next
// call goes on behind it) and -3 for a record larger than the buffer, where the walk stays put.
int nextObjectRecord(unsigned char* out, bool restart) {
    LimitLocks limitLocks;
    Table& t = table();
    os::Lock<os::CMutex> lock(t.lock);
    std::memset(out, 0, kObjectRecordBuffer);
    if (restart) t.walk = 0;
    const RouteRef wd = getCurrentWd();
    if (!wd || t.walk >= t.entries.size()) return -1;
    t.exportPosition = t.walk;
    const RailwayObject& e = t.entries[t.walk];
    // `get_obj_data` writes its first byte even when it fails; the scratch copy keeps `out` all
    // zero in that case.
    unsigned char scratch[kObjectDataMax] = {};
    const int n = wd->get_obj_data(e.type, e.index, scratch);
    if (n <= 0) {
        ++t.walk;
        return -2;
    }
    if (n + kBeginBytes > kObjectRecordBuffer) return -3;
    std::memcpy(out, scratch, static_cast<std::size_t>(n));
    put24(out + n, e.begin);
    ++t.walk;
    return e.begin;
}

// Adjusts the marks when the train's coordinate is corrected from `xOld` to `xNew`.
void updateRailwayObjects(int xOld, int xNew) {
    // Brings the marks and `position` up to the old coordinate first, because the backward case
    // starts from them.
    markPassedObjects(xOld);
    Table& t = table();
    os::Lock<os::CMutex> lock(t.lock);
    auto& entries = t.entries;
    const std::size_t P = std::min(t.position, entries.size());
    const std::size_t n = entries.size();
    // The recorded state is noted before the four low mark bits are cleared.
    const auto clearMarks = [](RailwayObject& e) {
        if (e.flags & RailwayObject::Recorded) e.flags |= RailwayObject::WasRecorded;
        e.flags &= static_cast<std::uint16_t>(~0x0FU);
    };
    if (xNew > xOld) {
        for (RailwayObject& e : entries) {
            if (e.begin >= xNew) break;
            if (e.begin < xOld) continue;
            clearMarks(e);
            // From 5000 to 8000, a station at 6000 (end 0) is jumped over and will not be
            // recorded, while a section from 7500 to 8200 is still under the train and remains to
            // be recorded.
            if (e.end < xNew) e.flags |= RailwayObject::JumpedOver;
        }
        return;
    }
    std::size_t position = n;
    // A section that begins behind the new coordinate but reaches it counts as not yet passed.
    for (std::size_t i = 0; i < n; ++i)
        if (entries[i].begin >= xNew || entries[i].end >= xNew) {
            position = i;
            break;
        }
    t.position = position;
    for (std::size_t i = position; i < P; ++i) {
        RailwayObject& e = entries[i];
        // Objects wholly behind the new coordinate keep their marks.
        if ((e.end == 0 && e.begin < xNew) || (e.end != 0 && e.end < xNew)) continue;
        clearMarks(e);
        // From 8000 back to 5000, a station at 6000 is given back, while a section from 4800 to
        // 5200 only has its marks cleared, as the train is still inside it.
        if ((e.end != 0 && e.end < xOld && e.begin >= xNew) || (e.end == 0 && e.begin < xOld))
            e.flags |= RailwayObject::GivenBack;
    }
    for (std::size_t i = P; i < n; ++i) entries[i].flags &= static_cast<std::uint16_t>(~0x0FU);
}

// Returns a copy made under the lock, so the caller can read it while the table is rebuilt.
std::vector<RailwayObject> railwayObjects() {
    os::Lock<os::CMutex> lock(table().lock);
    return table().entries;
}

}  // namespace storage
