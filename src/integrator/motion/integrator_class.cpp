// The motion integrator: construction, the resistance and gradient tables, and the motion equation over them.
#include "integrator/motion/integrator_class.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "facades/integrator.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "integrator/motion/train_brake_model.h"
#include "integrator/traction/ftc_model.h"
#include "integrator/train/train.h"
#include "integrator/train/weight_curve.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "platform/clock.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"

namespace {

constexpr double kResistanceFactor = 0.7;
constexpr double kGravity = 9.81;  // m/s²
constexpr double kVelMin = 0.4 / 3.6;
constexpr double kInitialPitfall = 15.0 / 3.6;
constexpr double kVelocityTolerance = 1e-6;  // m/s
// A profile value of 100 gives 0.01 m/s².
constexpr double kGradientScale = 10000.0;   // profile units per m/s² of gradient resistance

std::string programTime() {
    return util::signedTimeToString(os::time(), 0, false, true, false);
}

int kmhTruncated(double v) {
    return util::toInt<int>(v * 3.6);
}

}  // namespace

CIntegrator::CIntegrator() {
    // Stays -1 until calcMainResistence() has sized the velocity tables, so also after the early
    // return below.
    m_VelCount = -1;
    const double started = platform::counterSeconds();
    logs::get(logs::Intgr) << logs::Info << programTime() << " CIntegrator starting..." << std::endl;
    ui::display::clearAdornments();
    const int adornment = ui::addAdornment(0, 5, "     расчет...     "_cp, true);
    m_DataBaseLength = storage::dataBaselength();
    m_maxV = storage::vlims::getMaxVLimUnlocked();
    // One point per step plus the one at coordinate 0: a length of 1000 steps gives 1001 points.
    // The cap of 1e8 keeps the count within int. A zero length still gives one point; a negative
    // one ends in the branch below.
    m_StorLen = util::toInt<int>(std::min(std::floor(m_DataBaseLength / kStepX + 0.5), 1e8)) + 1;
    m_CalcedFrom = m_StorLen;
    if (m_StorLen <= 0) {
        logs::get(logs::Intgr) << logs::Fatal << "CIntegrator not constructed!!!\tm_StorLen = " << m_StorLen
                               << "\t m_maxV = " << kmhTruncated(m_maxV) << std::endl;
        ui::removeAdornment(adornment);
        return;
    }
    m_VelMin = kVelMin;
    // Must be set before recalcResistances(), because these factors are multiplied into the
    // tables, unlike the coefficients on the next line, which are applied at each reading.
    m_ResFactorVybeg = m_ResFactorTjaga = kResistanceFactor;
    m_CoefVybeg = m_CoefTraction = 1.0;
    m_Pitfall = kInitialPitfall;
    // The curves must have their size and starting value, m_maxV, before restructVlims() works on
    // them.
    resetCurves();
    recalcResistances(false);
    restructVlims(true, 0.0, 100000.0);
    // Set last, so that isConstructed() answers true only once the tables and curves are built.
    m_evConstructed.set();
    const double ms = (platform::counterSeconds() - started) * 1000.0;
    logs::get(logs::Intgr) << logs::Info << programTime() << " CIntegrator ok!\tm_StorLen=" << m_StorLen
                           << " m_maxV=" << kmhTruncated(m_maxV) << " " << util::toInt<long long>(ms) << " ms"
                           << std::endl;
    ui::removeAdornment(adornment);
}

CIntegrator::~CIntegrator() {
    os::Lock lock(integrator::lock());
    // Withdrawn before the tables are freed and under the lock, so a caller that holds the lock
    // and sees the event set still has its tables.
    m_evConstructed.reset();
    freeTables();
}

void CIntegrator::freeTables() {
    // Swapping with an empty vector gives the memory back, which clear() need not do. The emptied
    // tables are also what the queries test for before they index.
    for (auto* t : {&m_pUklon, &m_pUklon_rt, &m_pVelLims, &m_pVelLimBrake, &m_pVelLimVybeg, &m_pMainResistenceTjaga,
                    &m_pMainResistenceVibeg, &m_pMainResistenceVibeg_rt})
        std::vector<double>().swap(*t);
    std::vector<std::int16_t>().swap(m_pVelLimBrakeType);
    std::vector<std::int16_t>().swap(m_pVelLimVybegType);
}

