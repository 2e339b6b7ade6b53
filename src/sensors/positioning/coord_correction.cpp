/*
 * Moves the coordinate onto the route signal nearest to it and logs the move. The driver's demand
 * and the correction impulse share jumpToNearestTrafficLight and differ in the window they pass,
 * in the messages and in who writes the log line. A refusal comes back as kRefused, which the
 * callers here turn into false.
 */
#include "sensors/positioning/coord_correction.h"

#include <cmath>

#include "kernel/logs/lost_lines.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "sensors/sensors.h"

namespace sensors {

namespace {

constexpr double kDemandWindow = 500.0;    // m, either way
constexpr double kImpulseWindow = 500.0;   // m
constexpr double kImpulseCentre = -350.0;  // m: from 850 m behind to 150 m ahead
constexpr int kLogModeBit = 0x20;
constexpr const char* kLogName = "coord_c.log";

}  // namespace

CoordCorrection& CoordCorrection::instance() {
    static CoordCorrection correction;
    return correction;
}

double CoordCorrection::jumpToNearestTrafficLight(double window, double centre, bool interactive) {
    // An external coordinate source owns the coordinate: a jump would only fight it.
    if (_world.isExternalXUsed()) {
        if (interactive) _world.messageBox("", "Запрещено"_cp);
        return kRefused;
    }
    const double x = _world.x();
    const double dF = std::fabs(_world.nearestSignalAhead(x) - x);
    const double dB = std::fabs(x - _world.nearestSignalBehind(x));
    double shift = 0.0;
    // Equal distances, or a signal exactly at x, leave the shift at 0. The nearer signal is chosen
    // before the window is looked at: with signals 200 m ahead and 300 m behind, an impulse tests
    // +200 and is refused.
    if (dF > 0.0 && dF < dB)
        shift = dF;
    else if (dB > 0.0 && dB < dF)
        shift = -dB;

    if (!(centre - window < shift && shift < centre + window)) {
        if (interactive) _world.messageBox("Внимание"_cp, "Светофор далеко"_cp);
        return kRefused;
    }
    _world.setCoord(x + shift, interactive);
    // A centre of 0 marks the driver's demand. The impulse writes its own line in
    // correctionImpuls, refusals included.
    if (centre == 0.0) log("jumpToNearestTrafficLight\t", _world.sensorSpeed(), shift);
    if (interactive) _world.messageBox("Подтверждение"_cp, "Координата изменена"_cp);
    return shift;
}

bool CoordCorrection::correctionImpuls() {
    if (!_world.isCheckUkk()) return true;
    {
        // Time and label are set before the jump, so a refused impulse is recorded too. The lock
        // ends with this block and is not held while the world is called.
        os::Lock lock(_lock);
        _impulseTime = os::time();
        _label = std::string(kImpulseLabel);
    }
    const double shift = jumpToNearestTrafficLight(kImpulseWindow, kImpulseCentre, false);
    // A refusal is logged as well: 9999.9 is rounded to 10000 in the line.
    log(std::string(kImpulseLabel) + "\t\t", _world.sensorSpeed(), shift);
    return shift != kRefused;
}

std::string CoordCorrection::label() const {
    os::Lock lock(_lock);
    return _label;
}

double CoordCorrection::impulseTime() const {
    os::Lock lock(_lock);
    return _impulseTime;
}

void CoordCorrection::log(std::string_view event, double speed, double shift) {
    if ((_world.userMode() & kLogModeBit) == 0) return;
    const std::string line = coordLogLine(os::dayTime(), _world.kmPiketText(_world.x()), speed, event, shift) + "\n";
    const std::string path = kernel::getPath(kernel::kPathLogs) + kLogName;
    logs::appendToLog(path, line);
}

std::string coordLogLine(double dayTime, std::string_view position, double speed, std::string_view event,
                         double shift) {
    const auto seconds = static_cast<long>(dayTime);
    const std::string time = util::format("%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    const std::string kmh = util::speedToString(speed, 4, 1);
    // Adding 0.5 before floor rounds halves upwards: 2.5 becomes 3 and -2.5 becomes -2.
    return util::format("%9s\t%9s\t%8s\t", time.c_str(), std::string(position).c_str(), kmh.c_str()) +
           std::string(event) + util::format("%6ld", static_cast<long>(std::floor(shift + 0.5)));
}

}  // namespace sensors

namespace sensors::dps {

bool jumpToNearestTrafficLight() {
    return CoordCorrection::instance().jumpToNearestTrafficLight(kDemandWindow, 0.0, true) != CoordCorrection::kRefused;
}

bool coordCorrectionImpuls() {
    return CoordCorrection::instance().correctionImpuls();
}

}  // namespace sensors::dps
