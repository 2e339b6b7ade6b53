// Post-processing of a loaded route: the working profile with the curves' resistance, the stretches added before and
// after the route, and the speed-limit lists for the own train.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "facades/integrator.h"
#include "facades/storage.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "storage/forms/bit_codec.h"
#include "storage/route/work_devision.h"

namespace storage {

namespace {

/// Extra gradient of a curve, in hundredths of a per mille: 700 / R per mille.
constexpr double kCurveResistance = 70000.0;  // hundredths of a per mille × m
/// Curve pieces shorter than this change no gradient: the chunk before goes on over them.
constexpr double kMinCurvePiece = 100.0;  // m
/// Speed-limit alignment: a category limit takes a general limit's end that lies within this and in the same picket.
constexpr double kAlignDistance = 100.0;  // m
constexpr int kMaxSplitPasses = 11;

struct Curve {
    double x;
    double length;
    std::int32_t radius;
};

struct Piece {
    double begin;
    double length;
    std::int32_t radius;
};

bool samePicket(const CKmPiket& a, const CKmPiket& b) {
    return a.getKm() == b.getKm() && a.getPk() == b.getPk();
}

/// The removal rules of overlapping limits, on whole metres and whole m/s: true when b makes a redundant.
bool makesRedundant(const CVelLim& a, const CVelLim& b) {
    const std::int32_t ab = truncToInt32(a.getBegin()), bb = truncToInt32(b.getBegin());
    const std::int32_t ae = truncToInt32(a.getEnd()), be = truncToInt32(b.getEnd());
    const std::int32_t av = truncToInt32(a.getVel()), bv = truncToInt32(b.getVel());
    if (ab == bb && be >= ae && bv < av) return true;
    if (ab == bb && ae == be && bv == av && b.getType() > a.getType()) return true;
    if (ab == bb && be > ae && bv == av && b.getType() < a.getType()) return true;
    return ae == be && bb < ab && bv <= av;
}

void sortLimits(CVelLimArray& limits) {
    std::sort(limits.begin(), limits.end());
}

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

/// Positions in `index` (pairs of a value and a position, sorted) whose value lies within `reach` of x.
template <class Visit>
void visitNear(const std::vector<std::pair<double, std::size_t>>& index, double x, double reach, Visit visit) {
    for (auto it = std::lower_bound(index.begin(), index.end(), std::pair(x - reach, std::size_t{0}));
         it != index.end() && it->first <= x + reach; ++it)
        visit(it->second);
}

/// The alignment of category limits to general ones: for each category limit in order, the first general limit in
/// order whose begin or whose end lies within 100 m of the category limit's and in the same picket gives it that
/// begin, that end or both. The general limits stay as they are, so they are looked up by begin and by end instead
/// of being scanned for every category limit.
void alignToGeneralLimits(std::vector<CVelLim>& limits, const CWorkDevision& route) {
    std::vector<std::pair<double, std::size_t>> byBegin, byEnd;
    for (std::size_t j = 0; j < limits.size(); ++j) {
        if (limits[j].getType() != 0) continue;
        byBegin.emplace_back(limits[j].getBegin(), j);
        byEnd.emplace_back(limits[j].getEnd(), j);
    }
    std::sort(byBegin.begin(), byBegin.end());
    std::sort(byEnd.begin(), byEnd.end());
    // The window is twice the distance wide, so that rounding cannot leave out a limit the exact test accepts.
    constexpr double kWindow = 2 * kAlignDistance;

    for (CVelLim& a : limits) {
        if (a.getType() == 0) continue;
        const CKmPiket kb = route.FindKmPiketByCoord(a.getBegin());
        const CKmPiket ke = route.FindKmPiketByCoord(a.getEnd());
        const auto beginsNear = [&](const CVelLim& b) {
            return std::fabs(b.getBegin() - a.getBegin()) < kAlignDistance && b.getBegin() != a.getBegin() &&
                   samePicket(route.FindKmPiketByCoord(b.getBegin()), kb);
        };
        const auto endsNear = [&](const CVelLim& b) {
            return std::fabs(b.getEnd() - a.getEnd()) < kAlignDistance && b.getEnd() != a.getEnd() &&
                   samePicket(route.FindKmPiketByCoord(b.getEnd()), ke);
        };
        std::size_t first = kNone;
        visitNear(byBegin, a.getBegin(), kWindow, [&](std::size_t j) {
            if (j < first && beginsNear(limits[j])) first = j;
        });
        visitNear(byEnd, a.getEnd(), kWindow, [&](std::size_t j) {
            if (j < first && endsNear(limits[j])) first = j;
        });
        if (first == kNone) continue;
        const CVelLim b = limits[first];
        const bool alignBegin = beginsNear(b);
        const bool alignEnd = endsNear(b);
        if (alignBegin) a.setBeginCoord(b.getBegin());
        if (alignEnd) a.setEndCoord(b.getEnd());
    }
}

/// Bottom-up segment tree over the begin slots of one category: the greatest end and the first position of the
/// limits beginning in a range of slots.
class SlotTree {
public:
    explicit SlotTree(std::size_t slots)
        : _n(slots), _maxEnd(2 * slots, -std::numeric_limits<double>::infinity()), _firstPos(2 * slots, kNone) {}

