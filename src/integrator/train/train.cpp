/*
 * Keeps a train's coaches and derives from them the mass, the running-resistance terms and the
 * brake coefficients. Public methods take the train's lock through Held and may nest, while
 * _recalc and _distribute expect it to be held already. Changes to a range of coaches go through
 * _changeCoaches, which ends in save; that recalculates, and listeners hear of it once the
 * outermost hold is released. Within _recalc the order matters: loads are settled first, then
 * summed, and last corrected against the declared weight.
 */
#include "integrator/train/train.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

#include "facades/rt.h"
#include "kernel/sync/lock.h"
#include "kernel/util/printable.h"

namespace {

/// Running-resistance terms of one coach by resistance class, written for the speed in km/h: a coach of gross
/// weight w tonnes adds w·k0 + k1, w·k2 + k3 and w·k4 + k5 to the constant, linear and quadratic sums.
struct ResistanceRow {
    // Example: a loaded class 0 coach of 80 t adds 80 × 0.7 + 48 = 104 to the constant sum, 0.6 to
    // the linear and 0.015 to the quadratic one.
    double k0, k1, k2, k3, k4, k5;
};
constexpr std::array<ResistanceRow, 4> kLoaded = {{
    {0.7, 48, 0, 0.6, 0, 0.015},
    {0.7, 48, 0, 0.304, 0, 0.0168},
    {0.7, 32, 0, 0.72, 0, 0.012},
    {0.7, 12, 0, 0.4, 0, 0.01},
}};
// Rows 1 and 2 equal those of kLoaded, so the axle-load test changes the result for classes 0 and
// 3 alone.
constexpr std::array<ResistanceRow, 4> kEmpty = {{
    {1.0, 0, 0.044, 0, 0.00024, 0},
    {0.7, 48, 0, 0.304, 0, 0.0168},
    {0.7, 32, 0, 0.72, 0, 0.012},
    {1.0, 0, 0.044, 0, 0.00024, 0},
}};
constexpr double kLoadedAxleLoad = 6.0;  // t per axle: above it a coach runs as loaded

// The locomotive's own share of the resistance sums, per kg of its mass.
constexpr double kLocoConstant = 0.0048;
constexpr double kLocoLinear = 0.000022;
constexpr double kLocoQuadratic = 0.0000007;

// The brake coefficient of the mean axle load rises from 0.5 at 6000 kg to 1.0 at 18000 kg.
constexpr double kLightAxleLoad = 6000.0;         // kg
constexpr double kHeavyAxleLoad = 18000.0;        // kg
constexpr double kWeightTolerance = 100.0;        // kg per coach before the loads are corrected
constexpr double kLoadCorrectionLimit = 50000.0;  // kg

}  // namespace

// Copies the arrays; forces and speeds must both hold count values. A negative count is taken as
// 0.
void CCharPoints::set(int count, int breakCount, const double* forces, const double* speeds, const int* breaks) {
    m_pFPoints.assign(forces, forces + std::max(count, 0));
    m_pVPoints.assign(speeds, speeds + std::max(count, 0));
    m_pNumUglPoints.assign(breaks, breaks + std::max(breakCount, 0));
}

const CCharPoints& CCharPoints::builtInTG() {
    static const CCharPoints tg = [] {
        static constexpr double v[] = {0,     1.2,   2.4,   3.465, 4.8,   6.66,  10.01, 12.49,
                                       15.0,  17.08, 19.41, 20.08, 22.09, 24.1,  26.11, 28.11,
                                       30.12, 32.13, 36.15, 40.17, 54.17, 66.66, 83.34};
        static constexpr double f[] = {81,   82,   83,   85,   90,   138.5, 133.6, 130.9, 128.5, 126.6, 124.4, 108.3,
                                       76.8, 56.4, 44.7, 36.3, 30.6, 26.4,  21.0,  18.0,  13.5,  12.0,  10.5};
        static constexpr int breaks[] = {5, 13};
        CCharPoints c;
        // The counts must match the arrays above, since set receives bare pointers and can't check
        // their lengths.
        c.set(23, 2, f, v, breaks);
        return c;
    }();
    return tg;
}

const CCharPoints& CCharPoints::builtInTM() {
    static const CCharPoints tm = [] {
        static constexpr double v[] = {0, 50, 60};
        static constexpr double f[] = {100, 100, 100};
        CCharPoints c;
        // Null is allowed for the breaks because their count is 0, which leaves an empty list.
        c.set(3, 0, f, v, nullptr);
        return c;
    }();
    return tm;
}

