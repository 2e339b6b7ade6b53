#pragma once
/// The profile searches over one chunk set, as the profile queries of the current route use them. No state, no lock.
#include "storage/queries/coord_search.h"
#include "storage/queries/route_queries.h"

namespace storage::profile {

/// Chunk i: its begin and gradient, its end at the next chunk's begin (its own begin for the last). std::out_of_range
/// outside the set.
inline elem profileElem(const CChunkSet<CProfilChunk>& set, int i) {
    const auto& v = set.records();
    const CProfilChunk& c = v.at(static_cast<std::size_t>(i));
    const std::size_t next = static_cast<std::size_t>(i) + 1;
    return {c.getX(), next < v.size() ? v[next].getX() : c.getX(), c.getU()};
}

/// The chunk holding x: 0 at or before the first begin, −1 beyond the last begin or in an empty set; the last begin
/// itself gives the chunk before the last.
inline int profileIndex(const CChunkSet<CProfilChunk>& set, double x) {
    const int k = findCoordIndex(set.records(), x);
    if (k == 0) return 0;
    if (k == -1) return -1;
    return k - 1;
}

/// The chunk holding x strictly after the first begin and before the last; the neutral record elsewhere.
inline elem profileChunkAt(const CChunkSet<CProfilChunk>& set, double x) {
    const int k = findCoordIndex(set.records(), x);
    return k - 1 < 0 ? elem{} : profileElem(set, k - 1);
}

/// The stretch of like gradient around x (rising, or level and falling); chunk 0 is never joined, and x in the first
/// chunk or beyond the profile has none.
inline ProfileCharacterDescr profileCharacter(const CChunkSet<CProfilChunk>& set, double x) {
    ProfileCharacterDescr d;
    const int n = static_cast<int>(set.size());
    const int i = profileIndex(set, x);
    if (!(i > 0 && i < n)) return d;
    const auto kindOf = [&set](int j) { return set[static_cast<std::size_t>(j)].getU() <= 0 ? 1 : 0; };
    const elem here = profileElem(set, i);
    d = {here.begin, here.end, kindOf(i)};
    for (int j = i - 1; j >= 1 && kindOf(j) == d.kind; --j) d.begin = set[static_cast<std::size_t>(j)].getX();
    for (int j = i + 1; j < n && kindOf(j) == d.kind; ++j) d.end = profileElem(set, j).end;
    return d;
}

}  // namespace storage::profile
