// The speed curves of the motion integrator: the speed-limit table, the coasting curve and the braking curve over a
// window of the route, with their point types, and the allowed dip below them.
#include <algorithm>
#include <cmath>

#include "facades/brake.h"
#include "facades/controller.h"
#include "facades/integrator.h"
#include "facades/rt.h"
#include "integrator/motion/integrator_class.h"
#include "integrator/motion/train_brake_model.h"
#include "integrator/train/train.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "kernel/util/runtime_check.h"
#include "kernel/util/to_int.h"
#include "platform/clock.h"
#include "storage/limits/vlims.h"

namespace {

constexpr double kStep = CIntegrator::kStepX;
constexpr double kLeastBrakeStep = 70000.0;  // Pa, the reduction of the braking curves at least
constexpr double kCurveBrakeFactor = 1.5;    // the braking curves count on more than the forecasts
constexpr double kReleaseMargin = 1.0;       // s beyond the release time that a trace still covers
// In calcBrakeCurve, with a release time of 60 s, the clock r stops at 50 s, so the model is asked
// for the force at least 10 s after application.
constexpr double kTraceTimeFloor = 10.0;     // s: the release clock stays this far from the release time
constexpr double kPitfallTop = 40.0 / 3.6;   // m/s: the dip search brakes back from 0 up to this speed
constexpr double kPitfallMin = 10.0 / 3.6;
constexpr double kPitfallMax = 30.0 / 3.6;
// calcBrakeCurve takes one of these two factors: an over-charge time of 40 s gives −20 s with
// electric braking and −44 s without it.
constexpr double kElectroOvercharge = -0.5;  // of the over-charge time, with electric braking
constexpr double kPneumoOvercharge = -1.1;   // of the over-charge time, without it

// The marks follow a trace walked against the direction of travel, so TraceStart lies at the limit
// and TraceEnd farther back along the route.
enum BrakeType : std::int16_t {
    BrakeFree = 0,
    TraceStart = 1,
    TraceEnd = 2,
    AfterRelease = 3,
    BeyondRelease = 4,
    WithinRelease = 5
};
// The traces write only Lowered; classifyVybeg turns its runs into the other kinds, and
// markBrakeRelease then looks for SectionEnd and BeforeSection.
enum CoastType : std::int16_t {
    CoastFree = 0,
    Stop = 1,
    BeforeStop = 2,
    SectionEnd = 3,
    BeforeSection = 4,
    Restart = 5,
    Lowest = 6,
    Rising = 8,
    Falling = 9,
    FallingToStop = 10,
    Lowered = 11
};

/// Sets the event again however the recomputation ends, so that a failed one does not refuse every later one.
class ConstructedOnExit {
public:
    explicit ConstructedOnExit(os::CEvent& event) : _event(event) { _event.reset(); }
    ~ConstructedOnExit() { _event.set(); }
    ConstructedOnExit(const ConstructedOnExit&) = delete;
    ConstructedOnExit& operator=(const ConstructedOnExit&) = delete;

private:
    os::CEvent& _event;
};

}  // namespace

bool CIntegrator::restructVlims(bool keepTables, double xFrom, double xTo) {
    os::Lock lock(integrator::lock());
    return _restructVlims(keepTables, xFrom, xTo);
}