bool CIntegrator::isConstructed() {
    if (m_evConstructed.test()) return true;
    logs::get(logs::Intgr) << logs::Fatal << "CIntegrator::isConstructed not constructed" << std::endl;
    return false;
}

// Rounds halves upwards (2.5 gives 3, -1.5 gives -1) and then clamps. The clamp comes before the
// cast, since casting a double outside the range of int is undefined. The negated comparison sends
// a value that is not a number to lo.
int CIntegrator::roundClamped(double q, int lo, int hi) {
    const double r = std::floor(q + 0.5);
    if (!(r >= lo)) return lo;
    if (r > hi) return hi;
    return static_cast<int>(r);
}

int CIntegrator::pointIndex(double x) const {
    // The nearest point, not the one at or before x: 3.4 steps give 3, 3.5 give 4. Coordinates off
    // the route fall on its first or last point. An empty route also gives 0, so callers must
    // check that the table is not empty.
    return roundClamped(x / kStepX, 0, std::max(m_StorLen - 1, 0));
}

int CIntegrator::velocityIndex(double v) {
    return roundClamped(v / kStepV, 0, kVelCount - 1);
}

int CIntegrator::clampPoint(int i) const {
    return std::clamp(i, 0, std::max(m_StorLen - 1, 0));
}

bool CIntegrator::useRt() const {
    // Asked anew at each call, so a change of role switches the tables at the next query.
    return rt::isMaster();
}

void CIntegrator::resetCurves() {
    // One entry more than there are points, so that code looking at the next point can read past
    // the last one. m_StorLen must not be negative here; the constructor returns earlier in that
    // case.
    const std::size_t n = static_cast<std::size_t>(m_StorLen) + 1;
    for (auto* t : {&m_pVelLims, &m_pVelLimBrake, &m_pVelLimVybeg}) t->assign(n, m_maxV);
    m_pVelLimBrakeType.assign(n, 0);
    m_pVelLimVybegType.assign(n, 0);
}

// --- Resistance tables ---------------------------------------------------------------------------------------------

bool CIntegrator::recalcResistances(bool) {
    os::Lock lock(integrator::lock());
    // Must come before calcMainResistence(), which passes on the inverse of the train mass that is
    // set here.
    calcUklon();
    calcMainResistence();
    return true;
}

void CIntegrator::calcUklon() {
    // The distributed-traction tables are built whatever the role, so that a locomotive that becomes master later
    // finds them.
    const CTrainWeightCurve own(integrator::train::single());
    m_TrainLength = own.getLength();
    m_TrainMass = own.getMass();
    _bCalcUklon(m_pUklon, own);
    const CTrainWeightCurve coupled(integrator::train::rt());
    m_TrainLength_rt = coupled.getLength();
    m_TrainMass_rt = coupled.getMass();
    _bCalcUklon(m_pUklon_rt, coupled);
}

