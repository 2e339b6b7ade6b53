/*
 * Turns the profile elements around a window into a byte figure of at most 20 records. A step
 * first drops elements far behind the window, then appends new ones ahead, then writes the
 * segments of the last path that overlap the window. All of it rests on one layout: _raw[0] is
 * profile element _baseIndex, and _paths, once seeded, holds one path more than _raw, the first of
 * them empty, so that _paths[j] covers the first j raw spans. Whatever changes one of the three
 * must change the others with it.
 */
#include "ui/cabdisplay/average_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/util/to_int.h"
#include "storage/queries/route_queries.h"
#include "ui/cabdisplay/fig_bytes.h"

namespace ui {
namespace {

class RouteProfile final : public IProfileSource {
public:
    int size() override { return storage::profile::size(); }
    int findIndex(double x) override { return storage::profile::findIndex(x); }
    ProfileSpan byIndex(int i) override {
        const storage::profile::elem e = storage::profile::byIndex(i);
        return {e.begin, e.end, e.U};
    }
};

// Per mille of a gradient in hundredths.
constexpr double kPerMille = 0.01;

// The score per metre of a segment of this length. The deductions add up as it gets shorter: 1000
// m gives 100.005 - 0.6 - 1.1 = 98.305. From 4000 m on just the slow rise of 0.005 per km is left.
double lengthBonus(double length) {
    double base = 100.0 + 0.005 * length / 1000.0;
    if (length < 4000.0) base -= 0.2 * (4000.0 - length) / 1000.0;
    if (length < 1500.0) base -= 2.2 * (1500.0 - length) / 1000.0;
    if (length < 350.0) base -= 6.0 * (350.0 - length) / 100.0;
    return base;
}

// The weight of one span's deviation from the merged gradient g, per metre of the run.
double deviationWeight(int g, int ge) {
    const int ag = std::abs(g);
    const int age = std::abs(ge);
    double d = std::abs(g - ge) * kPerMille;
    // A span steeper than the mean is punished harder and from a smaller deviation than a flatter
    // one.
    if (d > 2.5 && age > ag)
        d *= 2.5;
    else if (d > 5.0)
        d *= 1.5;
    // The same deviation weighs least between two steep gradients (factor 0.2) and most where both
    // are below 1 per mille (factor 3).
    double w;
    if (age >= 850 && ag >= 1250)
        w = -0.2 * d;
    else if (age >= 50 && ag >= 650)
        w = -0.5 * d;
    else if (age < 100 && ag < 100)
        w = -3.0 * d;
    else
        w = -1.0 * d;
    // The extras work against merging flat track with slopes and rises with falls. With g = 5 and
    // ge = -200 the weight is -2.05 - 6 - 16 = -24.05.
    if (ge == 0 && ag > 30) w -= 1.5;
    if (age > 30 && ag < 10) w -= 0.03 * age;
    if ((ge < 0 && g > 0) || (ge > 0 && g < 0)) w -= 0.08 * age;
    return w;
}

}  // namespace

IProfileSource& routeProfile() {
    static RouteProfile profile;
    return profile;
}

// Needs at least one span, and the spans in coordinate order, since the ends are taken from the
// outer two.
ProfileSpan summarizeSpan(const ProfileSpan* spans, std::size_t count) {
    const ProfileSpan& first = spans[0];
    const ProfileSpan& last = spans[count - 1];
    const double length = last.end - first.start;
    ProfileSpan run{first.start, last.end, first.gradient};
    if (length == 0.0) return run;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += spans[i].gradient * (spans[i].end - spans[i].start);
    // 100 m at 30 and 200 m at 31 have a mean of 30.67, which becomes 31.
    run.gradient = util::toInt<int>(sum / length + 0.5);
    return run;
}

// Equal gradients carry no penalty, so merging them wins through the length bonus: one run of 2000
// m scores 199220, two of 1000 m together 196610.
double spanScore(const ProfileSpan* spans, std::size_t count) {
    const ProfileSpan run = summarizeSpan(spans, count);
    const double length = run.end - run.start;
    if (length == 0.0) return 0.0;
    double penalty = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        penalty += (spans[i].end - spans[i].start) * deviationWeight(run.gradient, spans[i].gradient) / length;
    return length * (lengthBonus(length) + penalty);
}

void AverageProfile::clear() {
    _paths.clear();
    _raw.clear();
}

void AverageProfile::_trim(double keep, double trigger) {
    if (_raw.empty()) return;
    // The window has moved back to before the kept spans; clearing makes update rebuild from an
    // earlier element.
    if (_raw.front().start > trigger) {
        clear();
        return;
    }
    const auto firstKept = std::find_if(_raw.begin(), _raw.end(), [&](const ProfileSpan& s) { return s.end >= keep; });
    const auto k = static_cast<std::size_t>(firstKept - _raw.begin());
    if (k == 0) return;
    if (k == _raw.size()) {
        clear();
        return;
    }
    const double removed = _raw[k - 1].end - _raw.front().start;
    _raw.erase(_raw.begin(), firstKept);
    _baseIndex += static_cast<int>(k);
    // The empty path at index 0 stays as the base for segments that begin at the first raw span.
    _paths.erase(_paths.begin() + 1, _paths.begin() + 1 + static_cast<std::ptrdiff_t>(std::min(k, _paths.size() - 1)));
    const double newStart = _raw.front().start;
    for (std::size_t p = 1; p < _paths.size(); ++p) {
        std::deque<AvgSegment>& segments = _paths[p].segments;
        // The k dropped spans are taken off the front of each path: whole segments go, and the one
        // that straddles the cut loses part of its count.
        int left = static_cast<int>(k);
        while (left > 0 && !segments.empty()) {
            AvgSegment& first = segments.front();
            if (left < first.count) {
                first.count -= left;
                left = 0;
                const double rest = first.end - newStart;
                first.score = rest * first.score / (rest + removed);
            } else {
                left -= first.count;
                segments.pop_front();
            }
        }
    }
}

void AverageProfile::_extend(double lookAhead) {
    // The start point lay outside the profile, so the figure stays empty until a later update
    // finds an index.
    if (_baseIndex == -1) return;
    int idx = _baseIndex + static_cast<int>(_raw.size());
    const int size = _profile.size();
    while (idx < size) {
        const ProfileSpan span = _profile.byIndex(idx);
        if (span.start >= lookAhead) break;
        _raw.push_back(span);
        const std::size_t n = _raw.size();
        std::size_t best = n - 1;
        double bestTotal = -std::numeric_limits<double>::infinity();
        double bestScore = 0.0;
        // Tries each start j for the last segment: the best path for the spans before j plus one
        // segment from j to the end.
        for (std::size_t j = 0; j < n; ++j) {
            const double score = spanScore(&_raw[j], n - j);
            const double t = _paths[j].total + score;
            // On a tie the later start wins, which gives the shorter last segment.
            if (t >= bestTotal) {
                bestTotal = t;
                bestScore = score;
                best = j;
            }
        }
        SegmentationPath path = _paths[best];
        const ProfileSpan run = summarizeSpan(&_raw[best], n - best);
        path.segments.push_back({run.start, run.end, run.gradient, bestScore, static_cast<int>(n - best)});
        path.total = bestTotal;
        _paths.push_back(std::move(path));
        ++idx;
    }
}

// The buffer must hold kBufferSize bytes. Coordinates are written relative to x and clipped to the
// window.
int AverageProfile::update(double from, double to, double x, std::uint8_t* out) {
    _trim(std::max(0.0, from - kKeepBehind), std::max(0.0, from - kTrimBehind));
    // Without raw spans the base index is found again: a restart point that lay outside the profile may now be inside.
    if (_paths.empty() || _raw.empty()) {
        clear();
        _paths.emplace_back();
        _baseIndex = _profile.findIndex(std::max(0.0, from - kRestartBehind));
    }
    _extend(to + kLookAhead);

    int records = 0;
    std::uint8_t* p = out + 2;
    for (const AvgSegment& s : _paths.back().segments) {
        if (records == kMaxRecords) break;
        if (s.end <= from || s.start >= to) continue;
        put16(p, util::toInt<std::int16_t>(std::max(s.start, from) - x));
        put16(p + 2, util::toInt<std::int16_t>(std::min(s.end, to) - x));
        // Tenths of a per mille, cut towards zero: -15 becomes -1.
        put16(p + 4, s.gradient / 10);
        p += 6;
        ++records;
    }
    // The header counts the record bytes without itself: 3 records give 18 here and a returned
    // length of 20.
    put16(out, 6 * records);
    return 6 * records + 2;
}

}  // namespace ui
