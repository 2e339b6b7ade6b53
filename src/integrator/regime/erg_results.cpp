/*
 * Keeps a planned run as two owned arrays, points along the route and stretches driven in one
 * regime, with lookup, cleaning, copying and text input and output. Passes that rebuild an array
 * make a new one and swap it in through replaceArray. The lookups are binary searches and need
 * ascending coordinates, which normalize restores; filter takes planned speeds from those lookups.
 * The working methods do not take the map's lock themselves, so callers sharing a map hold it
 * around them.
 */
#include "integrator/regime/erg_results.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/printable.h"
#include "storage/limits/vlims.h"

namespace {

constexpr double kFastCoasting = 19.444;      // m/s (70 km/h)
constexpr double kShortCoasting = 600.0;      // m
constexpr double kShortFastCoasting = 800.0;  // m
constexpr double kLimitMargin = 0.07;         // the plan lies this share of the limit below it: stabilisation

// NaN fails the comparisons and gives 0 as well. Casting a value beyond the range of int would be
// undefined behaviour.
int whole(double v) {
    // Text fields of whole numbers: truncated, and kept within an int.
    if (!(v > -2e9 && v < 2e9)) return 0;
    return static_cast<int>(v);
}

/// Replaces an owned array by a new one holding copies of the records (null for none).
template <class T, class Records>
void replaceArray(std::unique_ptr<T[]>& array, std::uint32_t& count, const Records& records) {
    // The old array is freed only after the copy is complete, so the records may be a view of that
    // same array.
    std::unique_ptr<T[]> copy(records.empty() ? nullptr : new T[records.size()]);
    std::copy(records.begin(), records.end(), copy.get());
    array = std::move(copy);
    count = static_cast<std::uint32_t>(records.size());
}

/// The value of a field at s, between point i (the last at or before s) and the next.
double interpolated(std::span<const SErgSvwt> points, int i, double s, double SErgSvwt::*field) {
    if (i < 0) return 0.0;
    const auto k = static_cast<std::size_t>(i);
    if (k + 1 >= points.size()) return points[k].*field;
    const SErgSvwt &a = points[k], &b = points[k + 1];
    // On ascending points, findSvwt makes b.s greater than s, so the divisor is positive. Between
    // 10 at s = 100 and 20 at s = 200, s = 150 gives 15.
    return a.*field + (s - a.s) * (b.*field - a.*field) / (b.s - a.s);
}

/// A short coasting before a stabilisation joins the stretch before it; runs of one regime join.
std::vector<SErgRegim> withoutShortCoasting(std::span<const SErgRegim> records) {
    std::vector<SErgRegim> kept;
    const std::size_t n = records.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SErgRegim& r = records[i];
        const bool inner = i > 0 && i + 1 < n;
        // A coasting of 700 m is absorbed at 20 m/s, where the bound is 800 m, but stays at 15
        // m/s, where it is 600 m. The stretch before it keeps its speed and gains the length and
        // time.
        if (inner && r.regime == 'c' && records[i + 1].regime == 'b' &&
            r.l < (r.v > kFastCoasting ? kShortFastCoasting : kShortCoasting) && !kept.empty()) {
            kept.back().l += r.l;
            kept.back().dt += r.dt;
            logs::get(logs::Track) << "   ==> ergResults filtering: skiping regim: " << r << std::endl;
        } else if (kept.size() >= 2 && kept.back().regime == r.regime) {
            // Absorbing a coasting can bring two stretches of one regime together. The first kept
            // record never takes in its successor here, and a joined one shows the later speed.
            kept.back().l += r.l;
            kept.back().dt += r.dt;
            kept.back().v = r.v;
        } else {
            kept.push_back(r);
        }
    }
    return kept;
}