// Fills the table with the gradient resistance, in m/s², for the head at each point: the chunks
// under the train are walked from tail to head, and each one's gradient is weighted by the share
// of the train's mass standing on it. A long train therefore feels a mean of several gradients,
// not the one under its head.
void CIntegrator::_bCalcUklon(std::vector<double>& table, const CTrainWeightCurve& curve) {
    const double started = platform::counterSeconds();
    auto& log = logs::get(logs::Intgr);
    log << logs::Debug << programTime() << " _bCalcUklon...";
    table.assign(static_cast<std::size_t>(m_StorLen) + 1, 0.0);
    // Copied once, so that the loop over the points does not query the route storage for each
    // chunk again.
    std::vector<storage::profile::elem> chunks(static_cast<std::size_t>(std::max(storage::profile::size(), 0)));
    for (std::size_t k = 0; k < chunks.size(); ++k) chunks[k] = storage::profile::byIndex(static_cast<int>(k));
    const double L = curve.getLength();
    const double M = curve.getMass();
    for (int i = 0; i <= m_StorLen - 2; ++i) {
        const double x = i * kStepX;
        // Near the start of the route the train reaches back beyond coordinate 0. That part adds
        // nothing to the sum, but the sum is still divided by the whole mass.
        const double tail = std::max(x - L, 0.0);
        // The chunk that holds the tail; before the first chunk the first one, beyond the last none (level).
        auto it = std::upper_bound(chunks.begin(), chunks.end(), tail,
                                   [](double t, const storage::profile::elem& c) { return t < c.begin; });
        std::size_t k = it == chunks.begin() ? 0 : static_cast<std::size_t>(it - chunks.begin()) - 1;
        // The tail is past the end of the chunk found, so the loop is skipped and the gradient is
        // 0.
        if (k < chunks.size() && chunks[k].end <= tail && chunks[k].begin <= tail) k = chunks.size();
        double sum = 0.0;
        double acc = 0.0;
        for (; k < chunks.size(); ++k) {
            const double b = chunks[k].begin;
            double len = chunks[k].end - b;
            // Trims the chunk to the part under the train. With the tail at 1200 and the head at
            // 2000, chunk 1000–1500 gives 500 - 200 = 300 m, and chunk 1500–2500 gives 2000 - 1500
            // = 500 m, together the 800 m of the train.
            const bool last = b + len > x;
            if (last) len = x - b;
            if (b < tail) len -= tail - b;
            len = std::max(len, 0.0);
            // acc is the distance already covered from the tail; the cap keeps the mass lookup
            // within the train's length.
            const double p = std::min(acc + len, L);
            const double dm = std::abs(curve.getMassAt(p) - curve.getMassAt(acc));
            sum += chunks[k].U / kGradientScale * dm;
            acc += len;
            if (last) break;
        }
        // A train without mass gets a level track instead of a division by zero.
        table[static_cast<std::size_t>(i)] = M > 0.0 ? sum / M : 0.0;
    }
    // The last two points are never under a computed head position: they repeat the one before.
    if (m_StorLen >= 2) {
        const double before = table[static_cast<std::size_t>(m_StorLen - 2)];
        table[static_cast<std::size_t>(m_StorLen - 1)] = before;
        table[static_cast<std::size_t>(m_StorLen)] = before;
    }
    const double ms = (platform::counterSeconds() - started) * 1000.0;
    log << " ok!"
        << " " << util::toInt<long long>(ms) << " ms" << std::endl;
}

void CIntegrator::calcMainResistence() {
    m_VelCount = kVelCount;
    m_pMainResistenceTjaga.assign(kVelCount, 0.0);
    m_pMainResistenceVibeg.assign(kVelCount, 0.0);
    m_pMainResistenceVibeg_rt.assign(kVelCount, 0.0);
    const CTrain& own = integrator::train::single();
    const CTrain& coupled = integrator::train::rt();
    const double a1 = own.A1(), a2 = own.A2(), a3 = own.A3();
    const double r1 = coupled.A1(), r2 = coupled.A2(), r3 = coupled.A3();
    for (int i = 0; i < kVelCount; ++i) {
        // Entry i holds the resistance at (i + 1) × 2 km/h.
        const double v = (i + 1) * kStepV;
        // The resistance is a quadratic in speed, A1·v² + A2·v + A3. Traction and coasting share
        // it and differ only by their factor: w = 0.002 with factor 0.7 gives 0.002 × 0.7 × 9.81 ≈
        // 0.0137 m/s².
        const double w = (a1 * v + a2) * v + a3;
        const double wRt = (r1 * v + r2) * v + r3;
        m_pMainResistenceTjaga[static_cast<std::size_t>(i)] = w * m_ResFactorTjaga * kGravity;
        m_pMainResistenceVibeg[static_cast<std::size_t>(i)] = w * m_ResFactorVybeg * kGravity;
        m_pMainResistenceVibeg_rt[static_cast<std::size_t>(i)] = wRt * m_ResFactorVybeg * kGravity;
    }
    // The traction model gets the own train's mass, not the coupled one's; without a positive mass
    // it keeps its previous value.
    if (m_TrainMass > 0.0) ftcont::setInverseMass(1.0 / m_TrainMass);
}

// --- Motion equation -----------------------------------------------------------------------------------------------

bool CIntegrator::checkVelocity(double& stored, double v) {
    // Counts the calls since the last out-of-range speed; the warning reports the number and
    // starts it again.
    ++m_checkCount;
    auto& log = logs::get(logs::Intgr);
    const char* what = nullptr;
    double limit = 0.0;
    if (v < 0.0) {
        what = " CIntegrator v<0   \t";
        // A negative speed is replaced by 0: v = -0.01 leaves 0.0 in stored, logs twice and
        // returns false. The result says that v was out of range, not that the correction failed.
        limit = v < kVelocityTolerance ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    } else if (v > kModelMaxVelocity) {
        what = " CIntegrator v>200 \t";
        limit =
            v + kVelocityTolerance > kModelMaxVelocity ? kModelMaxVelocity : std::numeric_limits<double>::quiet_NaN();
    } else {
        return true;
    }
    log << logs::Warn << programTime() << what << stored << "\t" << v << " " << m_checkCount << std::endl;
    m_checkCount = 0;
    if (!std::isnan(limit)) {
        stored = limit;
        log << logs::Fatal << programTime() << " CIntegrator Set   \t" << stored << "\t" << v << std::endl;
    }
    return false;
}