    void set(std::size_t slot, double maxEnd, std::size_t firstPos) {
        std::size_t i = slot + _n;
        _maxEnd[i] = maxEnd;
        _firstPos[i] = firstPos;
        for (i /= 2; i >= 1; i /= 2) {
            _maxEnd[i] = std::max(_maxEnd[2 * i], _maxEnd[2 * i + 1]);
            _firstPos[i] = std::min(_firstPos[2 * i], _firstPos[2 * i + 1]);
        }
    }
    /// Over the slots [lo, hi): the greatest end and the first position, kNone when no limit begins there.
    std::pair<double, std::size_t> query(std::size_t lo, std::size_t hi) const {
        double maxEnd = -std::numeric_limits<double>::infinity();
        std::size_t firstPos = kNone;
        for (lo += _n, hi += _n; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1) {
                maxEnd = std::max(maxEnd, _maxEnd[lo]);
                firstPos = std::min(firstPos, _firstPos[lo++]);
            }
            if (hi & 1) {
                maxEnd = std::max(maxEnd, _maxEnd[--hi]);
                firstPos = std::min(firstPos, _firstPos[hi]);
            }
        }
        return {maxEnd, firstPos};
    }

private:
    std::size_t _n;
    std::vector<double> _maxEnd;
    std::vector<std::size_t> _firstPos;
};

/// What the splitting of category limits asks about the limits of the categories below a limit's: whether one
/// covers it, the first in order that begins inside it, the first in order that ends at a point. It follows the
/// splitting's changes: an end moved back and a limit appended. Begins never change there, and an appended limit
/// begins where another limit does, so the distinct begins at the start are the slots of every later begin.
class LowerCategoryIndex {
public:
    explicit LowerCategoryIndex(const std::vector<CVelLim>& limits) : _limits(limits) {
        std::vector<Type_VelLimWagon> types;
        for (const CVelLim& limit : limits) {
            _begins.push_back(limit.getBegin());
            types.push_back(limit.getType());
        }
        std::sort(_begins.begin(), _begins.end());
        _begins.erase(std::unique(_begins.begin(), _begins.end()), _begins.end());
        std::sort(types.begin(), types.end());
        types.erase(std::unique(types.begin(), types.end()), types.end());
        for (Type_VelLimWagon type : types) _categories.emplace_back(type, _begins.size());
        for (std::size_t i = 0; i < limits.size(); ++i) added(i);
    }

