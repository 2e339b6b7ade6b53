/*
 * Turns motor currents and speed into the traction and electric-brake forces of the whole
 * locomotive. Two separate routes lead there: the table route interpolates a flux factor and
 * multiplies it by current and motor count, while the polynomial route serves the motor voltage
 * and the model's own force from two currents. The free functions at the end either forward to the
 * single model or combine the table helpers directly. The ratios follow the sensors only after
 * init, which loads the model, sets them, signals the event and then registers the model as a
 * sensor listener.
 */
#include "integrator/traction/ftc_model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/traction/magnetisation.h"
#include "integrator/train/locomotive.h"
#include "kernel/error.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/event.h"
#include "kernel/util/cp1251.h"

IFtcData::~IFtcData() = default;

namespace ftcont {
namespace {

constexpr int kMotorsPerSection = 4;
constexpr double kTableForceFactor = 65.7;  // N per A per unit of flux factor, one motor

constexpr std::array<double, 4> kColumnCurrent = {0, 435, 870, 1305};  // A
constexpr std::array<double, 4> kTableFieldFactor = {1.0, 0.74, 0.57, 0.48};
// Used with the polynomial, as kTableFieldFactor is with the table, so the two sets are not
// interchangeable. Even stage 0 lies below the armature current here: 1000 A gives about 968.6 A
// of field.
constexpr std::array<double, 4> kPolynomialFieldFactor = {0.9686346863468634, 0.7253931568105311, 0.5157170923379175,
                                                          0.4040722082283795};
constexpr int kMaxArmatureCurrent = 1200;  // A
constexpr int kMaxFieldCurrent = 900;      // A, two-current form

int roundCurrent(double x) {
    const double r = std::floor(x + 0.5);
    if (!(r > -1e9 && r < 1e9)) return r > 0 ? 1000000000 : -1000000000;  // also NaN: far outside the table
    return static_cast<int>(r);
}

/// The flux factor at whole currents a (armature) and f (field); -2 or -3 where the table has no value.
double lookup(int a, int f) {
    // Nothing below checks the indices, so callers must pass a from 0 to 1305 and f from 0 to
    // 1200. A field current between two rows uses both neighbours; on an exact multiple of 50 both
    // are the same row, which keeps 1200 A from reaching past the last one.
    const int r = f / 50;
    const int r2 = f % 50 == 0 ? r : r + 1;
    // Below 150 A the zero-armature column is taken as it stands; above that, c is the right-hand
    // column of the pair to interpolate between.
    const int c = a < 150 ? 0 : a <= 435 ? 1 : a <= 870 ? 2 : 3;
    const auto at = [](int row, int col) {
        return kMagnetisation[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    };
    // The -1 markers must be caught before interpolation, which would otherwise blend them into a
    // plausible flux. An armature current of 435 A with a field of 120 A lands on row 2, which has
    // no value there, and gives -2.
    if (c >= 1) {
        if (at(r, c) < 0 || at(r, c - 1) < 0) return -2;
        if (r2 != r && (at(r2, c) < 0 || at(r2, c - 1) < 0)) return -3;
    }
    const auto rowValue = [&](int row) -> double {
        if (c == 0 || a == 435 || a == 870 || a == 1305) return at(row, c);
        const auto col = static_cast<std::size_t>(c);
        // Weights the left column by the distance to the right one. For 625 A and a field of 850
        // A, row 17 gives 1015 + 16 * 245 / 435, about 1024, so the flux factor is 1.024.
        return at(row, c) + (at(row, c - 1) - at(row, c)) * (kColumnCurrent[col] - a) /
                                (kColumnCurrent[col] - kColumnCurrent[col - 1]);
    };
    // The factor 0.02 is one over the row step of 50 A. A field of 320 A with 100 A in the
    // armature gives 617 + 20 * 76 * 0.02 = 647.4, returned as 0.6474.
    const double y = r2 == r ? rowValue(r) : rowValue(r) + (f - 50 * r) * (rowValue(r2) - rowValue(r)) * 0.02;
    return y * 0.001;
}

// Currents beyond the limits take the flux at the limit, which also keeps the indices inside the
// table.
double twoCurrentFlux(double ia, double ifld) {
    return lookup(std::clamp(roundCurrent(ia), 0, kMaxArmatureCurrent),
                  std::clamp(roundCurrent(ifld), 0, kMaxFieldCurrent));
}

// The same current flows through armature and field here. Unlike the two-current form, a current
// outside 0..1200 A is refused with -1, which motorForce turns into no force.
double fullFieldFlux(double i) {
    const int x = roundCurrent(i);
    if (x < 0 || x > kMaxArmatureCurrent) return -1;
    return lookup(x, x);
}

// The negative codes of the lookups end here as a force of 0, so they never reach a sum.
double motorForce(double flux, double ia) {
    return flux <= 0.0 ? 0.0 : flux * kTableForceFactor * ia;
}

int motors() {
    return CLocomotiv::sections() * kMotorsPerSection;
}

std::atomic<double> theInverseMass{0.0};

// Created on first use, so isConstructed can be asked before init has run.
os::CEvent& constructed() {
    static os::CEvent event(false, "ftcont_constructed");
    return event;
}

// Armature and field current limits of the largest electric-brake force.
constexpr double kLowSpeed = 17.5;                                 // m/s (63 km/h)
constexpr double kHighSpeed = 22.2222;                             // m/s (80 km/h)
constexpr double kLowArmature = 625.0, kHighArmature = 700.0;      // A
constexpr double kLowSpeedField = 850.0, kHighSpeedField = 650.0;  // A

}  // namespace

// A sixth-degree polynomial evaluated from the highest power down. Its scale is not that of the
// table: 100 A gives about 0.0182 here against 0.212 there, so each needs its own force constant.
// At 0 A the result is slightly negative, not exactly zero.
double magnetisation(double x) {
    return ((((((1.207326548284287e-19 * x - 6.205680129095226e-16) * x + 1.195591748263419e-12) * x -
               1.007201572692485e-09) *
                  x +
              2.381658157411138e-07) *
                 x +
             1.671368123020556e-4) *
            x) -
           5.00427031339526e-07;
}

bool CFtcTable::contains(int key) {
    return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
}

bool CFtcTable::_lookup(double* out, double vKmh, int position, int stage, bool force) const {
    *out = 0.0;
    // Positions count from 1 and stages from 0. The negated comparison also refuses NaN, and the
    // bound of 199 keeps the rounded-up speed inside the 200 entries of a curve.
    if (position < 1 || position > m_positionCount || stage < 0 || stage > m_stageCount || !(vKmh >= 0.0) ||
        vKmh > 199.0 || m_curves.empty())
        return false;
    const auto& byStage = m_curves[static_cast<std::size_t>(position - 1)];
    if (byStage.size() <= static_cast<std::size_t>(stage)) return false;
    const FtcCurve& curve = byStage[static_cast<std::size_t>(stage)];
    const double* t = force ? curve.force : curve.current;
    const double lo = std::floor(vKmh), hi = std::ceil(vKmh);
    const auto il = static_cast<std::size_t>(lo), ih = static_cast<std::size_t>(hi);
    *out = lo != hi ? ((vKmh - lo) * t[ih] - (vKmh - hi) * t[il]) / (hi - lo) : t[il];
    return true;
}

bool CFtcTable::lookupForce(double* out, double vKmh, int position, int stage) {
    return _lookup(out, vKmh, position, stage, true);
}
bool CFtcTable::lookupCurrent(double* out, double vKmh, int position, int stage) {
    return _lookup(out, vKmh, position, stage, false);
}
bool CFtcTable::load(const char*) {
    return true;
}

bool CFtcBrake::load(const char*) {
    return true;
}

bool CFtcBrake::maxForce(double v, double* force) const {
    if (!(v >= 0.0)) return false;
    // The armature current climbs by 75 A over the 17 km/h between the two speeds, meeting 700 A
    // at the upper one. At 20 m/s it is 625 + 2.5 * 3.6 * 75 / 17, about 664.7 A.
    double armature = kLowArmature;
    if (v > kHighSpeed)
        armature = kHighArmature;
    else if (v >= kLowSpeed)
        armature = kLowArmature + (v - kLowSpeed) * 3.6 * 75.0 / 17.0;
    double field = v <= kLowSpeed ? kLowSpeedField : kHighSpeedField;
    // The controller's limit caps armature and field alike, so a limit of 600 A brings both down
    // to 600 A at low speed.
    const double limit = controller::getEL_BR_IarmMax();
    if (armature >= limit) armature = limit;
    if (field >= limit) field = limit;
    *force = electrobrakeForce(armature, field);
    return true;
}

IFtcModel::~IFtcModel() = default;

bool CFtcModel::load(const char* firstPath, const char* secondPath) {
    return m_data.load(firstPath) && m_brake.load(secondPath);
}

void CFtcModel::setVoltage(double) {
    m_voltageRatio = 1.0;
}

void CFtcModel::onSensorEvent(int code) {
    if (code == static_cast<int>(sensors::SensorEvent::ContactLineVoltageSet)) setVoltage(sensors::voltage::Ucat());
}

bool CFtcModel::isWithinLimits(int position, int stage, double v, double maxCurrent, double maxVoltage) const {
    double i = 0.0;
    // The limits are tested on the current as the table holds it, before the ratios that current()
    // applies. Both comparisons are strict, so a value equal to its limit fails.
    if (!m_data._lookup(&i, v * 3.6, position, stage, false)) return false;
    return motorVoltage(i, v, stage) < maxVoltage && i < maxCurrent;
}

double CFtcModel::current(int position, int stage, double v) const {
    double i = 0.0;
    if (!m_data._lookup(&i, v * 3.6, position, stage, false)) return 0.0;
    return i * m_bandageRatio / m_voltageRatio;
}

double CFtcModel::force(int position, int stage, double v) const {
    double f = 0.0;
    if (!m_data._lookup(&f, v * 3.6, position, stage, true)) return 0.0;
    return f * m_bandageRatio * CLocomotiv::sections() * 0.5;
}

double CFtcModel::maxElectrobrakeForce(double v) const {
    double force = 0.0;
    return m_brake.maxForce(v, &force) ? force : 0.0;
}

double CFtcModel::motorVoltage(double i, double v, int stage) const {
    // One part grows with flux and speed, the other with the current alone. At standstill only the
    // second remains: 500 A gives 46.18 V. A larger wheel turns more slowly at the same speed,
    // hence the division by the ratio.
    return magnetisation(fieldCurrent(i, stage)) / m_bandageRatio * v * 770.832 + i * 0.09236;
}

double CFtcModel::secondMotorVoltage(double i, double v, int stage) const {
    return motorVoltage(i, v, stage);
}

double CFtcModel::voltageAt(int position, int stage, double v) const {
    return motorVoltage(current(position, stage, v), v, stage);
}

double CFtcModel::tractionForceOfCurrents(double ia, double ifld) const {
    return magnetisation(ifld) / m_bandageRatio * ia * 628.65632 * m_voltageRatio * CLocomotiv::sections() * 0.5 * 9.81;
}

// Built on the first call, which the language makes thread-safe; until init or a setter changes
// them, both ratios are 1.0.
CFtcModel& theModel() {
    static CFtcModel model;
    return model;
}

void init() {
    const std::string data = kernel::getPath(kernel::kPathTraction);
    if (!theModel().load((data + "ftc_vl85.dat").c_str(), (data + "ftc_rv85.dat").c_str()))
        throw kernel::Error(std::string("невозможно загрузить тяговые характеристики ftc_*.dat"_cp));
    theModel().setVoltage(sensors::voltage::Ucat());
    setBandage(sensors::dps::rim());
    // Signalled after the load and both ratios, so whoever waits for it finds them set; a failed
    // load throws before this point.
    constructed().signal();
    sensors::addListener(&theModel());
}

bool isConstructed() {
    return constructed().test();
}
IFtcData* getIFtcData() {
    return theModel().getData();
}
double force(int position, int stage, double v) {
    return theModel().force(position, stage, v);
}
double current(int position, int stage, double v) {
    return theModel().current(position, stage, v);
}
// With the nominal 1.205 m, a wheel worn to 1.145 m gives a ratio of about 0.95.
void setBandage(double diameter) {
    // A diameter of 0 or less (not set, or a wrong entry) would zero or reverse every force.
    theModel().setBandageRatio(diameter > 0.0 ? diameter / theModel().nominalBandage() : 1.0);
}
void setInverseMass(double inverseMass) {
    theInverseMass = inverseMass;
}
double maxElectrobrakeAccel(double v) {
    return theModel().maxElectrobrakeForce(v) * theInverseMass;
}
double effectiveCurrent(double current) {
    return current;
}
double motorVoltage(double current, double v, int stage) {
    return theModel().motorVoltage(current, v, stage);
}
double fieldCurrent(double current, int stage) {
    if (stage < 0 || stage > 3) return 0.0;
    return current * kPolynomialFieldFactor[static_cast<std::size_t>(stage)];
}
double tractionForceOfCurrents(double armatureCurrent, double fieldCurrent) {
    return theModel().tractionForceOfCurrents(armatureCurrent, fieldCurrent);
}
double electrobrakeForce(double armatureCurrent, double fieldCurrent) {
    return motorForce(twoCurrentFlux(armatureCurrent, fieldCurrent), armatureCurrent) * motors();
}
double tractionForce(double current, int stage) {
    if (stage == 0) return motorForce(fullFieldFlux(current), current) * motors();
    if (stage < 0 || stage > 3) return 0.0;
    // At stage 2, 800 A in the armature leaves 456 A in the field, a flux factor of about 0.788
    // and some 41.4 kN per motor.
    return motorForce(twoCurrentFlux(current, current * kTableFieldFactor[static_cast<std::size_t>(stage)]), current) *
           motors();
}

}  // namespace ftcont
