// The copy of a stretch of one route into another: the route transfer between locomotives sends a route in parts with
// it and joins the received parts, and the facade makes its full copy of a loaded route.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "storage/route/work_devision.h"

namespace storage {

namespace {

// The source coordinates from..to and the place in the destination where from lands. With from
// 1000, to 3000 and base 500 the shift is -500, so an object at 1200 lands at 700.
struct Stretch {
    double from;
    double to;
    double base;
    double spotTo;  // point objects are taken up to here
    double shift() const { return base - from; }
};

/// The chunk in force at `from` starts the copy at `base`; the chunks inside follow.
template <class Set>
void copyChunks(Set& destination, const Set& source, const Stretch& s) {
    // Strictly greater: a chunk that begins exactly at from counts as the one in force. The search
    // relies on the chunks being ordered by begin coordinate.
    const auto first =
        std::find_if(source.begin(), source.end(), [&s](const auto& c) { return c.beginCoord() > s.from; });
    // When no chunk begins at or before from, nothing is in force there and the copy starts with
    // the first chunk inside.
    if (first != source.begin()) {
        auto inForce = *(first - 1);
        inForce.setBeginCoord(s.base);
        destination.add(inForce);
    }
    for (auto c = first; c != source.end() && c->beginCoord() < s.to; ++c) {
        auto copy = *c;
        copy.setBeginCoord(c->beginCoord() + s.shift());
        destination.add(copy);
    }
}

/// Sectors that reach into the stretch, cut to it.
template <class Set>
void copySectors(Set& destination, const Set& source, const Stretch& s) {
    for (const auto& sector : source) {
        // A sector that merely touches the stretch is left out, as its cut copy would have no
        // length.
        if (!(sector.endCoord() > s.from && sector.beginCoord() < s.to)) continue;
        auto copy = sector;
        // With from 1000, to 3000 and base 500, a sector 800..1200 becomes 500..700: its begin is
        // cut to base, its end only shifted.
        copy.setBeginCoord(sector.beginCoord() < s.from ? s.base : sector.beginCoord() + s.shift());
        copy.setEndCoord(std::min(sector.endCoord(), s.to) + s.shift());
        destination.add(copy);
    }
    // The flag survives only if both sides carry it; one unmerged source clears it.
    destination.merged = destination.merged && source.merged;
}

// An object at from is taken and one at spotTo is not, so of two adjoining parts only the later
// one takes an object on their border.
template <class Set>
void copySpots(Set& destination, const Set& source, const Stretch& s) {
    auto it = std::find_if(source.begin(), source.end(), [&s](const auto& r) { return !(r.beginCoord() < s.from); });
    for (; it != source.end() && it->beginCoord() < s.spotTo; ++it) {
        auto copy = *it;
        copy.setBeginCoord(it->beginCoord() + s.shift());
        destination.add(copy);
    }
}

/// Stations also continue the destination's timetable from its last departure.
void copyStations(CStationSet& destination, const CStationSet& source, const Stretch& s) {
    // Read before the loop, because each station added becomes the new back().
    const double lastDeparture = destination.empty() ? 0.0 : destination.back().getTimeDeparture();
    const auto first =
        std::find_if(source.begin(), source.end(), [&s](const CStation& r) { return !(r.beginCoord() < s.from); });
    // The departure from the last station before the stretch, or 0 without one. If that is 400 and
    // the destination's last departure is 600, d is 200 and an arrival at 450 becomes 650, which
    // keeps the running time between the stations.
    const double before = first == source.begin() ? 0.0 : (first - 1)->getTimeDeparture();
    const double d = lastDeparture - before;
    for (auto it = first; it != source.end() && it->beginCoord() < s.spotTo; ++it) {
        CStation copy = *it;
        copy.setBeginCoord(it->beginCoord() + s.shift());
        copy.setTimeArrival(it->getTimeArrival() + d);
        copy.setTimeDeparture(it->getTimeDeparture() + d);
        destination.add(copy);
    }
}

// Cuts the descriptor to the stretch. An end that is cut gets its kilometre and picket looked up
// at the cut; an end inside keeps its own.
SContPartDescr copyPart(const SContPartDescr& p, const Stretch& s) {
    double b = p.xbegin();
    CKmPiket bk = p.beginKmPiket();
    bool clipped = false;
    if (b < s.from) {
        b = s.from;
        bk = p.findKmPiketByCoord(s.from);
        clipped = true;
    }
    double e = p.xend();
    CKmPiket ek = p.endKmPiket();
    if (e > s.to) {
        e = s.to;
        ek = p.findKmPiketByCoord(s.to);
    }
    SContPartDescr q(p.id(), b + s.shift(), bk.getKm(), bk.getPk(), e + s.shift(), ek.getKm(), ek.getPk());
    // If from lies in a listed picket, the loop below copies that picket already cut, and a short
    // one added here would cover the same place twice.
    const bool fromInsideUnstandard =
        std::any_of(p.unstandart().begin(), p.unstandart().end(),
                    [&s](const CUnstPiket& u) { return u.begin() <= s.from && s.from <= u.end(); });
    if (clipped && !fromInsideUnstandard) {
        // The stretch enters a 100 m picket in its middle: what remains of it is a short picket.
        const double c = p.findCoordByKmPiket(bk, PiketBegin);
        // With from 1030, base 0 and a picket that begins at 1000, the short picket runs from 0 to
        // 1000 + 100 - 1030 = 70. If the picket begins exactly at from, it is whole and needs no
        // entry.
        if (c != s.from) q.addUnstandart(CUnstPiket(s.base, c + 100.0 + s.shift(), bk.getKm(), bk.getPk()));
    }
    for (const CUnstPiket& u : p.unstandart()) {
        if (!(u.end() > s.from && u.begin() < s.to)) continue;
        q.addUnstandart(
            CUnstPiket(std::max(u.begin() + s.shift(), s.base), std::min(u.end(), s.to) + s.shift(), u.km(), u.pk()));
    }
    return q;
}

}  // namespace

void copyDevisionPart(CWorkDevision* destination, const CWorkDevision* source, double from, double to, double base,
                      bool lastPart) {
    // The last part has no successor to take a point object lying exactly at to, so its limit for
    // these is moved half a metre on.
    const Stretch s{from, to, base, lastPart ? to + 0.5 : to};
    copyChunks(destination->_data->chuProfiles, source->_data->chuProfiles, s);
    CWorkDevision::_visitFormSets(
        [&s](auto& dst, const auto& src) {
            using Set = std::decay_t<decltype(dst)>;
            using Record = typename Set::value_type;
            // The station set is tested first, by its own type, since it needs its times shifted;
            // the others are told apart by the base of their record. A record with none of these
            // bases is copied as a point object.
            if constexpr (std::is_same_v<Set, CStationSet>) {
                copyStations(dst, src, s);
            } else if constexpr (std::is_base_of_v<CSector, Record>) {
                copySectors(dst, src, s);
            } else if constexpr (std::is_base_of_v<CProfilChunk, Record> || std::is_base_of_v<CPlanChunk, Record>) {
                copyChunks(dst, src, s);
            } else {
                copySpots(dst, src, s);
            }
        },
        *destination, *source);
    for (const SContPartDescr& part : source->_data->contParts)
        if (part.xend() > from && part.xbegin() < to) destination->_appendContPart(copyPart(part, s));
    // Measured over all the destination's parts, including those of earlier calls, so the length
    // is right after each part joined.
    destination->_data->length =
        destination->_data->contParts.empty()
            ? 0.0
            : destination->_data->contParts.back().xend() - destination->_data->contParts.front().xbegin();
}

}  // namespace storage