    /// Some limit of a lower category begins at or before a's begin and ends at or after a's end.
    bool covers(const CVelLim& a) const {
        const auto upTo =
            static_cast<std::size_t>(std::upper_bound(_begins.begin(), _begins.end(), a.getBegin()) - _begins.begin());
        for (const Category& c : lowerThan(a.getType())) {
            const auto [maxEnd, firstPos] = c.tree.query(0, upTo);
            if (firstPos != kNone && a.getEnd() <= maxEnd) return true;
        }
        return false;
    }
    /// The first position of a limit of a lower category that begins strictly between a's begin and end, or kNone.
    std::size_t firstBeginningInside(const CVelLim& a) const {
        const auto lo =
            static_cast<std::size_t>(std::upper_bound(_begins.begin(), _begins.end(), a.getBegin()) - _begins.begin());
        const auto hi =
            static_cast<std::size_t>(std::lower_bound(_begins.begin(), _begins.end(), a.getEnd()) - _begins.begin());
        std::size_t first = kNone;
        if (lo >= hi) return first;
        for (const Category& c : lowerThan(a.getType())) first = std::min(first, c.tree.query(lo, hi).second);
        return first;
    }
    /// The first position of a limit of a category below `type` that ends at x, or kNone.
    std::size_t firstEndingAt(Type_VelLimWagon type, double x) const {
        std::size_t first = kNone;
        for (const Category& c : lowerThan(type)) {
            const auto it = c.byEnd.lower_bound({x, 0});
            if (it != c.byEnd.end() && it->first == x) first = std::min(first, it->second);
        }
        return first;
    }

    /// The limit at i was appended (or was there at the start).
    void added(std::size_t i) {
        Category& c = category(_limits[i].getType());
        const std::size_t slot = slotOf(_limits[i].getBegin());
        c.atBegin[slot].push_back(i);
        c.byEnd.emplace(_limits[i].getEnd(), i);
        refresh(c, slot);
    }
    /// The end of the limit at i moved from oldEnd.
    void endMoved(std::size_t i, double oldEnd) {
        Category& c = category(_limits[i].getType());
        c.byEnd.erase({oldEnd, i});
        c.byEnd.emplace(_limits[i].getEnd(), i);
        refresh(c, slotOf(_limits[i].getBegin()));
    }

private:
    struct Category {
        Category(Type_VelLimWagon t, std::size_t slots) : type(t), atBegin(slots), tree(slots) {}
        Type_VelLimWagon type;
        std::vector<std::vector<std::size_t>> atBegin;  // positions by begin slot, ascending
        SlotTree tree;
        std::set<std::pair<double, std::size_t>> byEnd;  // (end, position)
    };

    std::span<const Category> lowerThan(Type_VelLimWagon type) const {
        const auto end = std::partition_point(_categories.begin(), _categories.end(),
                                              [type](const Category& c) { return c.type < type; });
        return {_categories.begin(), end};
    }
    Category& category(Type_VelLimWagon type) {
        return *std::partition_point(_categories.begin(), _categories.end(),
                                     [type](const Category& c) { return c.type < type; });
    }
    std::size_t slotOf(double begin) const {
        return static_cast<std::size_t>(std::lower_bound(_begins.begin(), _begins.end(), begin) - _begins.begin());
    }
    void refresh(Category& c, std::size_t slot) {
        const std::vector<std::size_t>& at = c.atBegin[slot];
        double maxEnd = -std::numeric_limits<double>::infinity();
        for (std::size_t i : at) maxEnd = std::max(maxEnd, _limits[i].getEnd());
        c.tree.set(slot, maxEnd, at.empty() ? kNone : at.front());
    }

