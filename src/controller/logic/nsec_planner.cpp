/*
 * Watches the neutral section nearest to the train and holds the electric brake off while the
 * train or its tail runs through it. isActive looks the section up and stores it, and the other
 * methods work on that stored section, so they follow a zone test. getAction runs the test and
 * then _step, which alone sets a non-zero stage and takes the hold. Leaving the zone clears the
 * stage and releases the hold.
 */
#include "controller/logic/nsec_planner.h"

#include <algorithm>
#include <cmath>

#include "controller/settings/brake_settings.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace controller {

namespace {
constexpr int kHolder = static_cast<int>(ElectroHolder::NeutralSection);
constexpr double kSearchBack = 400.0;  // m, before the margin
constexpr double kExitSpeed = kmh(25.0);
constexpr double kFarText = 1000.0;  // m ahead of the section: kilometre and picket instead of metres
constexpr int kRepeatFactor = 5;     // look-ahead times once the stage is set
}  // namespace

bool NSecPlanner::isActive() {
    const double x = _world.x();
    const double v = _world.v();
    const bool master = _world.isRtMaster();
    // The search starts behind the head, 500 m for a single train and one train length more for
    // the master, so a section just passed is still found while the tail is in it.
    double d = kSearchBack + kMargin;
    if (master) d += _world.trainInUseLength();
    _section = _world.nearestNeutralSection(x - d);
    const double begin = _section.begin;
    // The zone opens at the larger of two distances. At 20 m/s it is 2 * 20 * 20 = 800 m; below 10
    // m/s the fixed 400 m wins.
    const bool ahead = begin - 2.0 * v * kLookAhead < x || begin - 4.0 * kMargin < x;
    if (_section.found && ahead && x < _section.end + 4.0 * kMargin + (master ? d : 0.0)) {
        if (!_active && master) _world.syncCoord();
        _active = true;
        return true;
    }
    _stage = 0;
    _active = false;
    _restoreElectro();
    return false;
}

// The hold goes with the zone, and the driver's choice, as it stands now, comes back.
void NSecPlanner::_restoreElectro() {
    if (!_electroHeld) return;
    _world.holdElectroOff(kHolder, false);
    _electroHeld = false;
}

int NSecPlanner::getStage() {
    return isActive() ? _stage : 0;
}

void NSecPlanner::_step() {
    double x = _world.x();
    const double v = _world.v();
    const double begin = _section.begin;
    const double end = _section.end;
    int zone = 0;
    if (x > begin - 4.0 * kMargin && x < end) {
        zone = 1;
    } else if (!_world.isRtOff()) {
        const double length = _world.trainLength();
        // The head has left, so the tail is tested, and x moves back to it for the forecast below
        // to start there.
        if (x - length > begin - 4.0 * kMargin && x - length < end + 4.0 * kMargin) {
            zone = 2;
            x -= length;
        }
    }
    if (zone != 0) {
        // Once a stage is set the forecast runs 100 s instead of 20 s, plus the release time, so a
        // small drop in speed does not cancel the stage.
        const int k = _stage != 0 ? kRepeatFactor : 1;
        double t0 = _world.tractionReleaseTime();
        constexpr double kRecupRelease = 40.0;  // s
        if (_world.isRecupSchemeOn()) t0 = std::max(t0, kRecupRelease);
        const integrator::ProbegResult f =
            coastFor(_world, x, v, k * kLookAhead + t0, integrator::ProbegLimitations::probeg_lim_stop);
        // A forecast that stops short of the section cancels the stage, unless the head is already
        // within 100 m of it or the tail within 200 m. The hold stays until isActive leaves the
        // zone.
        if ((f.end.x < begin && !(x > begin - zone * kMargin)) || x >= end) {
            zone = 0;
        } else if (isEnabledElectro()) {
            _world.holdElectroOff(kHolder, true);
            _electroHeld = true;
        }
    }
    _stage = zone;
}

action::Action NSecPlanner::getAction() {
    if (!isActive()) return action::tolerance();
    _step();
    // The planner has no traction of its own to ask for: it keeps what the traction process does.
    return action::createTractor(tractor::CComand(tractor::nooper, 0.0));
}

std::string NSecPlanner::getCause() {
    std::string text;
    if (!_world.isRtOff() && _stage != 0)
        text = std::string("нейтр вст("_cp) + std::to_string(_stage) + "): ";
    else
        text = std::string("нейтр. вст.: "_cp);
    // Only stage 2 measures from the tail; stages 0 and 1 subtract nothing.
    const double xt = _world.x() - _world.trainLength() * std::max(_stage - 1, 0);
    if (_section.begin - xt >= kFarText || xt - _section.end >= kMargin + 10.0)
        return text + _world.kmPiketText(_section.begin);
    // Stays 0 inside the section and turns negative behind it: 50 m past the end reads -50.
    double metres = 0.0;
    if (xt < _section.begin)
        metres = _section.begin - xt;
    else if (xt > _section.end)
        metres = _section.end - xt;
    return text + std::to_string(static_cast<long long>(std::trunc(metres))) + std::string("м"_cp);
}

std::string NSecPlanner::getSpeedText() {
    return std::string("в:>"_cp) + util::speedToString(getRequiredSpeed(), 4, 1, true);
}

double NSecPlanner::getRequiredSpeed() {
    // Integrated backward from 100 m past the section to the present position, so the end speed is
    // the one needed here.
    integrator::ProbegTask task(_section.end + kMargin, kExitSpeed, integrator::probeg_backward);
    task.setX2(_world.x());
    const integrator::ProbegResult r =
        _world.probeg(task, integrator::ProbegForceSource(),
                      integrator::ProbegLimitations(integrator::ProbegLimitations::probeg_lim_stop, 0.0, 0.0));
    return std::max(r.end.v, 0.0);
}

}  // namespace controller
