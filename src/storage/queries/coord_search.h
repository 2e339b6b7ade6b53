#pragma once
/// The searches that every query by coordinate shares: one bisection over a record vector ordered by coordinate,
/// the nearest-forward and nearest-backward searches of the point-object sets, and the three searches of a merged
/// sector set. Free templates over the record vectors; no state, no lock, no allocation: the caller holds whatever
/// guards the set.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/error.h"
#include "storage/records/sets.h"

namespace storage {

/// The index of the first record strictly ahead of x for k(i) ≤ x < k(i+1), with the rules at the ends kept by every
/// caller: 0 when x ≤ k0, n−1 when x equals the last key, −1 when x lies beyond the last key, the set is empty or x
/// is not a number.
template <class T>
int findCoordIndex(const std::vector<T>& records, double x) {
    const int n = static_cast<int>(records.size());
    if (n == 0 || std::isnan(x)) return -1;
    const auto key = [&records](int i) { return records[static_cast<std::size_t>(i)].beginCoord(); };
    if (x <= key(0)) return 0;
    if (x > key(n - 1)) return -1;
    if (x == key(n - 1)) return n - 1;
    // k0 < x < k(n−1): the first key above x exists and is not the first.
    const auto above =
        std::upper_bound(records.begin(), records.end(), x, [](double v, const T& r) { return v < r.beginCoord(); });
    return static_cast<int>(above - records.begin());
}

/// The record found ahead of x (the one at x itself when x equals the first or the last key); null only beyond the
/// last record.
template <class Set>
const typename Set::value_type* findNearestForward(const Set& set, double x) {
    const int i = findCoordIndex(set.records(), x);
    if (i < 0) return nullptr;
    return &set[static_cast<std::size_t>(i)];
}

/// The record found behind x: the last one beyond the set, null at or before the first.
template <class Set>
const typename Set::value_type* findNearestBackword(const Set& set, double x) {
    if (set.empty()) return nullptr;
    const int i = findCoordIndex(set.records(), x);
    if (i == -1) return std::isnan(x) ? nullptr : &set.back();
    if (i == 0) return nullptr;
    return &set[static_cast<std::size_t>(i - 1)];
}

namespace detail {
/// The first sector whose end is at or beyond x.
template <class T>
typename std::vector<T>::const_iterator firstEndingAtOrAfter(const std::vector<T>& sectors, double x) {
    return std::lower_bound(sectors.begin(), sectors.end(), x, [](const T& s, double v) { return s.endCoord() < v; });
}
/// Closed test of the searches: both ends belong to the sector.
template <class T>
bool holds(const T& s, double x) {
    return s.beginCoord() <= x && x <= s.endCoord();
}
}  // namespace detail

/// The sector that holds x, both ends inclusive. Throws "findSec:eNotMerged" on a set that is not merged.
template <class T>
const T* findSec(const CSectorSet<T>& set, double x) {
    if (!set.merged) throw kernel::Error("findSec:eNotMerged");
    const auto& v = set.records();
    const auto it = detail::firstEndingAtOrAfter(v, x);
    return it != v.end() && detail::holds(*it, x) ? &*it : nullptr;
}

/// The nearest sector lying wholly ahead of x. Throws "findSecnts:eNotMerged" on a set that is not merged.
template <class T>
const T* findSecnts(const CSectorSet<T>& set, double x) {
    if (!set.merged) throw kernel::Error("findSecnts:eNotMerged");
    const auto& v = set.records();
    for (auto it = detail::firstEndingAtOrAfter(v, x); it != v.end(); ++it)
        if (!detail::holds(*it, x)) return &*it;
    return nullptr;
}

/// The index of the first sector whose end is at or beyond x; 0 when there is none. Throws "findSeI:eNotMerged".
template <class T>
int findSeI(const CSectorSet<T>& set, double x) {
    if (!set.merged) throw kernel::Error("findSeI:eNotMerged");
    const auto& v = set.records();
    const auto it = detail::firstEndingAtOrAfter(v, x);
    return it == v.end() ? 0 : static_cast<int>(it - v.begin());
}

}  // namespace storage