    const std::vector<CVelLim>& _limits;
    std::vector<double> _begins;        // the distinct begins, ascending
    std::vector<Category> _categories;  // ascending by category
};

/// Removal of overlapping limits, in order: a limit goes when another limit still there makes it redundant. Every
/// rule asks for the same whole-metre begin or the same whole-metre end, so a limit is compared only with those.
void removeRedundant(std::vector<CVelLim>& limits) {
    const std::size_t n = limits.size();
    // Positions grouped by a whole-metre key; group[k] is the range of position k's group in `sorted`.
    struct Groups {
        std::vector<std::pair<std::int32_t, std::size_t>> sorted;
        std::vector<std::pair<std::size_t, std::size_t>> group;
    };
    const auto groupBy = [&limits, n](auto key) {
        Groups g;
        for (std::size_t k = 0; k < n; ++k) g.sorted.emplace_back(key(limits[k]), k);
        std::sort(g.sorted.begin(), g.sorted.end());
        g.group.resize(n);
        for (std::size_t lo = 0; lo < n;) {
            std::size_t hi = lo + 1;
            while (hi < n && g.sorted[hi].first == g.sorted[lo].first) ++hi;
            for (std::size_t m = lo; m < hi; ++m) g.group[g.sorted[m].second] = {lo, hi};
            lo = hi;
        }
        return g;
    };
    const Groups byBegin = groupBy([](const CVelLim& l) { return truncToInt32(l.getBegin()); });
    const Groups byEnd = groupBy([](const CVelLim& l) { return truncToInt32(l.getEnd()); });

    std::vector<bool> removed(n, false);
    const auto redundantWithin = [&](const Groups& g, std::size_t k) {
        for (std::size_t m = g.group[k].first; m < g.group[k].second; ++m) {
            const std::size_t j = g.sorted[m].second;
            if (j != k && !removed[j] && makesRedundant(limits[k], limits[j])) return true;
        }
        return false;
    };
    for (std::size_t k = 0; k < n; ++k) removed[k] = redundantWithin(byBegin, k) || redundantWithin(byEnd, k);

    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (!removed[k]) limits[kept++] = limits[k];
    limits.resize(kept);
}

}  // namespace

void CWorkDevision::mergePlan2Profile() {
    const double t0 = os::dayTime();
    logs::get(logs::Stor) << logs::Debug << util::signedTimeToString(t0, 0, false, true, true)
                          << " mergePlan2Profile...";

    std::vector<Curve> curves;
    for (std::size_t i = 0; i + 1 < _data->chuPlans.size(); ++i) {
        const double x = _data->chuPlans[i].beginCoord();
        curves.push_back({x, _data->chuPlans[i + 1].beginCoord() - x, truncToInt32(_data->chuPlans[i].getRadius())});
    }
    std::stable_sort(curves.begin(), curves.end(), [](const Curve& a, const Curve& b) { return a.x < b.x; });
    // For a plan in order each curve ends where the next begins, so the first curve reaching past a point is found by
    // bisection; otherwise by a walk from the start.
    const bool endsAscending = std::is_sorted(
        curves.begin(), curves.end(), [](const Curve& a, const Curve& b) { return a.x + a.length < b.x + b.length; });

    std::vector<CProfilChunk> merged;
    merged.reserve(_data->chuProfiles.size() + curves.size());
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < _data->chuProfiles.size(); ++i) {
        const double x0 = _data->chuProfiles[i].getX();
        const double x1 = i + 1 < _data->chuProfiles.size() ? _data->chuProfiles[i + 1].getX() : _data->length;
        const std::int32_t g = _data->chuProfiles[i].getU();
        auto r = endsAscending
                     ? std::partition_point(curves.begin(), curves.end(),
                                            [x0](const Curve& c) { return c.x + c.length <= x0; })
                     : std::find_if(curves.begin(), curves.end(), [x0](const Curve& c) { return c.x + c.length > x0; });
        while (r != curves.end() && !(r->x + r->length > x0 && r->x < x1)) {
            if (endsAscending) {
                r = curves.end();
                break;
            }
            r = std::find_if(r + 1, curves.end(), [x0](const Curve& c) { return c.x + c.length > x0; });
        }
        pieces.clear();
        for (auto c = r; c != curves.end() && c->x <= x1; ++c) {
            double b = c->x;
            double len = c->length;
            if (b < x0) {
                len -= x0 - b;
                b = x0;
            }
            if (b + len > x1) len = x1 - b;
            if (len > 0) pieces.push_back({b, len, c->radius});
        }
        if (pieces.empty()) {
            merged.emplace_back(x0, g);
            continue;
        }
        for (const Piece& p : pieces) {
            if (p.length < kMinCurvePiece) continue;
            const double w = p.radius > 0 ? kCurveResistance / p.radius : 0.0;
            merged.emplace_back(p.begin, truncToInt32(g + w));
        }
    }
    _data->chuProfiles.records() = std::move(merged);

    const auto ms = truncToInt32((os::dayTime() - t0) * 1000.0);
    logs::get(logs::Stor) << " end! " << ms << " ms" << std::endl;
}