// Must run under the integrator lock, which restructVlims takes for it. The order of the passes is
// fixed: the coasting traces are classified before the braking ones are marked, because
// markBrakeRelease reads both kinds of types. Returns false, with the event untouched, when the
// route has no points.
bool CIntegrator::_restructVlims(bool keepTables, double xFrom, double xTo) {
    const double started = platform::counterSeconds();
    auto& log = logs::get(logs::Intgr);
    log << logs::Debug << util::signedTimeToString(os::dayTime(), 0, false, true, true) << " restructVlims...";
    if (m_StorLen < 1) {
        log << std::endl << logs::Fatal << "restructVlims!!!\tm_StorLen = " << m_StorLen << std::endl;
        return false;
    }
    {
        // Declared first in this block and so destroyed last: the event is set only after
        // m_brakeModel is null again.
        ConstructedOnExit constructed(m_evConstructed);
        // A window beyond the route (the train far past its end) is cut to the tables.
        m_CalcedFrom = std::max(roundClamped(xFrom / kStep, 0, m_StorLen + 1) - 1, 0);
        // An xTo of zero or less takes the window up to m_StorLen − 1. Both ends lie one point
        // before the rounded coordinate: a quotient of 10 gives point 9. A start far beyond the
        // route gives m_StorLen, past the window's end, and passes walking from one to the other
        // do nothing.
        m_CalcedTo = xTo <= 0.0 ? m_StorLen - 1
                                : std::min(std::max(roundClamped(xTo / kStep, 0, m_StorLen + 1) - 1, 0), m_StorLen - 1);
        storage::vlims::updateOperatingVLimWindow();
        m_maxV = storage::vlims::getMaxVLimUnlocked();
        // With the maximum at 0, classifyVelLim skips each limit of zero speed or more, so no
        // limit starts a trace.
        if (m_maxV < 0.0 || m_maxV > storage::getMaxVelocity()) m_maxV = 0.0;
        checkWindow();
        if (!keepTables) resetCurves();

        BrakeTimes times;
        times.total = brake::getTotalOtpuskTime();
        times.overcharge = brake::getZavyshenieTime();
        times.firstStep = controller::brakeSettings().firstStep;
        const integrator::TrainBrakeModel model(std::max(kLeastBrakeStep, times.firstStep));
        m_brakeModel = &model;
        m_brakeModelMass = integrator::train::single().getMass();
        // Declared after the model and so destroyed before it: m_brakeModel never points at a
        // local object that is already gone, even if a pass throws.
        struct Release {
            const integrator::TrainBrakeModel*& model;
            ~Release() { model = nullptr; }
        } release{m_brakeModel};

        const std::vector<LimitElem> elems = limitElements();
        if (!rt::isSlave()) {
            calcVybegCurve(elems);
            calcVybegDescents();
            classifyVybeg();
            calcBrakeCurve(elems, times);
            markBrakeLimits();
            markBrakeRelease(times);
            calcPitfall(times);
        } else {
            calcBrakeCurve(elems, times);
        }
    }
    const double ms = (platform::counterSeconds() - started) * 1000.0;
    log << " ok! " << util::toInt<long long>(ms) << " ms" << std::endl;
    log << logs::Debug << "m_S_L=" << m_StorLen << " m_maxX=" << util::toInt<long long>(m_DataBaseLength)
        << " m_maxV=" << util::toInt<int>(m_maxV * 3.6) << std::endl;
    return true;
}

void CIntegrator::checkWindow() const {
    KELVO_CHECK(m_CalcedFrom >= 0);
    KELVO_CHECK(m_CalcedTo >= 0);
    KELVO_CHECK(m_CalcedFrom <= m_StorLen);
    KELVO_CHECK(m_CalcedTo <= m_StorLen);
}

double CIntegrator::limitAt(int i) const {
    return std::min(m_pVelLims[static_cast<std::size_t>(i)], storage::vlims::getOperatingVLimAt(i * kStep));
}

// In m/s²: positive slows the train, negative means that it gains speed while coasting. Resistance
// and gradient come from the same pair of tables.
double CIntegrator::coastDecel(double v, int i) const {
    const bool rtTables = useRt();
    const std::vector<double>& resistance = rtTables ? m_pMainResistenceVibeg_rt : m_pMainResistenceVibeg;
    const std::vector<double>& gradient = rtTables ? m_pUklon_rt : m_pUklon;
    return resistance[static_cast<std::size_t>(velocityIndex(v))] + gradient[static_cast<std::size_t>(clampPoint(i))];
}

