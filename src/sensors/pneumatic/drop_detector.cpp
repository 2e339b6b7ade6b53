/*
 * Judges pressure slopes pair by pair: after each new sample a loop walks from the newest pair
 * back in time, counts the fast falls and turns their share into the two flags.
 */
#include "sensors/pneumatic/drop_detector.h"

namespace sensors {

namespace {
constexpr double kFastFall = -20000.0;  // Pa/s
constexpr double kWindow = 3.0;         // s
constexpr double kFallingShare = 0.8;
}  // namespace

void DropDetector::add(double line, double reservoir, double time) {
    _samples.put({line, reservoir, time});
    const auto samples = _samples.toArray();
    if (samples.size() < 2) return;
    const Sample& newest = samples.back();
    int pairs = 0, lineFalls = 0, reservoirFalls = 0;
    for (std::size_t i = samples.size() - 1; i > 0; --i) {
        const Sample& newer = samples[i];
        const Sample& older = samples[i - 1];
        const double dt = newer.time - older.time;
        // Two samples of one moment tell nothing of a slope.
        if (dt != 0.0) {
            if ((newer.line - older.line) / dt < kFastFall) ++lineFalls;
            if ((newer.reservoir - older.reservoir) / dt < kFastFall) ++reservoirFalls;
            ++pairs;
        }
        // Checked after the pair is counted, so the pair that reaches the 3 s edge still has a
        // say: samples 1 s apart give three pairs.
        if (newest.time - older.time >= kWindow) break;
    }
    if (pairs == 0) return;
    // Four of five pairs are enough, three of four are not.
    _lineFalling = static_cast<double>(lineFalls) / pairs >= kFallingShare;
    _reservoirFalling = static_cast<double>(reservoirFalls) / pairs >= kFallingShare;
}

}  // namespace sensors