void CWorkDevision::extendProfile(double before, double after) {
    if (_data->contParts.empty()) throw kernel::Error("CWorkDevision::extendProfile {ItCPDb == ItCPDl}");

    SContPartDescr& first = _data->contParts.front();
    const bool firstIncreasing = first.isPiketsIncreasing();
    const bool lastIncreasing = _data->contParts.back().isPiketsIncreasing();
    CKmPiket bk = first.beginKmPiket();
    CKmPiket ek = _data->contParts.back().endKmPiket();
    double moved = before;
    if (firstIncreasing) {
        moved = bk.SubDist(before);  // stops at kilometre 0, picket 1
    } else {
        bk.AddDist(before);
    }
    if (lastIncreasing) {
        ek.AddDist(after);
    } else {
        ek.SubDist(after);
    }
    first.setBeginKmPiket(bk);
    _data->contParts.back().setEndKmPiket(ek);

    for (std::size_t i = 1; i < _data->contParts.size(); ++i) {
        _data->contParts[i].setxbegin(_data->contParts[i].xbegin() + before);
        _data->contParts[i].setxend(_data->contParts[i].xend() + before);
    }
    first.setxend(first.xend() + before);
    _data->contParts.back().setxend(_data->contParts.back().xend() + after);

    // The kilometrage could not reach back far enough: a placeholder part covers the rest of the stretch.
    if (std::fabs(moved - before) > 0.1) {
        first.setxbegin(first.xbegin() + before - moved);
        SContPartDescr placeholder(0, 0.0, 10000, 1, before - moved, 10000, 10);
        CKmPiket invalidBegin(10000, 1, true);
        CKmPiket invalidEnd(10000, 10, true);
        placeholder.setBeginKmPiket(invalidBegin);
        placeholder.setEndKmPiket(invalidEnd);
        ContParts parts;
        parts.reserve(_data->contParts.size() + 1);
        parts.push_back(std::move(placeholder));
        for (SContPartDescr& part : _data->contParts) parts.push_back(std::move(part));
        _data->contParts = std::move(parts);
    }

    _data->length += before + after;

    const auto extendChunks = [before, after](auto& set, auto zeroAt) {
        using Chunk = typename std::decay_t<decltype(set)>::value_type;
        std::vector<Chunk> extended;
        extended.reserve(set.size() + 2);
        extended.push_back(zeroAt(0.0));
        for (Chunk chunk : set) {
            chunk.shift(before);
            extended.push_back(chunk);
        }
        if (!set.empty()) extended.push_back(zeroAt(extended.back().beginCoord() + after));
        set.records() = std::move(extended);
    };
    const auto flatAt = [](double x) { return CProfilChunk(x, 0); };
    extendChunks(_data->chuProfiles, flatAt);
    extendChunks(_data->chuProfiles_0, flatAt);
    extendChunks(_data->chuPlans, [](double x) { return CPlanChunk(x, 0.0); });

    _visitFormSets(
        [before](auto& set) {
            using Record = typename std::decay_t<decltype(set)>::value_type;
            if constexpr (!std::is_base_of_v<CProfilChunk, Record> && !std::is_base_of_v<CPlanChunk, Record>) {
                for (auto& record : set) record.shift(before);
            }
        },
        *this);
    for (SContPartDescr& part : _data->contParts) part.shiftUnstandart(before);
    _recheckContPartOrder();
}

void CWorkDevision::makePermanentVLims() {
    makePermanentVLims(integrator::trainVlimCategory(integrator::TrainKind::Single));
}

