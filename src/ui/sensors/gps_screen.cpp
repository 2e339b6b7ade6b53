// "GPS": the last position the GPS manager holds, in radians and degrees, with altitude, speed and validity.
#include <iomanip>

#include "kernel/util/number_text.h"
#include "sensors/positioning/gps_manager.h"
#include "ui/sensors/screen_text.h"
#include "ui/sensors/sensor_screens.h"

namespace ui {

namespace {

/// The value of pi the screen's degrees have always been computed with.
constexpr double kPi = 3.14159265358;

double degrees(double radians) {
    return radians * 180.0 / kPi;
}

}  // namespace

std::string gpsText(Key) {
    sensors::GPSData fix;
    sensors::GPSManager::getData(fix);
    const double altitude = sensors::GPSData::getAltitude();
    const double speed = sensors::GPSData::getSpeed();
    const auto left = [](double value, int width, int precision, int field) {
        std::ostringstream out = sensor_text::stream();
        out << std::left << std::setw(field) << util::floatToString(value, width, precision, false);
        return out.str();
    };
    std::ostringstream out = sensor_text::stream();
    out << "GPS " << (fix.isValid() ? "Ок"_cp : "!!!нет данных!!!"_cp) << '\n';
    out << "ш. "_cp << left(fix.getLatitude(), 9, 8, 10) << " рад"_cp << '\n';
    out << "д. "_cp << left(fix.getLongitude(), 9, 8, 10) << " рад"_cp << '\n';
    out << "в. "_cp << left(altitude, 8, 0, 10) << " м. "_cp << '\n';
    out << "с. "_cp << left(speed, 6, 1, 9) << " км/ч"_cp << '\n';
    out << '\n';
    out << "ш. "_cp << left(degrees(fix.getLatitude()), 8, 6, 9) << " град"_cp << '\n';
    out << "д. "_cp << left(degrees(fix.getLongitude()), 8, 6, 9) << " град"_cp;
    return out.str();
}

}  // namespace ui
