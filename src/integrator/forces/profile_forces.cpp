/*
 * Rates how unevenly the track loads a train, by laying the train's mass along the gradient
 * profile or by finding the sharpest curve on a stretch. The profile calculation walks back from
 * the head to the tail, cuts the train into one piece per chunk, and derives its three results
 * from those pieces. The force calculation looks up a table by radius and weight, and uses one
 * default force wherever the table has no value. Nothing is kept between calls.
 */
#include "integrator/forces/profile_forces.h"

#include <array>
#include <cmath>
#include <vector>

#include "facades/integrator.h"
#include "integrator/train/weight_curve.h"
#include "storage/queries/route_queries.h"

namespace pdinamic {
namespace {

constexpr double kDefaultStretchingForce = 1500000.0;  // N
constexpr int kNone = 0;
// Permissible force, kN, by the sharpest radius (rows from 200 m) and the weight row; kNone: no value.
struct RadiusRow {
    int minRadius;  // m
    std::array<int, 3> force;
};
// Rows must stay in descending order of radius, because the lookup takes the first row whose
// minimum does not exceed r.
constexpr std::array<RadiusRow, 7> kStretching = {{
    {600, {1200, kNone, kNone}},
    {500, {1100, kNone, kNone}},
    {400, {1000, 1300, kNone}},
    {350, {900, 1200, kNone}},
    {300, {800, 1100, kNone}},
    {250, {700, 1000, 1300}},
    {200, {600, 900, 1200}},
}};

/// The weight of a gradient in the leaning: ±1 on steep gradients, +0.5 on the level.
double leaning(double u) {
    const double s = u >= 0.0 ? 1.0 : -1.0;
    // The size grows from 0.5 towards 1: u = 200 gives 1 / (1 + e^-1) ≈ 0.73, u = -200 gives
    // -0.73.
    return s / (1.0 + std::exp(-0.005 * std::abs(u)));
}

}  // namespace

double maxStretchingForceOnStrip(double x0, double x1, double weight) {
    const int i = storage::plan::findIndex(x0);
    if (i < 0) return kDefaultStretchingForce;
    int r = static_cast<int>(storage::plan::byIndex(i).radius);
    for (int j = i + 1; j < storage::plan::size(); ++j) {
        const storage::plan::elem e = storage::plan::byIndex(j);
        if (!(e.begin < x1)) break;
        const int rj = static_cast<int>(e.radius);
        // A radius of zero or less counts as no curve, so it neither replaces a real radius nor
        // blocks a later one.
        if (rj > 0 && (r <= 0 || rj < r)) r = rj;
    }
    if (r < 200) return kDefaultStretchingForce;
    // The weight row is the weight in units of 10000, cut to a whole number. With weight 15000 and
    // r = 380 this picks row 1 of the 350 m line: 1200 kN, returned as 1200000 N.
    const double rowValue = std::trunc(weight * 0.001 * 0.1);
    // A negative weight (or one that is not a number) has no row of its own.
    if (!(rowValue >= 0.0 && rowValue <= 2.0)) return kDefaultStretchingForce;
    const auto row = static_cast<std::size_t>(rowValue);
    for (const RadiusRow& line : kStretching)
        if (r >= line.minRadius) return line.force[row] == kNone ? kDefaultStretchingForce : line.force[row] * 1000.0;
    return kDefaultStretchingForce;
}

void calculateProfileFractureUnderTrain(double x, double& fracture, double& uklon, double& headOnHill) {
    // Cleared first, so that each early return leaves zeros.
    fracture = 0.0;
    uklon = 0.0;
    headOnHill = 0.0;
    const CTrainWeightCurve curve(integrator::train::single());
    const double M = curve.getMass(), L = curve.getLength();
    int i = storage::profile::findIndex(x);
    // The profile search answers 0 before the first chunk: the head must lie on the profile.
    if (i < 0 || storage::profile::size() == 0 || x < storage::profile::byIndex(0).begin) return;
    i = std::min(i, storage::profile::size() - 1);

    std::vector<GradientMass> pieces, runs;
    const double tail = x - L;
    double a = 0.0;
    GradientMass run;
    for (; i >= 0; --i) {
        const storage::profile::elem chunk = storage::profile::byIndex(i);
        if (chunk.end < tail) break;
        const double len = std::min(chunk.end, x) - std::max(chunk.begin, tail);
        // getMassAt() counts from the tail while a counts from the head, hence L - a.
        const double dm = curve.getMassAt(L - a) - curve.getMassAt(L - a - len);
        a += len;
        const double u = chunk.U;
        const GradientMass piece{u * dm, u, dm};
        pieces.push_back(piece);
        if (piece.sign() == run.sign()) {
            run.product += piece.product;
            run.mass += piece.mass;
        } else {
            // Runs with a zero product are dropped, which keeps the divisor max(p, q) below from
            // being zero.
            if (run.product != 0.0) runs.push_back(run);
            run = piece;
        }
    }
    if (run.product != 0.0) runs.push_back(run);
    if (!(M > 0.0)) return;

    for (std::size_t k = 1; k < runs.size(); ++k) {
        const double p = std::abs(runs[k - 1].product), q = std::abs(runs[k].product);
        // Opposed runs of equal weight break the profile most. Products 30 and 60 over the whole
        // mass give 0.5 × 1 = 0.5. An inner run enters two pairs, so the sum can exceed 1.
        fracture += std::min(p, q) / std::max(p, q) * (runs[k - 1].mass + runs[k].mass) / M;
    }
    for (const GradientMass& piece : pieces) uklon += piece.mass / M * leaning(piece.gradient);
    for (const GradientMass& piece : pieces) {
        const int sumSign = headOnHill >= 0.0 ? 1 : -1, gradientSign = piece.gradient >= 0.0 ? 1 : -1;
        // Only the leading part of one sign counts. Level pieces do not end it and add their +0.5
        // share.
        if (headOnHill != 0.0 && piece.gradient != 0.0 && sumSign != gradientSign) break;
        headOnHill += piece.mass / M * leaning(piece.gradient);
    }
}

}  // namespace pdinamic