void CWorkDevision::makePermanentVLims(int trainCategory) {
    _data->secPermanentVelLims.clear();
    for (const CVelLim& limit : _data->secAllPermanentVelLims)
        if (limit.getType() <= trainCategory) _data->secPermanentVelLims.add(limit);
    _data->secPermanentVelLims.merged = false;
    _data->secRegistratorVelLims.records() = _data->secPermanentVelLims.records();
    _data->secRegistratorVelLims.merged = false;
    std::vector<CVelLim>& limits = _data->secRegistratorVelLims.records();

    // A category limit that ends within a picket of a general limit's end takes that end.
    if (trainCategory != 0) alignToGeneralLimits(limits, *this);
    sortLimits(_data->secRegistratorVelLims);

    // A category limit that a lower category's limit begins inside is split there; the part after takes the lower
    // of the two speeds.
    LowerCategoryIndex lower(limits);
    for (int pass = 0; pass < kMaxSplitPasses; ++pass) {
        const std::size_t n = limits.size();
        std::size_t settled = 0;
        bool split = false;
        for (std::size_t i = 0; i < n; ++i) {
            const CVelLim a = limits[i];
            if (a.getType() == 0 || lower.covers(a)) {
                ++settled;
                continue;
            }
            const std::size_t splitter = lower.firstBeginningInside(a);
            if (splitter == kNone) continue;
            const double at = limits[splitter].getBegin();
            const CVelLim rest(at, a.getEnd(), std::min(a.getVel(), limits[splitter].getVel()), a.getType());
            limits[i].setEndCoord(at);
            lower.endMoved(i, a.getEnd());
            const std::size_t joining = lower.firstEndingAt(a.getType(), at);
            if (joining != kNone && limits[joining].getVel() < limits[i].getVel())
                limits[i].setVel(limits[joining].getVel());
            limits.push_back(rest);
            lower.added(limits.size() - 1);
            split = true;
        }
        // A pass that split nothing leaves the limits as the next pass would find them.
        if (settled == n || !split) break;
    }
    sortLimits(_data->secRegistratorVelLims);

    logs::get(logs::Intgr) << logs::Debug << "makePermanentVLims: removing overlapping vlims" << std::endl;
    removeRedundant(limits);
    logs::get(logs::Intgr) << logs::Debug << "makePermanentVLims ok" << std::endl;
}

void CWorkDevision::mergeVLims(std::vector<vlims::DinamicVelLimElem>& dynamic, double extension) {
    const int category = integrator::trainVlimCategory(integrator::TrainKind::Single);
    if (mergeVLims(dynamic, extension, category, getMaxVelocity())) get_all_objs(nullptr);
}

bool CWorkDevision::mergeVLims(std::vector<vlims::DinamicVelLimElem>& dynamic, double extension, int trainCategory,
                               double maxVelocity) {
    sortLimits(_data->secPermanentVelLims);
    _data->secMainVelLimits.records() = _data->secPermanentVelLims.records();
    _data->secMainVelLimits.merged = false;
    const bool categoryChanged = trainCategory != _vlimCategory;
    if (categoryChanged) _vlimCategory = trainCategory;

    if (!_data->secMainVelLimits.empty()) {
        _data->secMainVelLimits.front().setBeginCoord(0.0);
        _data->secMainVelLimits.back().setEndCoord(_data->length);
    }
    _data->secMainVelLimits.build(_data->length, maxVelocity);

    _data->secVelLimits = _data->secMainVelLimits;
    // The train must have left a limit with its whole length before the limit ends.
    for (CVelLim& limit : _data->secVelLimits) limit.extend(extension, _data->length);

    std::sort(dynamic.begin(), dynamic.end(), [](const vlims::DinamicVelLimElem& a, const vlims::DinamicVelLimElem& b) {
        return a.beginKm != b.beginKm ? a.beginKm < b.beginKm : a.beginPk < b.beginPk;
    });
    for (const vlims::DinamicVelLimElem& d : dynamic) {
        const double a = std::min(d.begin, _data->length);
        const double b = std::min(d.end + extension, _data->length);
        _data->secVelLimits.add(CVelLim(std::min(a, b), std::max(a, b), d.v, 0));
        _data->secVelLimits.merged = false;
    }
    _data->secVelLimits.build(_data->length, maxVelocity);
    return categoryChanged;
}

}  // namespace storage