std::vector<CIntegrator::LimitElem> CIntegrator::limitElements() const {
    std::vector<LimitElem> out;
    for (const storage::vlims::elem& e : storage::vlims::findElemsInRange(0.0, 0.0, true))
        out.push_back({e.begin, e.end, e.vel});
    return out;
}

// Stop ends the callers' loops, so the limits must come ordered by their beginning. A limit counts
// only when strictly below both the operating limit there and m_maxV: with 80 and 100 km/h, 60 is
// processed and 80 skipped. One ending exactly at the window's start still overlaps it.
CIntegrator::ElemClass CIntegrator::classifyVelLim(const LimitElem& e) const {
    if (e.begin >= m_DataBaseLength) return ElemClass::Stop;
    const bool restricts = e.v < std::min(storage::vlims::getOperatingVLimAt(e.begin), m_maxV);
    const bool overlaps = !(e.end < m_CalcedFrom * kStep) && e.begin < m_CalcedTo * kStep;
    return restricts && overlaps ? ElemClass::Process : ElemClass::Skip;
}

// Both ends are included. Taking the minimum lets overlapping limits come in any order, and the
// lowest wins.
void CIntegrator::fillVelLim(int from, int to, double v, std::vector<double>& curve) {
    KELVO_CHECK(from >= 0 && to >= 0 && from <= m_StorLen && to <= m_StorLen);
    for (int i = from; i <= to; ++i) {
        auto& limit = m_pVelLims[static_cast<std::size_t>(i)];
        auto& point = curve[static_cast<std::size_t>(i)];
        limit = std::min(limit, v);
        point = std::min(point, v);
    }
}

// --- Coasting curve ------------------------------------------------------------------------------------------------

void CIntegrator::calcVybegCurve(const std::vector<LimitElem>& elems) {
    checkWindow();
    for (const LimitElem& e : elems) {
        const ElemClass c = classifyVelLim(e);
        if (c == ElemClass::Stop) break;
        if (c == ElemClass::Skip) continue;
        const double vL =
            std::min({e.v, storage::vlims::getOperatingVLimAt(e.begin), storage::vlims::getOperatingVLimAt(e.end)});
        const int i0 = roundClamped(e.begin / kStep, 0, m_StorLen);
        const int i1 = roundClamped(std::min(e.end, m_DataBaseLength) / kStep, 0, m_StorLen);
        fillVelLim(i0, i1, vL, m_pVelLimVybeg);
        double v = vL;
        // Walks back from the beginning of the limit to find the speed from which a coasting train
        // arrives at vL. Unlike the braking trace, it does not end at a lower curve, only at
        // m_maxV or the window's start.
        for (int i = i0; i > m_CalcedFrom && v < m_maxV; --i) {
            // For example, at 10 m/s with 0.05 m/s² of slowing and a step of 10 m, q = 100 + 1,
            // and the train was at 10.05 m/s one step back. A steep descent can bring q to zero or
            // less.
            const double q = v * v + 2.0 * kStep * coastDecel(v, i);
            v = q > 0.0 ? std::sqrt(q) : m_VelMin;
            auto& coast = m_pVelLimVybeg[static_cast<std::size_t>(i)];
            if (v < coast) {
                coast = v;
                m_pVelLimVybegType[static_cast<std::size_t>(std::max(i - 1, 0))] = Lowered;
            }
        }
    }
}

// Goes from the window's end to its start, so that each descent is traced from speeds already
// lowered by the descents ahead of it.
void CIntegrator::calcVybegDescents() {
    checkWindow();
    const auto coastOrLimit = [this](int i) {
        return std::min(m_pVelLimVybeg[static_cast<std::size_t>(i)], storage::vlims::getOperatingVLimAt(i * kStep));
    };
    for (int i = m_CalcedTo; i > m_CalcedFrom; --i) {
        const double vc = coastOrLimit(i);
        if (!(coastDecel(vc, i) < 0.0)) continue;
        // Coasting accelerates here: the train must have come over the points behind slower.
        double v = vc;
        int j = i;
        for (; j > m_CalcedFrom; --j) {
            const double q = v * v + 2.0 * kStep * coastDecel(v, j);
            v = std::max(q < 0.0 ? m_VelMin : std::sqrt(q), m_VelMin);
            if (coastOrLimit(j) <= v) break;
            m_pVelLimVybeg[static_cast<std::size_t>(j)] = v;
            m_pVelLimVybegType[static_cast<std::size_t>(j)] = Lowered;
        }
        // Resumes behind the traced points, so that they are not traced again.
        i = j;
    }
}