// Logs that a table is absent and returns the caller's substitute, so the computation goes on with
// a number. Callers get no other sign of the failure than the log line.
double CIntegrator::fixedOnMissing(const char* text, double value, bool withTime) const {
    auto& log = logs::get(logs::Intgr);
    log << logs::Fatal;
    if (withTime) log << programTime();
    log << text << std::endl;
    return value;
}

double CIntegrator::trainAccelSum(double x, double v, bool traction) {
    if (m_pUklon.empty() || m_pMainResistenceVibeg.empty())
        return fixedOnMissing("trainAccelSum !m_pUklon || !m_pMainResistenceVibeg", 100.0, false);
    // The same variable goes in by reference and by value, so this corrects the local v before it
    // is used as an index.
    checkVelocity(v, v);
    const auto iv = static_cast<std::size_t>(velocityIndex(v));
    const auto ix = static_cast<std::size_t>(pointIndex(x));
    // The tables hold resistance, hence the minus: 0.02 of running resistance on a descent of
    // -0.03 gives +0.01 m/s². Traction uses the own train's tables in every role; only the
    // coasting case below switches to the coupled train's.
    if (traction) return -(m_CoefTraction * m_pMainResistenceTjaga[iv] + m_pUklon[ix]);
    if (useRt()) {
        if (m_pUklon_rt.empty() || m_pMainResistenceVibeg_rt.empty())
            return fixedOnMissing("trainAccelSum !m_pUklon_rt || !m_pMainResistenceVibeg_rt", 100.0, false);
        return -(m_CoefVybeg * m_pMainResistenceVibeg_rt[iv] + m_pUklon_rt[ix]);
    }
    return -(m_CoefVybeg * m_pMainResistenceVibeg[iv] + m_pUklon[ix]);
}

double CIntegrator::trainAccelSum(double x, double v, double current, double maxForce, unsigned int position, bool) {
    if (m_pUklon.empty() || m_pMainResistenceVibeg.empty())
        return fixedOnMissing("trainAccelSum ( !m_pUklon || !m_pMainResistenceVibeg)", 100.0, true);
    double outCurrent = 0.0, outVoltage = 0.0, outForce = 0.0;
    // When there is no traction this sets outCurrent to 0, so the force below is looked up for
    // zero current.
    tractionState(current, maxForce, v, static_cast<int>(position), &outCurrent, &outVoltage, &outForce);
    const double force = std::min(ftcont::tractionForce(outCurrent, 0), maxForce);
    // The type of the third argument chooses the overload: a double is a force in N, a bool asks
    // for plain traction or coasting resistance.
    return trainAccelSum(x, v, force);
}

double CIntegrator::trainAccelSum(double x, double v, double force) {
    if (m_pUklon.empty() || m_pMainResistenceVibeg.empty())
        return fixedOnMissing("trainAccelSum ( !m_pUklon || !m_pMainResistenceVibeg)", 100.0, true);
    checkVelocity(v, v);
    const auto iv = static_cast<std::size_t>(velocityIndex(v));
    const auto ix = static_cast<std::size_t>(pointIndex(x));
    const double m = integrator::train::single().getMass();
    const double base = -m_CoefTraction * m_pMainResistenceTjaga[iv] - m_pUklon[ix];
    // 300000 N on 6000000 kg adds 0.05 m/s². Without a positive mass the force is left out.
    return m > 0.0 ? base + force / m : base;
}

double CIntegrator::trainAccelSum(double x, double v, double pressureDrop, double sinceApplication,
                                  double untilRelease) {
    if (m_pUklon.empty() || m_pMainResistenceVibeg.empty())
        return fixedOnMissing("trainAccelSum ( !m_pUklon || !m_pMainResistenceVibeg)", 100.0, false);
    checkVelocity(v, v);
    const auto iv = static_cast<std::size_t>(velocityIndex(v));
    const auto ix = static_cast<std::size_t>(pointIndex(x));
    const double m = integrator::train::single().getMass();
    const double force = integrator::TrainBrakeModel(pressureDrop).force(v, sinceApplication, untilRelease, true);
    // Braking is laid over the coasting resistance, since traction is off. The own train's tables
    // are used here, also when this locomotive is the master.
    const double base = -m_CoefVybeg * m_pMainResistenceVibeg[iv] - m_pUklon[ix];
    return m > 0.0 ? base - force / m : base;
}

