#include "host/faults/resume_judge.h"

#include <cmath>
#include <fmt/format.h>

#include "sensors/positioning/gps_correction.h"

namespace host::faults {
namespace {

/// m between the restart record's coordinate and where the restored train stands.
constexpr double kResumeTolerance = 0.5;

}  // namespace

void ResumeJudge::everyStep(const TraceSample& s) {
    if (!pending()) return;
    _breakages.moveTheRestoredTrain(s);
    if (s.v <= 0.0) {
        _standX = s.x;
        return;
    }
    _judge("left from", "");
}

void ResumeJudge::_judge(std::string_view how, std::string_view when) {
    _judged = true;
    const double resumeX = *_trip.plan.resumeX;
    _trip.report.line(fmt::format("seen the restored train {} {:.1f} m{}", how, _standX, when));
    // On the locomotive the system also has the KLUB-U's satellite fix, and after loading the route it finds the
    // train by it: the restored metre gives way to where the fix puts the train, by the system's own law.
    const int fixStart = gpscorr::GpsCorrection::instance().startX();
    if (_trip.rig && std::fabs(_standX - resumeX) > kResumeTolerance && fixStart > 0 &&
        std::fabs(_standX - fixStart) <= kResumeTolerance) {
        _trip.report.line(
            fmt::format("seen the satellite fix put the restored train at {} m, the restart record at {:.1f} m",
                        fixStart, resumeX));
        return;
    }
    _restore.judge(_standX);
    if (std::fabs(_standX - resumeX) > kResumeTolerance)
        _trip.breaks("resume", fmt::format("the restored train {} {:.1f} m{}, the restart record said {:.1f} m", how,
                                           _standX, when, resumeX));
}

}  // namespace host::faults