// Points whose limit is no higher than the coasting curve are freed first, because CoastFree is
// what ends a run in classifyVybegRuns.
void CIntegrator::classifyVybeg() {
    checkWindow();
    for (int i = m_CalcedFrom; i < m_CalcedTo; ++i)
        if (limitAt(i) <= m_pVelLimVybeg[static_cast<std::size_t>(i)])
            m_pVelLimVybegType[static_cast<std::size_t>(i)] = CoastFree;
    classifyVybegRuns();
    auto& type = m_pVelLimVybegType;
    for (int i = m_CalcedFrom; i < m_CalcedTo; ++i) {
        if (type[static_cast<std::size_t>(i)] != Restart) continue;
        // The search may go past the window, up to the route's end. With a restart at 28 and the
        // next stop at 40, points 28 to 39 become stops at the lowest speed; a section end found
        // first leaves the restart alone.
        int k = i + 1;
        while (k <= m_StorLen && type[static_cast<std::size_t>(k)] != Stop &&
               type[static_cast<std::size_t>(k)] != SectionEnd)
            ++k;
        if (k <= m_StorLen && type[static_cast<std::size_t>(k)] == Stop) {
            // A restart between two stops counts as a stop.
            for (int p = i; p < k; ++p) {
                type[static_cast<std::size_t>(p)] = Stop;
                m_pVelLimVybeg[static_cast<std::size_t>(p)] = m_VelMin;
            }
        }
        i = k;
    }
    type[static_cast<std::size_t>(m_StorLen)] = Stop;
}

void CIntegrator::classifyVybegRuns() {
    auto& type = m_pVelLimVybegType;
    const auto& curve = m_pVelLimVybeg;
    const auto at = [](int i) { return static_cast<std::size_t>(std::max(i, 0)); };
    for (int i = m_CalcedFrom; i < m_CalcedTo; ++i) {
        if (type[at(i)] != Lowered) continue;
        const int s = i;
        int m = i;
        if (curve[at(i)] > m_VelMin) {
            // For a run that begins at 10, point 9 becomes BeforeSection and points 6 to 8 take
            // the type of point 5.
            type[at(i - 1)] = BeforeSection;
            const std::int16_t earlier = type[at(i - 5)];
            type[at(i - 4)] = earlier;
            type[at(i - 3)] = earlier;
            type[at(i - 2)] = earlier;
            while (i < m_CalcedTo && type[at(i)] != CoastFree && curve[at(i)] > m_VelMin) {
                ++i;
                if (curve[at(i)] < curve[at(m)]) m = i;
            }
            // The run ended above the lowest speed. For points 10 to 19 with the minimum at 14,
            // points 10 to 13 are Falling, 14 is Lowest, 15 to 18 are Rising and 19 is SectionEnd,
            // which is written last and so wins over the others.
            if (curve[at(i)] > m_VelMin) {
                for (int k = s; k < i; ++k) type[at(k)] = k < m ? Falling : Rising;
                if (m != i) type[at(m)] = Lowest;
                type[at(i - 1)] = SectionEnd;
            } else {
                for (int k = s; k < i; ++k) type[at(k)] = FallingToStop;
                type[at(i - 1)] = BeforeStop;
                type[at(i)] = Stop;
            }
        } else {
            for (; i < m_CalcedTo && type[at(i)] != CoastFree; ++i) {
                if (curve[at(i)] <= m_VelMin) {
                    type[at(i)] = Stop;
                } else if (type[at(i - 1)] == Stop) {
                    // The first point faster than a stop moves the restart back by three: with
                    // stops up to 30, point 28 is Restart and 29 to 31 are Rising. The next points
                    // then no longer see a Stop behind them.
                    type[at(i - 3)] = Restart;
                    type[at(i)] = Rising;
                    type[at(i - 1)] = Rising;
                    type[at(i - 2)] = Rising;
                } else {
                    type[at(i)] = Rising;
                }
            }
            type[at(i - 1)] = SectionEnd;
        }
    }
}