void CCharPoints::print(std::ostream& out, int indent) const {
    printable::tab(out, indent);
    out << "CountPoints=" << CountPoints() << '\n';
    printable::tab(out, indent);
    out << "CountUglPoints=" << CountUglPoints() << '\n';
    printable::tab(out, indent);
    out << "m_pFPoints  ";
    for (const double f : m_pFPoints) out << f << " ";
    out << '\n';
    printable::tab(out, indent);
    out << "m_pVPoints  ";
    for (const double v : m_pVPoints) out << v << " ";
    out << '\n';
    printable::tab(out, indent);
    out << "m_pNumUglPoints  ";
    for (const int i : m_pNumUglPoints) out << i << " ";
    out << '\n';
}

CTrain::CTrain(std::string fileName) : m_fileName(std::move(fileName)) {
    m_coaches.reserve(20);
}

CLocomotiv CTrain::getLoco() const {
    Held g(*this);
    return m_loco;
}
void CTrain::setLocoBandage(int section, double diameter) {
    Held g(*this);
    m_loco.setSectionBandage(section, diameter);
}
int CTrain::getCoachCount() const {
    Held g(*this);
    return static_cast<int>(m_coaches.size());
}
// On false the caller's coach is left untouched.
bool CTrain::getCoach(int i, Coache& coach) const {
    Held g(*this);
    if (i < 0 || i >= static_cast<int>(m_coaches.size())) return false;
    coach = m_coaches[static_cast<std::size_t>(i)];
    return true;
}
std::vector<Coache> CTrain::coaches() const {
    Held g(*this);
    return m_coaches;
}

// Neither recalculates nor saves: mass and resistance keep their former values until a
// recalculation follows.
void CTrain::addCoach(double load, int type) {
    const double length = Train::getCoachLengthByItsType(type);
    Held g(*this);
    m_coaches.emplace_back(load, type, length, false, false, false);
}

// The upper limit is the coach count itself, one past the last index, so callers must still check
// the index. With 5 coaches, 7 and -1 become 5 and 0 and are then swapped to 0 and 5.
void CTrain::clampCoachRange(int& a, int& b) const {
    const int n = getCoachCount();
    a = std::clamp(a, 0, n);
    b = std::clamp(b, 0, n);
    if (a > b) std::swap(a, b);
}

// Both ends are inclusive. With 5 coaches, 3 to 9 is clamped to 3 to 5 and the loop's second test
// stops after coach 4. The save follows even when no coach was in range.
template <class Change>
void CTrain::_changeCoaches(int from, int to, Change&& change) {
    {
        Held g(*this);
        clampCoachRange(from, to);
        for (int i = from; i <= to && i < static_cast<int>(m_coaches.size()); ++i)
            change(m_coaches[static_cast<std::size_t>(i)]);
    }
    // Called after the hold above ends, so that this method doesn't keep the train locked while
    // the file is written.
    save();
}

void CTrain::setCoachesType(int from, int to, int type) {
    _changeCoaches(from, to, [type](Coache& c) { c.setType(type); });
}

// Sets just the flag. The save recalculates without redistribution, so the load stays until a
// redistributing recalculation sets it to 0.
void CTrain::setCoachesEmpty(int from, int to, bool empty) {
    _changeCoaches(from, to, [empty](Coache& c) { c.setEmpty(empty); });
}

// The reference is valid during the callback only, as later changes to the list may move or remove
// the coach.
bool CTrain::changeCoach(int i, const std::function<void(Coache&)>& change) {
    Held g(*this);
    if (i < 0 || i >= static_cast<int>(m_coaches.size())) return false;
    change(m_coaches[static_cast<std::size_t>(i)]);
    return true;
}

void CTrain::setTrainType(int type) {
    Held g(*this);
    m_trainType = type;
}

// Each getter holds the lock for its own call and returns by value, so two calls in a row may see
// different states of the train.
#define KELVO_TRAIN_GETTER(type, name, expr) \
    type CTrain::name() const {              \
        Held g(*this);                       \
        return expr;                         \
    }
