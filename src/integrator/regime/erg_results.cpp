#include "integrator/regime/erg_results.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>

#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/printable.h"
#include "storage/limits/vlims.h"

namespace {

constexpr double kFastCoasting = 19.444;      // m/s (70 km/h)
constexpr double kShortCoasting = 600.0;      // m
constexpr double kShortFastCoasting = 800.0;  // m
constexpr double kLimitMargin = 0.07;         // the plan lies this share of the limit below it: stabilisation

int whole(double v) {
    // Text fields of whole numbers: truncated, and kept within an int.
    if (!(v > -2e9 && v < 2e9)) return 0;
    return static_cast<int>(v);
}

/// The value of a field at s, between point i (the last at or before s) and the next.
double interpolated(const std::vector<SErgSvwt>& points, int i, double s, double SErgSvwt::*field) {
    if (i < 0) return 0.0;
    const auto k = static_cast<std::size_t>(i);
    if (k + 1 >= points.size()) return points[k].*field;
    const SErgSvwt &a = points[k], &b = points[k + 1];
    return a.*field + (s - a.s) * (b.*field - a.*field) / (b.s - a.s);
}

/// A short coasting before a stabilisation joins the stretch before it; runs of one regime join.
std::vector<SErgRegim> withoutShortCoasting(const std::vector<SErgRegim>& records) {
    std::vector<SErgRegim> kept;
    const std::size_t n = records.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SErgRegim& r = records[i];
        const bool inner = i > 0 && i + 1 < n;
        if (inner && r.regime == 'c' && records[i + 1].regime == 'b' &&
            r.l < (r.v > kFastCoasting ? kShortFastCoasting : kShortCoasting) && !kept.empty()) {
            kept.back().l += r.l;
            kept.back().dt += r.dt;
            logs::get(logs::Track) << "   ==> ergResults filtering: skiping regim: " << r << std::endl;
        } else if (kept.size() >= 2 && kept.back().regime == r.regime) {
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
std::vector<SErgRegim> stabilisationSplitByLimits(const std::vector<SErgRegim>& records, const CErgResults& map) {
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
            const char cls = kLimitMargin * e.vel <= e.vel - vPlan ? 'b' : 'e';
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
std::vector<SErgRegim> limitRunsJoined(const std::vector<SErgRegim>& records) {
    std::vector<SErgRegim> kept;
    bool inRun = false;
    for (const SErgRegim& r : records) {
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

CErgResults::CErgResults() = default;
CErgResults::~CErgResults() = default;

void CErgResults::lock() {
    m_mx.lock();
}
bool CErgResults::tryLock() {
    return m_mx.test();
}
bool CErgResults::lockFor(double seconds) {
    return seconds < 0 ? m_mx.wait() : m_mx.waitFor(seconds);
}
void CErgResults::unlock() {
    m_mx.unlock();
}

void CErgResults::clear() {
    m_svwt.clear();
    m_regim.clear();
}

void CErgResults::attach(SErgSvwt* svwt, SErgRegim* regim, unsigned nSvwt, unsigned nRegim) {
    const std::unique_ptr<SErgSvwt[]> points(svwt);
    const std::unique_ptr<SErgRegim[]> records(regim);
    m_svwt.assign(points.get(), points.get() + (points ? nSvwt : 0));
    m_regim.assign(records.get(), records.get() + (records ? nRegim : 0));
    m_start = m_end = 0.0;
    updateExtent();
    m_length = m_end - m_start;
}

void CErgResults::assign(const CErgResults& src) {
    if (&src == this) return;
    m_svwt = src.m_svwt;
    m_regim = src.m_regim;
    m_start = src.m_start;
    m_end = src.m_end;
    m_length = src.m_length;
}

void CErgResults::allocate(unsigned nSvwt, unsigned nRegim) {
    m_svwt.assign(nSvwt, SErgSvwt{});
    m_regim.assign(nRegim, SErgRegim{});
}

void CErgResults::updateExtent() {
    if (m_regim.empty()) return;
    m_start = m_regim.front().x;
    m_end = m_regim.back().x + m_regim.back().l;
    m_length = m_end - m_start;
}

void CErgResults::setRegim(unsigned i, const SErgRegim& r) {
    if (i >= m_regim.size()) return;
    m_regim[i] = r;
    if (i + 1 == m_regim.size())
        m_end = r.x + r.l;
    else if (i == 0)
        m_start = r.x;
}

void CErgResults::setSvwt(unsigned i, const SErgSvwt& p) {
    if (i < m_svwt.size()) m_svwt[i] = p;
}

SErgRegim* CErgResults::regim(unsigned i) {
    return i < m_regim.size() ? &m_regim[i] : nullptr;
}

SErgSvwt* CErgResults::svwt(unsigned i) {
    return i < m_svwt.size() ? &m_svwt[i] : nullptr;
}

unsigned CErgResults::svwtCount() const {
    return static_cast<unsigned>(m_svwt.size());
}
unsigned CErgResults::regimCount() const {
    return static_cast<unsigned>(m_regim.size());
}
bool CErgResults::isEmpty() const {
    return m_svwt.empty() && m_regim.empty();
}
bool CErgResults::contains(double x) const {
    return m_start < x && x < m_end;
}
double CErgResults::startX() const {
    return m_start;
}
double CErgResults::endX() const {
    return m_end;
}
double CErgResults::length() const {
    return m_length;
}
SErgSvwt* CErgResults::svwtArray() {
    return m_svwt.empty() ? nullptr : m_svwt.data();
}
SErgRegim* CErgResults::regimArray() {
    return m_regim.empty() ? nullptr : m_regim.data();
}

int CErgResults::findRegim(double x) const {
    const auto after = std::upper_bound(m_regim.begin(), m_regim.end(), x,
                                        [](double value, const SErgRegim& r) { return value < r.x; });
    return static_cast<int>(after - m_regim.begin()) - 1;
}

int CErgResults::findSvwt(double s) const {
    const auto after =
        std::upper_bound(m_svwt.begin(), m_svwt.end(), s, [](double value, const SErgSvwt& p) { return value < p.s; });
    return static_cast<int>(after - m_svwt.begin()) - 1;
}

double CErgResults::vAt(double s) const {
    return interpolated(m_svwt, findSvwt(s), s, &SErgSvwt::v);
}
double CErgResults::wAt(double s) const {
    return interpolated(m_svwt, findSvwt(s), s, &SErgSvwt::w);
}
double CErgResults::tAt(double s) const {
    return interpolated(m_svwt, findSvwt(s), s, &SErgSvwt::t);
}

void CErgResults::filter() {
    if (m_regim.empty()) return;
    m_regim = withoutShortCoasting(m_regim);
    m_regim = stabilisationSplitByLimits(m_regim, *this);
    m_regim = limitRunsJoined(m_regim);
}

std::ostream& CErgResults::write(std::ostream& out) const {
    out << "------------------------" << '\n' << m_svwt.size() << '\n';
    for (const SErgSvwt& p : m_svwt) out << p.s << '\t' << p.v << '\t' << p.w << '\t' << p.t << '\n';
    out << m_regim.size() << '\n';
    for (const SErgRegim& r : m_regim)
        out << r.x << '\t' << r.l << '\t' << r.v << '\t' << r.dt << '\t' << r.t << '\t' << r.regime << '\n';
    return out;
}

std::istream& CErgResults::read(std::istream& in) {
    std::string first;
    std::getline(in, first);
    if (first.size() > 99) first.resize(99);
    if (!in.good() || first.empty() || first[0] != '-') return in;
    int n = 0;
    if (!(in >> n) || n < 1 || n > kMaxReadSvwt) return in;
    for (int i = 0; i < n; ++i) {
        SErgSvwt p;
        if (in.good() && !(in >> p.s >> p.v >> p.w >> p.t)) p = SErgSvwt{};
        m_svwt.push_back(p);
    }
    int m = 0;
    if (!(in >> m) || m < 1 || m > kMaxReadRegim) return in;
    for (int i = 0; i < m; ++i) {
        SErgRegim r;
        if (!in.good() || !(in >> r.x >> r.l >> r.v >> r.dt >> r.t >> r.regime)) r = SErgRegim{0, 0, 0, 0, 0, 'x'};
        m_regim.push_back(r);
    }
    return in;
}

void CErgResults::normalize() {
    if (isEmpty()) return;
    std::vector<SErgSvwt> points;
    if (!m_svwt.empty()) {
        // Scanned from the last point: one beyond the reference goes, and the next kept point marks the gap.
        double reference = m_svwt.back().s;
        bool dropped = false;
        for (auto p = m_svwt.rbegin(); p != m_svwt.rend(); ++p) {
            if (p->s > reference) {
                dropped = true;
                continue;
            }
            points.push_back(dropped ? SErgSvwt{p->s, -1.0, 0.0, 0.0} : *p);
            dropped = false;
            reference = p->s;
        }
        std::reverse(points.begin(), points.end());
    }
    std::vector<SErgRegim> records;
    if (!m_regim.empty()) {
        double reference = m_regim.back().x;
        for (auto r = m_regim.rbegin(); r != m_regim.rend(); ++r) {
            if (r->x > reference) continue;
            SErgRegim kept = *r;
            if (kept.x + kept.l > reference && r != m_regim.rbegin()) kept.l = reference - kept.x;
            records.push_back(kept);
            reference = kept.x;
        }
        std::reverse(records.begin(), records.end());
    }
    m_svwt = std::move(points);
    m_regim = std::move(records);
    updateExtent();
}

void CErgResults::print(std::ostream& out, int indent) const {
    printable::tab(out, indent);
    out << "SVWT" << '\n';
    for (const SErgSvwt& p : m_svwt) {
        printable::tab(out, indent + 1);
        out << p << '\n';
    }
    printable::tab(out, indent);
    out << "Regims" << '\n';
    for (const SErgRegim& r : m_regim) {
        printable::tab(out, indent + 1);
        out << r << '\n';
    }
}

CErgResults* getErgDataAccessor() {
    static CErgResults map;
    return &map;
}