/// A stabilisation splits by the limits over it into stretches well below a limit ('b') and at it ('e').
std::vector<SErgRegim> stabilisationSplitByLimits(std::span<const SErgRegim> records, CErgResults& map) {
    std::vector<SErgRegim> kept;
    char last = 'x';
    for (const SErgRegim& r : records) {
        if (r.regime != 'b') {
            kept.push_back(r);
            last = r.regime;
            continue;
        }
        const double vPlan = map.vAt(r.x);
        const double stretchEnd = r.x + r.l;
        double start = r.x;
        for (const storage::vlims::elem& e : storage::vlims::findElemsInRange(r.x, stretchEnd, true)) {
            // At a limit of 20 m/s the margin is 1.4 m/s: a plan of 18 lies 2 below and gives 'b',
            // a plan of 19 lies 1 below and gives 'e'.
            const char cls = kLimitMargin * e.vel <= e.vel - vPlan ? 'b' : 'e';
            // Pieces are laid end to end: each begins where the previous one ended and stops at
            // its limit's end or the stretch's, whichever comes first.
            const double len = std::min(e.end, stretchEnd) - start;
            // Without a planned speed the piece has no time of its own.
            const double dt = vPlan > 0.0 ? len / vPlan : 0.0;
            if (cls != last || kept.empty()) {
                kept.push_back({start, len, vPlan, dt, 0.0, cls});
                last = cls;
            } else {
                kept.back().l += len;
                kept.back().dt += dt;
            }
            start += len;
        }
    }
    return kept;
}

/// Consecutive stretches at the limit become one 'e'.
std::vector<SErgRegim> limitRunsJoined(std::span<const SErgRegim> records) {
    std::vector<SErgRegim> kept;
    bool inRun = false;
    for (const SErgRegim& r : records) {
        // Both letters count as one run: an 'e' of 300 m followed by an 'E' of 200 m becomes one
        // 'e' of 500 m.
        const bool limit = r.regime == 'e' || r.regime == 'E';
        if (limit && inRun) {
            kept.back().l += r.l;
            kept.back().dt += r.dt;
            continue;
        }
        kept.push_back(r);
        if (limit) kept.back().regime = 'e';
        inRun = limit;
    }
    return kept;
}
}  // namespace

std::string_view SErgRegim::shortName() const {
    switch (regime) {
        case 'S':
            return "Ста"_cp;
        case 'a':
            return "раз"_cp;
        case 'b':
            return "стб"_cp;
        case 'c':
            return "выб"_cp;
        case 'd':
            return "т"_cp;
        case 'e':
            return "огр"_cp;
        case 'E':
            return "тог"_cp;
        case 'Z':
            return "Сто"_cp;
        case 's':
            return "st";
        case 'x':
            return "x?x";
        default:
            return "???";
    }
}

std::string SErgRegim::toString() const {
    char text[128];
    std::snprintf(text, sizeof text, "{x:%7d, v:%3.2f, l:%5d, t:%5d, dt:%4d, '%2c'}", whole(x), v * 3.6, whole(l),
                  whole(t), whole(dt), regime);
    return text;
}

std::ostream& operator<<(std::ostream& out, const SErgRegim& r) {
    return out << r.toString();
}

std::string SErgSvwt::toString() const {
    char text[96];
    std::snprintf(text, sizeof text, "svwt:{s:%5d v:%3.2f w:%3d t:%4.1f}", whole(s), v * 3.6, whole(w), t);
    return text;
}

std::ostream& operator<<(std::ostream& out, const SErgSvwt& p) {
    return out << p.toString();
}

ILockable::ILockable() = default;

CErgResults::CErgResults() = default;
CErgResults::~CErgResults() = default;

void CErgResults::lock() {
    m_mx.lock();
}
bool CErgResults::tryLock() {
    return m_mx.test();
}
// A negative time selects the wait that is given no limit.
bool CErgResults::lockFor(double seconds) {
    return seconds < 0 ? m_mx.wait() : m_mx.waitFor(seconds);
}
void CErgResults::unlock() {
    m_mx.unlock();
}

void CErgResults::clear() {
    m_svwt.reset();
    m_regim.reset();
    m_nSvwt = m_nRegim = 0;
}

// Takes ownership: the arrays are freed with delete[], so they must come from new[]. A null array
// counts as empty whatever number is passed with it.
void CErgResults::attach(SErgSvwt* svwt, SErgRegim* regim, unsigned nSvwt, unsigned nRegim) {
    // The map's own arrays attached again stay; any other array held is freed.
    if (svwt != m_svwt.get()) m_svwt.reset(svwt);
    if (regim != m_regim.get()) m_regim.reset(regim);
    m_nSvwt = svwt ? nSvwt : 0;
    m_nRegim = regim ? nRegim : 0;
    // Zeroed first because updateExtent leaves the extent alone when there are no records.
    m_start = m_end = 0.0;
    updateExtent();
    m_length = m_end - m_start;
}

