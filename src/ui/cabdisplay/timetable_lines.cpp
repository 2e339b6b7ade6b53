// The two timetable records of the cab display unit's picture: the next station with its scheduled time and the
// deviation from the timetable, and the next scheduled stop with its time.
#include <cmath>
#include <cstring>

#include "controller/functions.h"
#include "controller/settings/controller_settings.h"
#include "drivers/vora/vora_receivers.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "kernel/time/clock.h"
#include "kernel/util/to_int.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"
#include "ui/cabdisplay/fig_bytes.h"
#include "ui/cabdisplay/txt_suppl.h"
#include "ui/cabdisplay/vora_transmitters.h"

namespace ui {
namespace {

constexpr std::int16_t kNoDeviation = 0x7FFF;
constexpr double kNearSpeed = 5.0 / 3.6;  // m/s: at most this a train stands at a station
constexpr double kNearWindow = 500.0;     // m: |station - x + 200| below it is "near"
constexpr double kNearOffset = 200.0;     // m
constexpr double kLateMargin = 30.0;      // s while late
constexpr double kOnTimeMargin = 60.0;    // s otherwise
constexpr double kForecastStep = 10.0;    // s
constexpr double kStopSearchStep = 10.0;  // m
constexpr std::size_t kNameBytes = 16;

// Bytes 0 to 15 hold the name, 16 the hour, 17 the minute, 18 and 19 the deviation. A fresh record
// has a zeroed name, 0xFF for both time bytes and kNoDeviation, so fields nobody sets go out as
// absent.
struct Record {
    std::uint8_t bytes[20]{};
    Record() {
        bytes[16] = 0xFF;
        bytes[17] = 0xFF;
        put16(bytes + 18, kNoDeviation);
    }
    void setName(const std::string& name) {
        // A zero-filled copy gives recodeText a full 16 bytes to read even for a short name;
        // longer names are cut.
        std::uint8_t source[kNameBytes]{};
        std::memcpy(source, name.data(), std::min(name.size(), kNameBytes));
        std::memset(bytes, 0, kNameBytes);
        driver::CVORAScreen::recodeText(bytes, source, static_cast<int>(kNameBytes));
    }
    /// @param t  s of the day, possibly beyond one day
    void setTime(double t) {
        const auto h = util::toInt<std::int64_t>(t / 3600.0);
        auto hours = h >= 24 ? h % 24 : h;
        // The minutes are taken against the unwrapped hour, because t may exceed a day: 90300 s
        // gives h = 25, shown as hour 1, and 1505 - 1500 = 5 minutes.
        auto minutes = util::toInt<std::int64_t>(t / 60.0 - 60.0 * static_cast<double>(h));
        if (minutes >= 60) {
            minutes = 0;
            ++hours;
        }
        // This check comes after the minute carry, which can turn hour 23 into 24.
        if (hours >= 24) hours = 0;
        bytes[16] = static_cast<std::uint8_t>(hours);
        bytes[17] = static_cast<std::uint8_t>(minutes);
    }
    void setDeviation(std::int16_t minutes) { put16(bytes + 18, minutes); }
};

double scheduledTime(const storage::stations::elem& station) {
    return storage::getDepartureFromFirstStation() + station.timeArrival;
}
// The offset shifts the window: station.x may lie from just under 300 m ahead of x to just under
// 700 m behind it.
bool isNear(const storage::stations::elem& station, double x, double v) {
    return station.found && v <= kNearSpeed && std::abs(station.x - x + kNearOffset) < kNearWindow;
}
// Halves round upward: 90 s gives 2, while -90 s gives -1.
std::int16_t roundedMinutes(double seconds) {
    return util::toInt<std::int16_t>(std::floor(seconds / 60.0 + 0.5));
}

}  // namespace

// Works on _stopBehind and _nextStop, which sendTimetableLines must have refreshed first. The stop
// behind is tried before the next one, so it wins when both are near. _late carries over from call
// to call.
std::int16_t GuiVora_TxtSuppl::_deviation(double x, double v) {
    const double now = os::dayTime();
    if (!_stopBehind.found) return kNoDeviation;
    if (isNear(_stopBehind, x, v)) return roundedMinutes(os::wrapDayTime(scheduledTime(_stopBehind), now));
    // A stop behind that was never passed has no deviation to show.
    const auto behindDeviation = [&]() -> std::int16_t {
        if (_stopBehind.timeReal == 0.0) return 0;
        return roundedMinutes(os::wrapDayTime(scheduledTime(_stopBehind), _stopBehind.timeReal));
    };
    if (!_nextStop.found) return behindDeviation();
    if (_nextStop.timeArrival == 0.0) return 0;
    if (isNear(_nextStop, x, v)) return roundedMinutes(os::wrapDayTime(scheduledTime(_nextStop), now));

    _forecastPoints.count = 0;
    const integrator::ProbegAutoResult forecast = integrator::probegAuto(
        x, v, _nextStop.x, 0.5 * integrator::getVelLimBrake(_nextStop.x), kForecastStep, false, 0.0, _forecastPoints);
    // A failed or endless forecast yields no deviation and leaves _late as it was.
    if (!forecast.ok || !std::isfinite(forecast.time)) return kNoDeviation;
    const double left = os::wrapDayTime(scheduledTime(_nextStop), now);
    // The two margins keep the late state from flickering. With 100 s left, a forecast above 160 s
    // sets it, and it clears only once the forecast is at most 130 s. The margin only decides the
    // state; the reported deviation does not include it.
    const double margin = _late ? kLateMargin : kOnTimeMargin;
    if (left + margin < forecast.time) {
        _late = true;
        return roundedMinutes(os::wrapDayTime(left, forecast.time));
    }
    _late = false;
    if (_stopBehind.timeReal == 0.0) return 0;
    const auto minutes =
        util::toInt<std::int16_t>(os::wrapDayTime(scheduledTime(_stopBehind), _stopBehind.timeReal) / 60.0);
    // While the train is not late for the next stop, a negative deviation from the stop behind is
    // reported as 0.
    return minutes < 0 ? std::int16_t{0} : minutes;
}

void GuiVora_TxtSuppl::sendTimetableLines(IscrDataSender& tx) {
    const double x = sensors::dps::x();
    const double v = sensors::dps::v();
    Record first;
    Record second;
    // Without a schedule the stored stations and _late are left untouched. The name is still sent,
    // the time only for a control point whose schedule fits, and the second record goes out empty
    // so that it replaces earlier content.
    if (!controller::isScheduleEnabled()) {
        const storage::stations::elem station = storage::stations::findNearestForward(x - 1.0);
        std::int32_t fitValue = 0;
        if (station.found) {
            first.setName(station.name);
            if (station.controlPoint && controller::isScheduleFit(fitValue)) first.setTime(scheduledTime(station));
        }
        tx.sendTextLine(first.bytes, 20, true);
        tx.sendTextLine(second.bytes, 18, false);
        return;
    }
    // Starting one metre to either side of x keeps the forward and backward searches apart.
    _nextStation = storage::stations::findNearestForward(x + 1.0);
    _nextStop = storage::stations::findNearestStopForward(x + 1.0);
    _stopBehind = storage::stations::findNearestStopBackword(x - 1.0);
    if (_nextStation.found) {
        first.setName(_nextStation.name);
        if (_nextStation.controlPoint) first.setTime(scheduledTime(_nextStation));
    }
    // Must come before the loop below, which moves _nextStop on to a control point; the deviation
    // refers to the nearest stop of any kind.
    first.setDeviation(_deviation(x, v));
    tx.sendTextLine(first.bytes, 20, true);

    while (_nextStop.found && !_nextStop.controlPoint)
        _nextStop = storage::stations::findNearestStopForward(_nextStop.x + kStopSearchStep);
    if (_nextStop.found) {
        second.setName(_nextStop.name);
        second.setTime(scheduledTime(_nextStop));
    }
    tx.sendTextLine(second.bytes, 18, false);
}

}  // namespace ui
