// Post-processing of a loaded route: the working profile with the curves' resistance, the stretches added before and
// after the route, and the speed-limit lists for the own train.
#include <algorithm>
#include <cmath>
#include <vector>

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

}  // namespace

void CWorkDevision::mergePlan2Profile() {
    const double t0 = os::dayTime();
    logs::get(logs::Stor) << logs::Debug << util::signedTimeToString(t0, 0, false, true, true)
                          << " mergePlan2Profile...";

    std::vector<Curve> curves;
    for (std::size_t i = 0; i + 1 < _chuPlans.size(); ++i) {
        const double x = _chuPlans[i].beginCoord();
        curves.push_back({x, _chuPlans[i + 1].beginCoord() - x, truncToInt32(_chuPlans[i].getRadius())});
    }
    std::stable_sort(curves.begin(), curves.end(), [](const Curve& a, const Curve& b) { return a.x < b.x; });
    // For a plan in order each curve ends where the next begins, so the first curve reaching past a point is found by
    // bisection; otherwise by a walk from the start.
    const bool endsAscending = std::is_sorted(
        curves.begin(), curves.end(), [](const Curve& a, const Curve& b) { return a.x + a.length < b.x + b.length; });

    std::vector<CProfilChunk> merged;
    merged.reserve(_chuProfiles.size() + curves.size());
    for (std::size_t i = 0; i < _chuProfiles.size(); ++i) {
        const double x0 = _chuProfiles[i].getX();
        const double x1 = i + 1 < _chuProfiles.size() ? _chuProfiles[i + 1].getX() : _length;
        const std::int32_t g = _chuProfiles[i].getU();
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
        std::vector<Piece> pieces;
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
    _chuProfiles.records() = std::move(merged);

    const auto ms = truncToInt32((os::dayTime() - t0) * 1000.0);
    logs::get(logs::Stor) << " end! " << ms << " ms" << std::endl;
}

void CWorkDevision::extendProfile(double before, double after) {
    if (_contParts.empty()) throw kernel::Error("CWorkDevision::extendProfile {ItCPDb == ItCPDl}");

    SContPartDescr& first = _contParts.front();
    const bool firstIncreasing = first.isPiketsIncreasing();
    const bool lastIncreasing = _contParts.back().isPiketsIncreasing();
    CKmPiket bk = first.beginKmPiket();
    CKmPiket ek = _contParts.back().endKmPiket();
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
    _contParts.back().setEndKmPiket(ek);

    for (std::size_t i = 1; i < _contParts.size(); ++i) {
        _contParts[i].setxbegin(_contParts[i].xbegin() + before);
        _contParts[i].setxend(_contParts[i].xend() + before);
    }
    first.setxend(first.xend() + before);
    _contParts.back().setxend(_contParts.back().xend() + after);

    // The kilometrage could not reach back far enough: a placeholder part covers the rest of the stretch.
    if (std::fabs(moved - before) > 0.1) {
        first.setxbegin(first.xbegin() + before - moved);
        SContPartDescr placeholder(0, 0.0, 10000, 1, before - moved, 10000, 10);
        CKmPiket invalidBegin(10000, 1, true);
        CKmPiket invalidEnd(10000, 10, true);
        placeholder.setBeginKmPiket(invalidBegin);
        placeholder.setEndKmPiket(invalidEnd);
        ContParts parts;
        parts.reserve(_contParts.size() + 1);
        parts.push_back(std::move(placeholder));
        for (SContPartDescr& part : _contParts) parts.push_back(std::move(part));
        _contParts = std::move(parts);
    }

    _length += before + after;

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
    extendChunks(_chuProfiles, flatAt);
    extendChunks(_chuProfiles0, flatAt);
    extendChunks(_chuPlans, [](double x) { return CPlanChunk(x, 0.0); });

    _visitFormSets(
        [before](auto& set) {
            using Record = typename std::decay_t<decltype(set)>::value_type;
            if constexpr (!std::is_base_of_v<CProfilChunk, Record> && !std::is_base_of_v<CPlanChunk, Record>) {
                for (auto& record : set) record.shift(before);
            }
        },
        *this);
    for (SContPartDescr& part : _contParts) part.shiftUnstandart(before);
}

void CWorkDevision::makePermanentVLims(int trainCategory) {
    _secPermanentVelLims.clear();
    for (const CVelLim& limit : _secAllPermanentVelLims)
        if (limit.getType() <= trainCategory) _secPermanentVelLims.add(limit);
    _secPermanentVelLims.merged = false;
    _secRegistratorVelLims.records() = _secPermanentVelLims.records();
    _secRegistratorVelLims.merged = false;
    std::vector<CVelLim>& limits = _secRegistratorVelLims.records();

    // A category limit that ends within a picket of a general limit's end takes that end.
    if (trainCategory != 0) {
        for (CVelLim& a : limits) {
            if (a.getType() == 0) continue;
            const CKmPiket kb = FindKmPiketByCoord(a.getBegin());
            const CKmPiket ke = FindKmPiketByCoord(a.getEnd());
            for (const CVelLim& b : limits) {
                if (b.getType() != 0) continue;
                int n = 0;
                if (std::fabs(b.getBegin() - a.getBegin()) < kAlignDistance && b.getBegin() != a.getBegin() &&
                    samePicket(FindKmPiketByCoord(b.getBegin()), kb)) {
                    a.setBeginCoord(b.getBegin());
                    n = 1;
                }
                if (std::fabs(b.getEnd() - a.getEnd()) < kAlignDistance && b.getEnd() != a.getEnd() &&
                    samePicket(FindKmPiketByCoord(b.getEnd()), ke)) {
                    a.setEndCoord(b.getEnd());
                    ++n;
                }
                if (n > 0) break;
            }
        }
    }
    sortLimits(_secRegistratorVelLims);

    // A category limit that a lower category's limit begins inside is split there; the part after takes the lower
    // of the two speeds.
    for (int pass = 0; pass < kMaxSplitPasses; ++pass) {
        const std::size_t n = limits.size();
        std::size_t settled = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const CVelLim a = limits[i];
            if (a.getType() == 0) {
                ++settled;
                continue;
            }
            const auto covers = [&a](const CVelLim& b) {
                return b.getType() < a.getType() && b.getBegin() <= a.getBegin() && a.getEnd() <= b.getEnd();
            };
            if (std::any_of(limits.begin(), limits.end(), covers)) {
                ++settled;
                continue;
            }
            const auto splitter = std::find_if(limits.begin(), limits.end(), [&a](const CVelLim& b) {
                return b.getType() < a.getType() && a.getBegin() < b.getBegin() && b.getBegin() < a.getEnd();
            });
            if (splitter == limits.end()) continue;
            const double at = splitter->getBegin();
            CVelLim rest(at, a.getEnd(), std::min(a.getVel(), splitter->getVel()), a.getType());
            limits[i].setEndCoord(at);
            const auto joining = std::find_if(limits.begin(), limits.end(), [&a, at](const CVelLim& k) {
                return k.getType() < a.getType() && k.getEnd() == at;
            });
            if (joining != limits.end() && joining->getVel() < limits[i].getVel()) limits[i].setVel(joining->getVel());
            limits.push_back(rest);
        }
        if (settled == n) break;
    }
    sortLimits(_secRegistratorVelLims);

    logs::get(logs::Intgr) << logs::Debug << "makePermanentVLims: removing overlapping vlims" << std::endl;
    for (std::size_t i = 0; i < limits.size();) {
        bool removed = false;
        for (std::size_t j = 0; j < limits.size(); ++j) {
            if (j != i && makesRedundant(limits[i], limits[j])) {
                limits.erase(limits.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                break;
            }
        }
        if (!removed) ++i;
    }
    logs::get(logs::Intgr) << logs::Debug << "makePermanentVLims ok" << std::endl;
}

bool CWorkDevision::mergeVLims(std::vector<vlims::DinamicVelLimElem>& dynamic, double extension, int trainCategory,
                               double maxVelocity) {
    sortLimits(_secPermanentVelLims);
    _secMainVelLimits.records() = _secPermanentVelLims.records();
    _secMainVelLimits.merged = false;
    const bool categoryChanged = trainCategory != _vlimCategory;
    if (categoryChanged) _vlimCategory = trainCategory;

    if (!_secMainVelLimits.empty()) {
        _secMainVelLimits.front().setBeginCoord(0.0);
        _secMainVelLimits.back().setEndCoord(_length);
    }
    _secMainVelLimits.build(_length, maxVelocity);

    _secVelLimits = _secMainVelLimits;
    // The train must have left a limit with its whole length before the limit ends.
    for (CVelLim& limit : _secVelLimits) limit.extend(extension, _length);

    std::sort(dynamic.begin(), dynamic.end(), [](const vlims::DinamicVelLimElem& a, const vlims::DinamicVelLimElem& b) {
        return a.beginKm != b.beginKm ? a.beginKm < b.beginKm : a.beginPk < b.beginPk;
    });
    for (const vlims::DinamicVelLimElem& d : dynamic) {
        const double a = std::min(d.begin, _length);
        const double b = std::min(d.end + extension, _length);
        _secVelLimits.add(CVelLim(std::min(a, b), std::max(a, b), d.v, 0));
        _secVelLimits.merged = false;
    }
    _secVelLimits.build(_length, maxVelocity);
    return categoryChanged;
}

}  // namespace storage
