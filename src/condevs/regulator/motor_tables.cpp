#include "condevs/regulator/motor_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "condevs/regulator/traction_regulator_settings.h"
#include "integrator/traction/magnetisation.h"
#include "kernel/util/to_int.h"

namespace condevs {
namespace {

constexpr double kForceFactor = 65.7;  // N per ampere and unit of flux coefficient

constexpr int kRowStep = 50;                                        // A of field current per table row
constexpr std::array<int, 4> kColumnCurrent = {0, 435, 870, 1305};  // A of armature current
constexpr int kInterpolatedFrom = 150;                              // A: below it the column of 0 A stands alone
constexpr int kNoValue = -1;

using ftcont::kMagnetisation;  // row r is the field current 50 × r A

constexpr int kMaxArmature = 1200;  // A
constexpr int kMaxField = 900;      // A, of the separately fed field
constexpr int kMaxSeries = 1200;    // A

double flux(int Ia, int Ib) {
    const int r = Ib / kRowStep;
    const int r2 = Ib % kRowStep == 0 ? r : r + 1;
    const int c = Ia > kColumnCurrent[2] ? 3 : Ia > kColumnCurrent[1] ? 2 : Ia >= kInterpolatedFrom ? 1 : 0;
    if (c > 0) {
        if (kMagnetisation[r][c] <= kNoValue || kMagnetisation[r][c - 1] <= kNoValue) return -2.0;
        if (r2 != r && (kMagnetisation[r2][c] <= kNoValue || kMagnetisation[r2][c - 1] <= kNoValue)) return -3.0;
    }
    const auto row = [&](int i) -> double {
        if (c == 0) return kMagnetisation[i][0];
        const double hi = kMagnetisation[i][c];
        const double lo = kMagnetisation[i][c - 1];
        return hi + double(kColumnCurrent[c] - Ia) * (lo - hi) / double(kColumnCurrent[c] - kColumnCurrent[c - 1]);
    };
    double value = row(r);
    if (r2 != r) value += double(Ib - kRowStep * r) * (row(r2) - value) / kRowStep;
    return value / 1000.0;
}

int forceOf(int Ia, double coefficient) {
    return coefficient > 0.0 ? util::toInt<int>(Ia * kForceFactor * coefficient) : 0;
}

const std::vector<int>& seriesTable() {
    static const std::vector<int> table = [] {
        std::vector<int> t(kMaxSeries + 1, 0);
        for (int i = 1; i <= kMaxSeries; ++i) t[i] = forceOf(i, fluxSeries(i));
        return t;
    }();
    return table;
}

// About 4.3 MB, built once: the regulators take the force of a current pair many times per step.
const std::vector<int>& forceCache() {
    static const std::vector<int> table = [] {
        std::vector<int> t(std::size_t(kMaxArmature + 1) * (kMaxField + 1), 0);
        for (int i = 0; i <= kMaxArmature; ++i)
            for (int j = 0; j <= kMaxField; ++j) t[std::size_t(i) * (kMaxField + 1) + j] = forceOf(i, fluxIab(i, j));
        return t;
    }();
    return table;
}

int nearest(double current) {
    return util::toInt<int>(std::floor(current + 0.5));
}

// Force limits by speed, N per motor: curve A of the full field, curve B of the weakened field.
constexpr std::array<double, 15> kLimitSpeed = {0, 10, 20, 30, 40, 49, 53, 58, 60, 65, 70, 80, 90, 100, 110};  // km/h
constexpr std::array<double, 15> kCurveA = {90000, 78000, 73500, 70500, 68000, 66500, 50000, 36500,
                                            35000, 28000, 23000, 18000, 13500, 10500, 8500};
constexpr std::array<double, 15> kCurveB = {90000, 78000, 73500, 70500, 68000, 67000, 66000, 65000,
                                            60000, 50000, 43000, 32000, 25000, 21000, 18000};
constexpr double kWeakFieldHighSpeed = 60.0;  // km/h: above it a weakened field adds
constexpr double kWeakFieldBonus = 4000.0;    // N

}  // namespace

double fluxIab(int Ia, int Ib) {
    if (Ib < 0 || Ib > kMaxField || Ia < 0 || Ia > kMaxArmature) return -1.0;
    return flux(Ia, Ib);
}

double fluxSeries(int I) {
    if (I < 0 || I > kMaxSeries) return -1.0;
    return flux(I, I);
}

double ItoF(int I) {
    return seriesTable()[std::clamp(I, 0, kMaxSeries)];
}

double IabtoF(double Ia, double Ib, bool cached) {
    if (cached) {
        const int i = std::clamp(nearest(Ia), 0, kMaxArmature);
        const int j = std::clamp(nearest(Ib), 0, kMaxField);
        return forceCache()[std::size_t(i) * (kMaxField + 1) + j];
    }
    const double f = fluxIab(nearest(Ia), nearest(Ib));
    return f > 0.0 ? Ia * kForceFactor * f : 0.0;
}

double IabtoF(double Ia, double Ib) {
    return IabtoF(Ia, Ib, (trSettings().get().flags & TrFlags::kCachedForces) != 0);
}

int tractionForceLimit(double kmh, int stage, bool curveBAtFullField) {
    const auto& curve = stage != 0 || curveBAtFullField ? kCurveB : kCurveA;
    double value;
    if (kmh > kLimitSpeed.back()) {
        value = curve.back();
    } else if (kmh < 0.0) {
        value = curve.front();
    } else {
        std::size_t i = 1;
        while (kLimitSpeed[i] < kmh) ++i;
        value = curve[i] + (kLimitSpeed[i] - kmh) * (curve[i - 1] - curve[i]) / (kLimitSpeed[i] - kLimitSpeed[i - 1]);
    }
    if (stage != 0 && kmh > kWeakFieldHighSpeed) value += kWeakFieldBonus;
    return util::toInt<int>(value);
}

}  // namespace condevs