KELVO_TRAIN_GETTER(double, getMass, m_mass)
KELVO_TRAIN_GETTER(double, getLength, m_loco.getLength() + m_consistLength)
KELVO_TRAIN_GETTER(double, consistLength, m_consistLength)
KELVO_TRAIN_GETTER(double, consistWeight, m_consistWeight)
KELVO_TRAIN_GETTER(int, getUslVagonCount,
                   static_cast<int>(std::floor(m_consistLength / Train::kConditionalCoach + 0.5)))
KELVO_TRAIN_GETTER(int, getVansBrakeOut, m_vansBrakeOut)
KELVO_TRAIN_GETTER(int, getAxes, m_axes)
KELVO_TRAIN_GETTER(int, trainType, m_trainType)
KELVO_TRAIN_GETTER(int, kind, m_kind)
KELVO_TRAIN_GETTER(int, paramSource, m_paramSource)
KELVO_TRAIN_GETTER(double, A1, m_A1)
KELVO_TRAIN_GETTER(double, A2, m_A2)
KELVO_TRAIN_GETTER(double, A3, m_A3)
KELVO_TRAIN_GETTER(double, brakeLoadCoef, m_brakeLoadCoef)
KELVO_TRAIN_GETTER(double, brakedShare, m_brakedShare)
KELVO_TRAIN_GETTER(double, brakeCoef, m_brakeCoef)
KELVO_TRAIN_GETTER(CCharPoints, TG, m_TG)
KELVO_TRAIN_GETTER(CCharPoints, TM, m_TM)
KELVO_TRAIN_GETTER(unsigned char, wholeTrainUsl, m_wholeTrainUsl)
KELVO_TRAIN_GETTER(bool, simSyncPending, m_simSyncPending)
#undef KELVO_TRAIN_GETTER

void CTrain::setWholeTrainUsl(unsigned char usl) {
    Held g(*this);
    m_wholeTrainUsl = usl;
}
// The flag is used up by the next recalculation on a slave, which tries to take the ground link's
// coaches.
void CTrain::setSimSyncPending(bool pending) {
    Held g(*this);
    m_simSyncPending = pending;
}

void CTrain::recalc(bool redistribute) {
    Held g(*this);
    _recalc(redistribute);
}

// The lock must be held. Locomotive and coach shares are summed, then divided by the train's mass,
// so A1, A2 and A3 are specific values: for a locomotive alone A3 is 0.0048 whatever its section
// count.
void CTrain::_recalc(bool redistribute) {
    const double L = m_loco.getWeight();
    double s0 = L * kLocoConstant, s1 = L * kLocoLinear, s2 = L * kLocoQuadratic;

    // A slave whose coaches came from the ground link just now keeps their loads.
    const bool tookSlaveCoaches = rt::isSlave() && m_simSyncPending && _tryLoadSlave();
    // Taking the slave's coaches saves, and the save runs this method again; the pending flag is
    // cleared before that, so the nested run doesn't try to take them once more.
    if (!tookSlaveCoaches && redistribute) _distribute(m_consistWeight);
    // This also skips the load correction at the end, which would alter the received loads.
    if (tookSlaveCoaches) redistribute = false;

    double gross = 0.0;
    int axles = 0;
    for (const Coache& c : m_coaches) {
        const double w = c.getWeight() / 1000.0;
        const int a = Train::getCoachAxesByItsType(c.getType());
        const auto cls = static_cast<std::size_t>(Train::getCoachResistanceClassByItsType(c.getType()));
        // The limit itself counts as empty: 24 t on 4 axles is 6.0 t per axle and takes the kEmpty
        // row.
        const ResistanceRow& k = w / a > kLoadedAxleLoad ? kLoaded[cls] : kEmpty[cls];
        gross += c.getWeight();
        axles += a;
        s0 += w * k.k0 + k.k1;
        s1 += w * k.k2 + k.k3;
        s2 += w * k.k4 + k.k5;
    }
    const double massT = (L + gross) / 1000.0;
    // The coach rows are for km/h; 0.01296 = 3.6² × 0.001 and 0.0036 = 3.6 × 0.001 turn them to m/s.
    m_A1 = s2 / massT * 0.01296;
    m_A2 = s1 / massT * 0.0036;
    m_A3 = s0 / massT * 0.001;
    m_mass = L + gross;

    // With no declared weight the former coefficient stays.
    if (m_consistWeight != 0.0) {
        // Axles are counted from the coaches, not taken from the declared m_axes. 4000000 kg on
        // 280 axles is 14286 kg each, giving a coefficient of about 0.845.
        const double q = m_consistWeight / std::max(axles, 1);
        if (q <= kLightAxleLoad)
            m_brakeLoadCoef = 0.5;
        else if (q >= kHeavyAxleLoad)
            m_brakeLoadCoef = 1.0;
        else
            m_brakeLoadCoef = q * 0.000041666666666666665 + 0.25;
    }
    const int n = std::max(static_cast<int>(m_coaches.size()), 1);
    // More coaches cut out than there are would make the modelled brake push.
    m_brakedShare = std::clamp(1.0 - static_cast<double>(m_vansBrakeOut) / n, 0.0, 1.0);
    // With 7 of 70 coaches cut out the share is 0.9; a load coefficient of 0.845 then gives about
    // 0.76.
    m_brakeCoef = m_brakedShare * m_brakeLoadCoef;

    if (redistribute && !m_coaches.empty() && m_mass > 0.0) {
        // The mean excess per coach over the declared weight: 70 coaches weighing 4070000 kg
        // against 4000000 declared give 1000 kg, which is taken off each load, hard and empty
        // coaches included.
        const double d = (m_mass - m_consistWeight - L) / static_cast<double>(m_coaches.size());
        if (std::abs(d) > kWeightTolerance) {
            // The mass is summed anew because the clamp may hold back part of the correction.
            m_mass = L;
            for (Coache& c : m_coaches) {
                c.setZagruzka(std::clamp(c.getZagruzka() - d, -kLoadCorrectionLimit, kLoadCorrectionLimit));
                m_mass += c.getWeight();
            }
        }
    }
}