bool CIntegrator::tractionState(double current, double maxForce, double v, int position, double* outCurrent,
                                double* outVoltage, double* outForce) {
    constexpr double kLeastCurrent = 0.1;  // A
    constexpr double kLeastForce = 10.0;   // N
    // Either value below its threshold means no traction: 0.05 A gives false and three zeros,
    // whatever maxForce is.
    if (current < kLeastCurrent || maxForce < kLeastForce) {
        *outCurrent = *outVoltage = *outForce = 0.0;
        return false;
    }
    // The speed matters only in emulation, where the motor model derives the voltage from it;
    // otherwise the measured voltage is read.
    checkVelocity(v, v);
    *outCurrent = current;
    *outVoltage = sensors::isEmulation() ? ftcont::motorVoltage(current, v, position)
                                         : sensors::voltage::Ueng(consts::OwnSection, 1);
    *outForce = std::min(ftcont::tractionForce(current, position), maxForce);
    return true;
}

double CIntegrator::mainResistenceTjaga(double v) {
    if (m_pMainResistenceTjaga.empty())
        return fixedOnMissing("mainResistenceTjaga m_pMainResistenceTjaga", 100.0, false);
    checkVelocity(v, v);
    // The coefficient is multiplied in at reading, so a new one acts without rebuilding the table.
    // Unlike mainResistenceVibeg(), this does not switch to the coupled train.
    return m_CoefTraction * m_pMainResistenceTjaga[static_cast<std::size_t>(velocityIndex(v))];
}

double CIntegrator::mainResistenceVibeg(double v) {
    const std::vector<double>& table = useRt() ? m_pMainResistenceVibeg_rt : m_pMainResistenceVibeg;
    if (table.empty()) return fixedOnMissing("trainAccelSum ( !m_pUklon || !m_pMainResistenceVibeg)", 100.0, false);
    checkVelocity(v, v);
    return m_CoefVybeg * table[static_cast<std::size_t>(velocityIndex(v))];
}

double CIntegrator::uklonResistence(double x) {
    const std::vector<double>& table = useRt() ? m_pUklon_rt : m_pUklon;
    // The substitute is negative here, so to a caller it looks like an extremely steep descent.
    if (table.empty()) return fixedOnMissing("uklonResistence", -100.0, false);
    return table[static_cast<std::size_t>(pointIndex(x))];
}

// Returns the coordinate of the lowest gradient resistance between x1 and x2, given in either
// order, not the resistance itself. Only an absent table gives -100.0 instead.
double CIntegrator::uklonResistenceMin(double x1, double x2) {
    const bool rtTable = useRt();
    const std::vector<double>& table = rtTable ? m_pUklon_rt : m_pUklon;
    if (table.empty())
        return fixedOnMissing(rtTable ? "uklonResistenceMin2 m_pUklon_rt" : "uklonResistenceMin m_pUklon", -100.0,
                              false);
    const double lower = std::min(x1, x2);
    const double higher = std::max(x1, x2);
    const int lo = pointIndex(lower);
    const int hi = pointIndex(higher);
    if (lo == hi) return higher;
    int best = lo;
    // The point of the higher end is left out, and on a tie the farther point wins: values 5, 2,
    // 2, 1 at points 10 to 13 give point 12.
    for (int i = lo; i < hi; ++i)
        if (table[static_cast<std::size_t>(i)] <= table[static_cast<std::size_t>(best)]) best = i;
    // If the first point is the lowest, the caller's own coordinate is returned, not the grid
    // point nearest to it.
    return best == lo ? lower : best * kStepX;
}

void CIntegrator::setCoefVybeg(double k) {
    // A value that isValidCoef() refuses is dropped without a log line and the old one stays.
    // Resistance queries use the new value from the next call on; speed curves already computed
    // are not touched here.
    if (isValidCoef(k)) m_CoefVybeg = k;
}

void CIntegrator::setCoefTraction(double k) {
    // Acts on the traction resistance alone; coasting and braking read m_CoefVybeg.
    if (isValidCoef(k)) m_CoefTraction = k;
}