// Copies the elements, so each map owns its arrays afterwards. Neither map's lock is taken here.
void CErgResults::assign(const CErgResults& src) {
    if (&src == this) return;
    replaceArray(m_svwt, m_nSvwt, src.points());
    replaceArray(m_regim, m_nRegim, src.records());
    m_start = src.m_start;
    m_end = src.m_end;
    m_length = src.m_length;
}

// The old contents are dropped, and the extent is not recomputed.
void CErgResults::allocate(unsigned nSvwt, unsigned nRegim) {
    replaceArray(m_svwt, m_nSvwt, std::vector<SErgSvwt>(nSvwt));
    replaceArray(m_regim, m_nRegim, std::vector<SErgRegim>(nRegim));
}

// Relies on the order of the records: a last stretch of 300 m from 900 puts the end at 1200.
void CErgResults::updateExtent() {
    if (m_nRegim == 0) return;
    m_start = records().front().x;
    m_end = records().back().x + records().back().l;
    m_length = m_end - m_start;
}

void CErgResults::setRegim(unsigned i, const SErgRegim& r) {
    if (i >= m_nRegim) return;
    m_regim[i] = r;
    if (i + 1 == m_nRegim)
        m_end = r.x + r.l;
    else if (i == 0)
        m_start = r.x;
}

void CErgResults::setSvwt(unsigned i, const SErgSvwt& p) {
    if (i < m_nSvwt) m_svwt[i] = p;
}

// The pointer leads into the owned array and is dead once that is replaced, as by filter,
// normalize or read.
SErgRegim* CErgResults::regim(unsigned i) {
    return i < m_nRegim ? &m_regim[i] : nullptr;
}

SErgSvwt* CErgResults::svwt(unsigned i) {
    return i < m_nSvwt ? &m_svwt[i] : nullptr;
}

unsigned CErgResults::svwtCount() {
    return m_nSvwt;
}
unsigned CErgResults::regimCount() {
    return m_nRegim;
}
bool CErgResults::isEmpty() {
    return m_nSvwt == 0 && m_nRegim == 0;
}
bool CErgResults::contains(double x) {
    return m_start < x && x < m_end;
}
double CErgResults::startX() {
    return m_start;
}
double CErgResults::endX() {
    return m_end;
}
double CErgResults::length() {
    return m_length;
}
SErgSvwt* CErgResults::svwtArray() {
    return m_svwt.get();
}
SErgRegim* CErgResults::regimArray() {
    return m_regim.get();
}

// Gives the last record that begins at or before x, or −1 if there is none. With beginnings 0, 500
// and 900, both 500 and 600 give 1, and 2000 gives 2 even if that stretch ends sooner.
int CErgResults::findRegim(double x) {
    const std::span<const SErgRegim> all = records();
    const auto after =
        std::upper_bound(all.begin(), all.end(), x, [](double value, const SErgRegim& r) { return value < r.x; });
    return static_cast<int>(after - all.begin()) - 1;
}

int CErgResults::findSvwt(double s) {
    const std::span<const SErgSvwt> all = points();
    const auto after =
        std::upper_bound(all.begin(), all.end(), s, [](double value, const SErgSvwt& p) { return value < p.s; });
    return static_cast<int>(after - all.begin()) - 1;
}

double CErgResults::vAt(double s) {
    return interpolated(points(), findSvwt(s), s, &SErgSvwt::v);
}
double CErgResults::wAt(double s) {
    return interpolated(points(), findSvwt(s), s, &SErgSvwt::w);
}
double CErgResults::tAt(double s) {
    return interpolated(points(), findSvwt(s), s, &SErgSvwt::t);
}

// The order matters: absorbed coastings leave stabilisations side by side, the split creates new
// stretches at the limit, and the last pass joins those. The points do not change, so vAt gives
// the same plan throughout.
void CErgResults::filter() {
    if (!m_regim) return;
    replaceArray(m_regim, m_nRegim, withoutShortCoasting(records()));
    replaceArray(m_regim, m_nRegim, stabilisationSplitByLimits(records(), *this));
    replaceArray(m_regim, m_nRegim, limitRunsJoined(records()));
}

// read expects this order of fields and a first line that begins with a dash, so both must change
// together.
std::ostream& CErgResults::write(std::ostream& out) {
    out << "------------------------" << '\n' << m_nSvwt << '\n';
    for (const SErgSvwt& p : points()) out << p.s << '\t' << p.v << '\t' << p.w << '\t' << p.t << '\n';
    out << m_nRegim << '\n';
    for (const SErgRegim& r : records())
        out << r.x << '\t' << r.l << '\t' << r.v << '\t' << r.dt << '\t' << r.t << '\t' << r.regime << '\n';
    return out;
}