// Spreads the given weight without storing it as the declared one and without recalculating.
void CTrain::distributeZagruzka(double consistWeight) {
    Held g(*this);
    _distribute(consistWeight);
}

// Hard loads are kept but not subtracted before sharing, so the total may exceed W; the correction
// in _recalc deals with that. Tares of 1540000 kg and W of 4000000 kg over 70 adjustable coaches
// give each about 35143 kg.
void CTrain::_distribute(double W) {
    double tares = 0.0;
    int adjustable = 0;
    for (const Coache& c : m_coaches) {
        tares += c.getTare();
        if (!c.isEmpty() && !c.isZagruzkaHard()) ++adjustable;
    }
    const double share = adjustable > 0 ? (W - tares) / adjustable : 0.0;
    for (Coache& c : m_coaches) {
        if (c.isZagruzkaHard()) continue;
        c.setZagruzka(c.isEmpty() ? 0.0 : share);
    }
}

void CTrain::reset() {
    Held g(*this);
    // The built-in characteristics build themselves on their first use.
    m_coaches.clear();
    m_loco.setDefaultBandages();
    // The declared weight now falls on a single assumed axle, so a consist of 18000 kg or more
    // gives a load coefficient of 1.0.
    _recalc(false);
}

void CTrain::addListener(ITrainListener* listener) {
    _listeners.add(listener);
}
void CTrain::removeListener(ITrainListener* listener) {
    _listeners.remove(listener);
}

// Must run with the lock released. getMass takes a hold of its own, but Held clears the pending
// flag before calling here, so its release doesn't start the same notification again.
void CTrain::_notify() const {
    const double mass = getMass();
    _listeners.notify([mass](ITrainListener& l) { l.onTrainChanged(mass); });
}

void CTrain::print(std::ostream& out, int indent) const {
    Held g(*this);
    printable::tab(out, indent);
    out << "[CTrain] = " << '\n';
    printable::tab(out, indent + 1);
    out << " m_loco=";
    m_loco.print(out);
    printable::tab(out, indent + 1);
    // The value printed is in metres, not conditional coaches.
    out << "ConsistLengthUsl:" << m_consistLength << '\n';
    printable::tab(out, indent + 1);
    out << "m_coaches=";
    for (const Coache& c : m_coaches) c.print(out, indent + 1);
    printable::tab(out, indent + 1);
    out << " A1A2A3=" << m_A1 << "," << m_A2 << "," << m_A3 << "," << '\n';
    printable::tab(out, indent + 1);
    out << " TG=" << '\n';
    m_TG.print(out, indent + 2);
    printable::tab(out, indent + 1);
    out << " TM=" << '\n';
    m_TM.print(out, indent + 2);
}