// --- Braking curve -------------------------------------------------------------------------------------------------

double CIntegrator::brakeStepBack(int i, double v, double T, double t, double z) {
    // t runs back from the release, so the time since application, T − t, shrinks while z + t
    // grows. The factor counts a force of 100 kN as 150 kN.
    const double force = kCurveBrakeFactor * m_brakeModel->force(v, T - t, z + t, true);
    const double m = m_brakeModelMass;
    // Without a mass the brake term is left out, which avoids a division by zero.
    const double R = m_pMainResistenceVibeg[static_cast<std::size_t>(velocityIndex(v))] +
                     m_pUklon[static_cast<std::size_t>(clampPoint(i))] + (m > 0.0 ? force / m : 0.0);
    const double q = v * v + 2.0 * kStep * R;
    return q > 0.0 ? std::sqrt(q) : 0.0;
}

// s is the time braked back from the limit, and −1 asks for the end mark. With T = 60, a point at
// s = 58 is WithinRelease, the next one back at 61 is AfterRelease because its neighbour ahead is
// WithinRelease, and the one at 64 is BeyondRelease.
void CIntegrator::setBrakeType(int i, double s, double T) {
    // Trace ends may lie on the first or the last point: their types are kept within the tables.
    if (i < 1 || i > m_StorLen) return;
    auto& type = m_pVelLimBrakeType;
    if (s == -1.0) {
        type[static_cast<std::size_t>(i - 1)] = TraceEnd;
    } else if (s == 0.0) {
        type[static_cast<std::size_t>(i)] = TraceStart;
    } else if (s >= T) {
        const auto next = static_cast<std::size_t>(std::min(i + 1, m_StorLen));
        type[static_cast<std::size_t>(i)] = type[next] == WithinRelease ? AfterRelease : BeyondRelease;
    } else {
        type[static_cast<std::size_t>(i)] = WithinRelease;
    }
}

void CIntegrator::calcBrakeCurve(const std::vector<LimitElem>& elems, const BrakeTimes& times) {
    checkWindow();
    const double T = times.total;
    const double z = (controller::isEnabledElectro() ? kElectroOvercharge : kPneumoOvercharge) * times.overcharge;
    auto& curve = m_pVelLimBrake;
    for (const LimitElem& e : elems) {
        const ElemClass c = classifyVelLim(e);
        if (c == ElemClass::Stop) break;
        if (c == ElemClass::Skip) continue;
        const int i0 = roundClamped(e.begin / kStep, 0, m_StorLen);
        const int i1 = std::max(roundClamped(e.end / kStep, 0, m_StorLen), i0);
        fillVelLim(i0, i1, e.v, m_pVelLimBrake);
        double u = e.v;
        double r = 0.0;  // s, the release clock
        double s = 0.0;  // s, time braked back from the limit
        int i = i0;
        // The walk goes on after meeting the existing curve until the release time and its margin
        // have passed, so that the types cover the whole release.
        while (i > m_CalcedFrom && (u < curve[static_cast<std::size_t>(i)] || s < T + kReleaseMargin)) {
            if (T - r < kTraceTimeFloor) r = T - kTraceTimeFloor;
            u = brakeStepBack(i, u, T, r, z);
            auto& here = curve[static_cast<std::size_t>(i)];
            if (u < here) {
                here = u;
            } else if (here < e.v) {
                break;  // a lower limit's curve is already here
            }
            setBrakeType(i, s, T);
            r += kStep / u;
            --i;
            s += kStep / u;
        }
        // i is now the point where the trace stopped; setBrakeType writes one point behind its
        // argument, so TraceEnd lands on i.
        setBrakeType(i + 1, -1.0, -1.0);
    }
}