// Appends to the points and records already held. Nothing is taken unless the first line begins
// with a dash, and a count out of range ends the reading but keeps what was stored before it. The
// extent is not recomputed here.
std::istream& CErgResults::read(std::istream& in) {
    std::string first;
    std::getline(in, first);
    if (first.size() > 99) first.resize(99);
    if (!in.good() || first.empty() || first[0] != '-') return in;
    int n = 0;
    if (!(in >> n) || n < 1 || n > kMaxReadSvwt) return in;
    std::vector<SErgSvwt> grown(points().begin(), points().end());
    for (int i = 0; i < n; ++i) {
        SErgSvwt p;
        // After a failed field the stream is no longer good, so this point and the later ones
        // become default points and n are still added.
        if (in.good() && !(in >> p.s >> p.v >> p.w >> p.t)) p = SErgSvwt{};
        grown.push_back(p);
    }
    replaceArray(m_svwt, m_nSvwt, grown);
    int m = 0;
    if (!(in >> m) || m < 1 || m > kMaxReadRegim) return in;
    std::vector<SErgRegim> more(records().begin(), records().end());
    for (int i = 0; i < m; ++i) {
        SErgRegim r;
        if (!in.good() || !(in >> r.x >> r.l >> r.v >> r.dt >> r.t >> r.regime)) r = SErgRegim{0, 0, 0, 0, 0, 'x'};
        more.push_back(r);
    }
    replaceArray(m_regim, m_nRegim, more);
    return in;
}

void CErgResults::normalize() {
    if (isEmpty()) return;
    const std::span<const SErgSvwt> allPoints = points();
    std::vector<SErgSvwt> keptPoints;
    if (!allPoints.empty()) {
        // Scanned from the last point: one beyond the reference goes, and the next kept point marks the gap.
        double reference = allPoints.back().s;
        bool dropped = false;
        for (auto p = allPoints.rbegin(); p != allPoints.rend(); ++p) {
            // For s = 0, 100, 200, 150, 250 the scan keeps 250 and 150, drops 200, keeps 100 with
            // −1 and zeros as its values, and keeps 0. Equal positions both stay.
            if (p->s > reference) {
                dropped = true;
                continue;
            }
            keptPoints.push_back(dropped ? SErgSvwt{p->s, -1.0, 0.0, 0.0} : *p);
            dropped = false;
            reference = p->s;
        }
        std::reverse(keptPoints.begin(), keptPoints.end());
    }
    const std::span<const SErgRegim> allRecords = records();
    std::vector<SErgRegim> keptRecords;
    if (!allRecords.empty()) {
        double reference = allRecords.back().x;
        for (auto r = allRecords.rbegin(); r != allRecords.rend(); ++r) {
            if (r->x > reference) continue;
            SErgRegim kept = *r;
            // A stretch of 600 m from 0 is cut to 500 m if the next begins at 500; gaps are left
            // open. The last one is exempt because the reference is still its own x, which would
            // cut it to nothing.
            if (kept.x + kept.l > reference && r != allRecords.rbegin()) kept.l = reference - kept.x;
            keptRecords.push_back(kept);
            reference = kept.x;
        }
        std::reverse(keptRecords.begin(), keptRecords.end());
    }
    replaceArray(m_svwt, m_nSvwt, keptPoints);
    replaceArray(m_regim, m_nRegim, keptRecords);
    updateExtent();
}

void CErgResults::print(std::ostream& out, int indent) const {
    _print(out, indent);
}

void CErgResults::_print(std::ostream& out, int indent) const {
    printable::tab(out, indent);
    out << "SVWT" << '\n';
    for (const SErgSvwt& p : points()) {
        printable::tab(out, indent + 1);
        out << p << '\n';
    }
    printable::tab(out, indent);
    out << "Regims" << '\n';
    for (const SErgRegim& r : records()) {
        printable::tab(out, indent + 1);
        out << r << '\n';
    }
}

// The map is built once, at the first call, even if several threads arrive together. It belongs to
// the function, so callers must not delete it.
CErgResults* getErgDataAccessor() {
    static CErgResults map;
    return &map;
}
