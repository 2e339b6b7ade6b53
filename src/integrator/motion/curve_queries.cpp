// The queries of the motion integrator's speed curves by coordinate.
#include <algorithm>

#include "facades/sensors.h"
#include "integrator/motion/integrator_class.h"
#include "storage/limits/vlims.h"

namespace {

// Two separate code sets share these numbers: the names up to kWithinRelease belong to the brake
// curve's type table, the rest to the coasting curve's. Code 1 is kTraceStart in one and kStop in
// the other, so a code must be compared only with names of its own set.
enum : std::int16_t {
    kBrakeFree = 0,
    kTraceStart = 1,
    kTraceEnd = 2,
    kAfterRelease = 3,
    kBeyondRelease = 4,
    kWithinRelease = 5,
    kCoastFree = 0,
    kStop = 1,
    kBeforeStop = 2,
    kSectionEnd = 3,
    kBeforeSection = 4,
    kRestart = 5,
    kLowest = 6,
    kRising = 8,
    kFallingToStop = 10,
};

double operatingAt(double x) {
    return storage::vlims::getOperatingVLimAt(x);
}

}  // namespace

double CIntegrator::getVelLimBrake(double x) {
    if (m_pVelLimBrake.empty()) return 0.0;
    // The stored curve is capped at query time by the operating limit at x itself, so a changed
    // operating limit shows here without recomputing the curve.
    return std::min(m_pVelLimBrake[static_cast<std::size_t>(pointIndex(x))], operatingAt(x));
}

double CIntegrator::getVelLimBrakeWithoutOperatingVLim(double x) {
    if (m_pVelLimBrake.empty()) return 0.0;
    return m_pVelLimBrake[static_cast<std::size_t>(pointIndex(x))];
}

double CIntegrator::getVelLims(double x) {
    if (m_pVelLims.empty()) return 0.0;
    // The point after the one that holds x.
    const int k = roundClamped(x / kStepX + 1.0, 0, std::max(m_StorLen - 1, 0));
    return std::min(m_pVelLims[static_cast<std::size_t>(k)], operatingAt(x));
}

short CIntegrator::getVelLimBrakeType(double x) {
    if (m_pVelLimBrakeType.empty()) return 0;
    return m_pVelLimBrakeType[static_cast<std::size_t>(pointIndex(x))];
}

bool CIntegrator::IsVelLimBrakeGorizont(double x) {
    if (m_pVelLimBrakeType.empty() || m_pVelLimBrake.empty()) return false;
    const int i = pointIndex(x);
    const int n = m_StorLen;
    // Index n is valid, because resetCurves() gives the tables m_StorLen + 1 entries.
    const auto b = [this](int k) { return m_pVelLimBrake[static_cast<std::size_t>(k)]; };
    // Flat means equal to both neighbours, or a flat stretch beginning at the next point: with 20,
    // 20, 15, 15 the second point counts through the pair 15, 15. Clamping makes a missing
    // neighbour equal to the point itself, so the last point of the route always counts as flat.
    return (b(i) == b(std::min(i + 1, n)) && b(i) == b(std::max(i - 1, 0))) ||
           b(std::min(i + 1, n)) == b(std::min(i + 2, n));
}

double CIntegrator::getVelLimVybeg(double x) {
    if (m_pVelLimVybeg.empty()) return 0.0;
    return std::min(m_pVelLimVybeg[static_cast<std::size_t>(pointIndex(x))], operatingAt(x));
}

short CIntegrator::getVelLimVybegType(double x) {
    if (m_pVelLimVybegType.empty()) return 0;
    return m_pVelLimVybegType[static_cast<std::size_t>(pointIndex(x))];
}

bool CIntegrator::IsVelLimVybegNull(double x) {
    // Without a table the answer is true, as if coasting had no curve at x.
    if (m_pVelLimVybegType.empty()) return true;
    const short t = m_pVelLimVybegType[static_cast<std::size_t>(pointIndex(x))];
    return t == kFallingToStop || t == kStop || t == kBeforeStop || t == kRestart;
}

std::string CIntegrator::sGetVelLimVybegType(double x, double v) {
    const short t = getVelLimVybegType(x);
    const double c = getVelLimVybeg(x);
    // The mark tells two things at once: whether v is above the capped coasting curve, and whether
    // the curve there leads to a stop. kRestart gets the ordinary marks, although
    // IsVelLimVybegNull() accepts it.
    if (v <= c) return t == kFallingToStop ? "," : "_";
    return t == kFallingToStop || t == kStop || t == kBeforeStop ? "." : "~";
}