// Must go forward: the point behind the last free one is already BrakeFree when TraceEnd
// overwrites it. With 50 still free and 51 under the limit, TraceEnd goes to 49.
void CIntegrator::markBrakeLimits() {
    checkWindow();
    for (int i = m_CalcedFrom; i < m_CalcedTo; ++i) {
        if (!(m_pVelLimBrake[static_cast<std::size_t>(i)] >= limitAt(i))) continue;
        if (m_pVelLimBrake[static_cast<std::size_t>(i + 1)] >= limitAt(i + 1))
            m_pVelLimBrakeType[static_cast<std::size_t>(i)] = BrakeFree;
        else if (i > 0)
            m_pVelLimBrakeType[static_cast<std::size_t>(i - 1)] = TraceEnd;
    }
}

// Needs the types from classifyVybeg and the BrakeFree marks from markBrakeLimits. The coasting
// curve is cut to the braking curve only at the end, so its types describe the curve before the
// cut.
void CIntegrator::markBrakeRelease(const BrakeTimes& times) {
    checkWindow();
    const double T = times.total;
    const double Z = times.overcharge;
    auto& btype = m_pVelLimBrakeType;
    const auto& ctype = m_pVelLimVybegType;
    for (int i = m_CalcedTo; i > m_CalcedFrom; --i) {
        if (ctype[static_cast<std::size_t>(i)] != SectionEnd || btype[static_cast<std::size_t>(i)] != BrakeFree)
            continue;
        // The end of a coasting section that no braking trace covers: the brake must be released before it.
        double s = 0.0;
        while (i > 0 && ctype[static_cast<std::size_t>(i)] != BeforeSection && s < T + kReleaseMargin &&
               btype[static_cast<std::size_t>(i)] != TraceStart) {
            // Each step starts from the braking curve at i, not from the previous u, which only
            // serves to measure the time.
            const double u = brakeStepBack(i, m_pVelLimBrake[static_cast<std::size_t>(i)], T, s, -Z);
            btype[static_cast<std::size_t>(i)] = WithinRelease;
            // Provisional: the next turn of the loop overwrites it, so AfterRelease remains only
            // behind the last point marked.
            if (btype[static_cast<std::size_t>(i - 1)] != WithinRelease)
                btype[static_cast<std::size_t>(i - 1)] = AfterRelease;
            // A speed of 0 would make the time of this step infinite.
            if (u == 0.0) break;
            s += kStep / u;
            --i;
        }
        while (i > m_CalcedFrom && ctype[static_cast<std::size_t>(i)] != BeforeSection) --i;
    }
    for (int i = m_CalcedTo; i > m_CalcedFrom; --i) {
        auto& coast = m_pVelLimVybeg[static_cast<std::size_t>(i)];
        coast = std::min(coast, m_pVelLimBrake[static_cast<std::size_t>(i)]);
    }
}

// Brakes back from standstill, with the gradient of point 0 in each step, and takes nine tenths of
// the speed reached: 20 km/h gives 18, 8 gives 7.2 and is raised to 10, and 40 gives 36 and is cut
// to 30.
void CIntegrator::calcPitfall(const BrakeTimes& times) {
    const double T = times.total;
    const double Z = times.overcharge;
    double v = 0.0, r = 0.0, s = 0.0;
    while (v < kPitfallTop && s < T) {
        v = brakeStepBack(0, v, T, r, -Z);
        r += kStep / v;
        s += kStep / v;
    }
    m_Pitfall = std::clamp(0.9 * v, kPitfallMin, kPitfallMax);
}