double CIntegrator::getMinVelLimBrake(double x, double length) {
    if (m_pVelLimBrake.empty()) return 0.0;
    // The scan starts one point before x. With x at 10 steps and a length of 5 steps it covers
    // points 9 to 14.
    const int i0 = roundClamped(std::max(x / kStepX - 1.0, 0.0), 0, std::max(m_StorLen - 1, 0));
    // A length that rounds to -1 empties the loop, and the operating limit at x is returned alone.
    int k = roundClamped(length / kStepX, -1, m_StorLen);
    if (i0 + k >= m_StorLen) k = m_StorLen - i0 - 1;
    // The operating limit is taken at x only, not along the stretch.
    double least = operatingAt(x);
    for (int i = i0; i <= i0 + k; ++i) least = std::min(least, m_pVelLimBrake[static_cast<std::size_t>(i)]);
    return least;
}

int CIntegrator::pointBefore(double x) const {
    // The point before the one that holds x; beyond the route the last point itself.
    return std::min(std::max(roundClamped(x / kStepX, 0, m_StorLen) - 1, 0), std::max(m_StorLen - 1, 0));
}

si::xv CIntegrator::getMinVel(double x) {
    if (m_pVelLimVybeg.empty() || m_pVelLimVybegType.empty()) return {};
    const auto& c = m_pVelLimVybeg;
    const auto& t = m_pVelLimVybegType;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    const int i0 = pointBefore(x);
    int j = i0;
    const auto isFeature = [&](int k) {
        const short tk = t[at(k)];
        // Besides the marked codes, a free point followed by a higher free point counts as a
        // minimum, since the curve climbs from there.
        return tk == kLowest || tk == kStop || tk == kBeforeStop || tk == kSectionEnd || tk == kRising ||
               (tk == kCoastFree && t[at(k + 1)] == kCoastFree && c[at(k + 1)] > c[at(k)]);
    };
    while (j < m_StorLen - 1 && !isFeature(j)) ++j;
    // A start inside a rising stretch is a feature at once, so the stretch is passed to the first
    // point after it.
    if (j == i0 && t[at(j)] == kRising)
        while (j < m_StorLen - 1 && t[at(j)] == kRising) ++j;
    // If the search did not move, x is returned instead of the point, which lies behind it. The
    // speed is the raw curve value, not capped by the operating limit.
    return {j == i0 ? x : j * kStepX, c[at(j)]};
}

double CIntegrator::traceVybegCurve(double x) {
    if (m_pVelLimVybeg.empty() || m_pVelLimVybegType.empty()) return 0.0;
    const auto& c = m_pVelLimVybeg;
    const auto& t = m_pVelLimVybegType;
    const int i0 = pointBefore(x);
    int j = i0;
    while (j < m_StorLen - 1) {
        const short tj = t[static_cast<std::size_t>(j)];
        if (tj == kSectionEnd || tj == kBeforeStop || tj == kBeforeSection || tj == kStop) break;
        // Two equal values from a free point on mean the curve has levelled out, which ends the
        // trace.
        if (tj == kCoastFree && c[static_cast<std::size_t>(j)] == c[static_cast<std::size_t>(j + 1)]) break;
        ++j;
    }
    return j == i0 ? x : j * kStepX;
}

double CIntegrator::traceBrakeCurve(double x, double) {
    if (m_pVelLimBrake.empty() || m_pVelLimBrakeType.empty()) return 0.0;
    const auto& b = m_pVelLimBrake;
    const auto& t = m_pVelLimBrakeType;
    const int i0 = pointIndex(x);
    // Measured speed against the coasting curve at the start, decided once for the whole trace.
    // Without a coasting table it is false.
    const bool aboveCoasting =
        !m_pVelLimVybeg.empty() && sensors::dps::v() > m_pVelLimVybeg[static_cast<std::size_t>(i0)];
    int j = i0;
    while (j < m_StorLen - 1) {
        const short tj = t[static_cast<std::size_t>(j)];
        if (tj == kTraceStart || tj == kBrakeFree || tj == kTraceEnd) break;
        const bool released = tj == kWithinRelease || tj == kBeyondRelease || tj == kAfterRelease;
        // A flat stretch after a release ends the trace only for a train running above the
        // coasting curve; otherwise the trace runs on to a code that ends it.
        if (aboveCoasting && released && b[static_cast<std::size_t>(j)] == b[static_cast<std::size_t>(j + 1)]) break;
        ++j;
    }
    return j == i0 ? x : j * kStepX;
}
