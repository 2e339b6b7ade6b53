/*
 * Corrects the route coordinate when GPS fixes show that the train has just passed a reference
 * point of known coordinate. init builds the table from the route, and checkTable excludes points
 * that contradict others. A fix then goes through processFix: it is checked, compared with a small
 * window of the table and added to the track near one point. When it crosses the point's latitude
 * or longitude, _beyond works out the distance past it and _correct decides on the move. Several
 * methods take _lock again while holding it, so the mutex must let its holder re-enter.
 */
#include "sensors/positioning/gps_correction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "kernel/files/file_faults.h"
#include "kernel/journal/journal.h"
#include "kernel/logs/log_registry.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "sensors/positioning/gps_manager.h"

namespace gpscorr {

namespace {

constexpr const char* kSection = "GPS";
constexpr double kPi = 3.14159265;               // as the stored tables were made with it
constexpr double kUnitsPerHalfTurn = 108000000;  // 180° × 600000
constexpr double kRadToUnits = 34377467.70784939;
constexpr double kMetresPerMinute = 1852.0;
// One unit is 1/10000 of an arc minute, so 0.1852 m of latitude. The limits below come to about
// 185 m for 1000 units, 0.9 m for 5, 556 m for 3000 and 36 m for 194.
constexpr double kUnitsPerMinute = 10000.0;
constexpr int kNearUnits = 1000;           // the neighbourhood of a reference point, GPS units of latitude
constexpr int kMinMoveUnits = 5;           // a smaller move is the same fix
constexpr int kDistinctUnits = 3000;       // closer reference points are one place
constexpr int kTrackSpan = 194;            // units of latitude: the stretch that gives the direction of travel
constexpr double kSearchRadius = 20000.0;  // m, the start search
constexpr double kBeyondRoute = 7000.0;    // m past the route's end still accepted at the start
constexpr int kFarStartX = 3500;           // m
constexpr int kFarMessageEvery = 30;
constexpr std::int64_t kResultTextLife = 10;  // s
constexpr std::size_t kTrackReserve = 100;
constexpr int kMaxLimitedDelta = 480;  // m

double unitsToRad(double units) {
    return units * kPi / kUnitsPerHalfTurn;
}
double latMetres(double units) {
    return units * kMetresPerMinute / kUnitsPerMinute;
}
// A minute of longitude shrinks with the cosine of the latitude: at 60°, 10000 units are 926 m
// instead of 1852 m.
double lonMetres(double units, double cosLat) {
    return units * kMetresPerMinute * cosLat / kUnitsPerMinute;
}
int toUnits(double radians) {
    return util::toInt<int>(radians * kRadToUnits + 0.5);
}
int trunc(double value) {
    return util::toInt<int>(value);
}

// Reading and writing both walk this table, so a new setting needs an entry here and a larger
// array size. setParams and paramsText name the fields one by one and must be extended too.
const std::array<std::pair<const char*, std::int32_t Params::*>, 8> kKeys{{
    {"GpsCorrOn", &Params::GpsCorrOn},
    {"MaxDelta", &Params::MaxDelta},
    {"MinDelta", &Params::MinDelta},
    {"PointsOn10km", &Params::PointsOn10km},
    {"Accuracy", &Params::Accuracy},
    {"Addition", &Params::Addition},
    {"DebugLevel", &Params::DebugLevel},
    {"Flags", &Params::Flags},
}};

std::string paramsText(const char* what, const Params& p) {
    return util::format("GPS: %s On=%d Max=%d Min=%d P10km=%d Accur=%d Add=%d Dbg=%d Flgs=%d", what, p.GpsCorrOn,
                        p.MaxDelta, p.MinDelta, p.PointsOn10km, p.Accuracy, p.Addition, p.DebugLevel, p.Flags);
}

/// The report "gpscorr.txt", written only while "DEBUG.ini" exists, for one check of the table. The lines that a
/// full disk refuses, or a file that does not open, are counted by the file's path for the whole run, as those of the
/// other logs are, so that the next check's report tells of them.
class Report {
public:
    Report() : _on(kernel::isSwitchFilePresent(kernel::kDebugSwitch)) {
        if (_on) kernel::noteLogWrite(_path, _file.open(_path, platform::fs::File::Mode::Append));
    }
    // With the switch on but no open file, the text goes through appendToLog by its path instead.
    // Callers format their text before the switch is looked at, so a table check does that work
    // even when no report is written.
    void line(const std::string& text) {
        if (_file.isOpen())
            logs::appendLogText(_file, _path, text);
        else if (_on)
            logs::appendToLog(_path, text);
    }

private:
    bool _on;
    std::string _path = kernel::getPath(kernel::kPathLogs) + "gpscorr.txt";
    platform::fs::File _file;
};

}  // namespace

Params defaultSettings() {
    Params p;
    p.GpsCorrOn = 1;
    return p;
}

// Negative additions are stored as 10000 plus their size: -50 is kept as 10050 and read back as
// 10000 - 10050 = -50. A positive addition must not exceed 10000, since 10001 would read back as
// -1.
std::int32_t additionFromStored(std::int32_t stored) {
    return stored > 10000 ? 10000 - stored : stored;
}
std::int32_t additionToStored(std::int32_t addition) {
    return addition < 0 ? 10000 - addition : addition;
}

// Gives the radius along the meridian and that of the parallel circle, in metres for a latitude in
// radians, so an angle difference times its radius is a distance. The cosine is already in
// parallel and must not be applied again. At the equator and height 0 they are about 6335439 and
// 6378137 m.
void curvatureRadii(double latitude, double height, double& meridian, double& parallel) {
    constexpr double a = 6378137.0;
    constexpr double e2 = 0.00669437999014;
    const double s = std::sin(latitude);
    const double w = std::sqrt(1.0 - e2 * s * s);
    meridian = a * (1.0 - e2) / (w * w * w) + height;
    parallel = (a / w + height) * std::cos(latitude);
}

// Units become degrees, minutes and seconds: 33123456 units are 3312.3456 minutes, shown as 55 12
// 20.736. The text is 13 characters wide for degrees of up to three digits, and _jumped counts on
// that width.
std::string gpsMinToStr(int units) {
    const double m = units / 10000.0;
    const int w = trunc(m);
    return util::format("%3d %2d %6.3f", w / 60, w % 60, (m - w) * 60.0);
}

GpsCorrection::GpsCorrection(sensors::Neighbours& world) : _world(world) {
    _resetState();
}

GpsCorrection& GpsCorrection::instance() {
    static GpsCorrection correction;
    return correction;
}

void GpsCorrection::_jou(std::int32_t bit, const std::string& text) const {
    if ((_params.DebugLevel & bit) != 0) jou::write(text);
}

// Settings.

void GpsCorrection::readSettings() {
    jou::start();
    const CIniFile& ini = kernel::mainSettings();
    const Params defaults = defaultSettings();
    Params values;
    for (const auto& [key, field] : kKeys) values.*field = ini.getInt(kSection, key, defaults.*field);
    // Must be decoded before setParams, because the running parameters hold the signed addition
    // and not the stored form.
    values.Addition = additionFromStored(values.Addition);
    setParams(values, false);
    if ((values.DebugLevel & DbgMain) != 0) jou::write(paramsText("rd", values));
}

void GpsCorrection::writeSettings() {
    // Works on one copy taken under the lock, so the stored keys belong to one state of the
    // settings even if another thread changes them meanwhile.
    const Params p = params();
    _jou(DbgMain, paramsText("wr", p));
    CIniFile& ini = kernel::mainSettings();
    for (const auto& [key, field] : kKeys)
        ini.setInt(kSection, key, field == &Params::Addition ? additionToStored(p.Addition) : p.*field);
    kernel::saveSettingsDelayed();
}

void GpsCorrection::setParams(const Params& values, bool fromDialog) {
    {
        os::Lock lock(_lock);
        _params.GpsCorrOn = values.GpsCorrOn;
        if (fromDialog) {
            // Settings from the dialog are carried over to the GPS manager's switch when the two
            // differ; settings read from the file leave that switch alone.
            const bool on = sensors::GPSManager::isCorrectionOn();
            if (values.GpsCorrOn != 0 && !on)
                sensors::GPSManager::setCorrectionOn(true);
            else if (values.GpsCorrOn == 0 && on)
                sensors::GPSManager::setCorrectionOn(false);
        }
        _params.MaxDelta = values.MaxDelta;
        _params.MinDelta = values.MinDelta;
        _params.PointsOn10km = values.PointsOn10km;
        if (fromDialog && values.Accuracy != _params.Accuracy) {
            // The new accuracy has to be stored before the check, which reads it from _params.
            // Exclusions are reset because a looser limit must bring points back: a point dropped
            // for a 400 m error under a limit of 300 returns under 500 if nothing else excludes
            // it.
            _params.Accuracy = values.Accuracy;
            checkTable(true);
        }
        _params.Accuracy = values.Accuracy;
        _params.Addition = values.Addition;
        _params.DebugLevel = values.DebugLevel;
        _params.Flags = values.Flags;
    }
    if ((values.DebugLevel & DbgMain) != 0)
        jou::write(paramsText("params", values) + util::format(" see=%d", fromDialog ? 1 : 0));
}

void GpsCorrection::setOn(bool on) {
    {
        os::Lock lock(_lock);
        _params.GpsCorrOn = on ? 1 : 0;
    }
    writeSettings();
    _jou(DbgMain, util::format("GPS: params On=%d", on ? 1 : 0));
}

Params GpsCorrection::params() const {
    os::Lock lock(_lock);
    return _params;
}

// The reference table.

bool GpsCorrection::buildTable() {
    os::Lock lock(_lock);
    _table.clear();
    _points.clear();
    // A negative value matches no entry, so the end-of-route test in _handle cannot succeed on a
    // table without valid points.
    _lastValid = -2;
    std::vector<sensors::Neighbours::GpsPoint> points = _world.gpsCorrectionPoints();
    const std::string sizeText = util::format("GPS: **** init sz=%d ...", static_cast<int>(points.size()));
    try {
        // Too little memory is treated like a route without points: the table ends empty and fixes
        // get ResNoTable.
        _table.resize(points.size());
    } catch (const std::bad_alloc&) {
        _table.clear();
    }
    if (_table.empty()) {
        _jou(DbgMain, sizeText.substr(0, sizeText.size() - 3) + "ERR");
        return false;
    }
    _jou(DbgMain, sizeText);
    // Entry i of the table and point i must stay in step: the table has whole numbers and flags
    // for the search, while the points keep the fractions that checkTable measures with.
    _points = std::move(points);
    for (std::size_t i = 0; i < _table.size(); ++i) {
        const auto& point = _points[i];
        _table[i] = {0, trunc(point.latitude), trunc(point.longitude), trunc(point.begin),
                     static_cast<std::uint8_t>(point.type & 0xFF)};
    }
    checkTable(false);
    return true;
}

// Marks unusable points in two passes: the first compares each point with its successor, the
// second thins out places that lie close together. Entries are flagged and not removed, so indexes
// stay valid. Without resetExclusions the earlier marks remain and new ones are added.
void GpsCorrection::checkTable(bool resetExclusions) {
    os::Lock lock(_lock);
    const int n = static_cast<int>(_table.size());
    if (n == 0) return;
    Report report;
    if (resetExclusions)
        for (RefPoint& entry : _table) entry.flags &= ~Excluded;

    double sumDb = 0.0, sumFlat = 0.0, sumEll = 0.0, sumSection = 0.0;
    std::array<int, 16> types{};
    int errors = 0;
    std::array<int, 100> histogram{};
    auto exclude = [&](int i) { _table[i].flags |= Excluded; };

    for (int i = 0; i < n; ++i) {
        const auto& p = _points[i];
        if (p.type >= 0 && p.type <= 15)
            ++types[p.type];
        else
            ++errors;
        double dLat = 0.0, dLon = 0.0, flat = 0.0, dm = 0.0, ell = 0.0;
        std::string distText, kText;
        // The last point has no successor: its distances stay 0, and the guard in degenerate keeps
        // that from excluding it.
        if (i < n - 1) {
            const auto& q = _points[i + 1];
            dLat = q.latitude - p.latitude;
            dLon = q.longitude - p.longitude;
            const double fx = lonMetres(dLon, std::cos(unitsToRad(p.latitude)));
            const double fy = latMetres(dLat);
            flat = std::sqrt(fx * fx + fy * fy);
            dm = q.begin - p.begin;
            // Two points at one coordinate contradict each other unless they are the same place;
            // then i + 1 is marked here as a duplicate. The whole-metre test further down marks i
            // in both cases, as dm is 0.
            if (dm == 0.0) {
                if (p.latitude == q.latitude && p.longitude == q.longitude) {
                    exclude(i + 1);
                    distText = util::format("GPS: init dist exclude %d", i + 1);
                } else {
                    exclude(i);
                    exclude(i + 1);
                    distText = util::format("GPS: init dist exclude %d & %d", i, i + 1);
                }
            }
            sumFlat += flat;
            sumDb += dm;
            double meridian = 0.0, parallel = 0.0;
            // The radii are taken at the mean latitude of the two points. The length ell made from
            // them is the one judged against the coordinate difference; flat serves the report and
            // the zero test.
            curvatureRadii((q.latitude + p.latitude) * kPi / (2 * kUnitsPerHalfTurn), 0.0, meridian, parallel);
            const double ey = dLat * kPi * meridian / kUnitsPerHalfTurn;
            const double ex = dLon * kPi * parallel / kUnitsPerHalfTurn;
            ell = std::sqrt(ey * ey + ex * ex);
            sumEll += ell;
            if (i >= 200 && i < 205) sumSection += ell;
        }
        // Tested on whole metres, so a coordinate difference below 1 m gives 0 instead of a
        // division by nearly nothing.
        const double ratio = trunc(dm) != 0 ? flat / dm : 0.0;
        const double diff = std::fabs(ell - dm);
        // Slot 0 counts degenerate segments and slot k the differences from 10(k - 1) up to 10k
        // metres: 37 m gives 3 + 1 = 4, reported as < 40. Slot 99 takes whatever is 980 m or more.
        // A degenerate segment is also counted by its difference.
        ++histogram[std::min(trunc(diff / 10.0), 98) + 1];
        const bool degenerate = i < n - 1 && (trunc(flat) == 0 || trunc(dm) == 0);
        if (degenerate) ++histogram[0];
        // An Accuracy of 0 switches the second test off. With 300, a segment of 1350 m on the
        // ground between coordinates 1000 m apart differs by 350 and costs its first point.
        if (degenerate || (_params.Accuracy != 0 && diff > _params.Accuracy)) {
            exclude(i);
            kText = util::format("GPS: init k exclude %d fdx=%.0f", i, diff);
        }
        report.line(util::format(
            "%3d m=%6.0f (%6.0f) dm=%5d da=%6d do=%7d cdm=%5d cdm2=%7d %.3f %6.0f %6.0f %6.0f %6.0f %6.0f "
            "(%8.0f,%8.0f) "
            "[%9.7f,%9.7f] {%9.6f,%9.6f} %c\n",
            i, p.begin - kFarStartX, p.begin, trunc(dm), trunc(dLat), trunc(dLon), trunc(flat), trunc(ell), ratio,
            dm - flat, sumDb, sumFlat, sumEll, sumDb - sumEll, p.latitude, p.longitude, unitsToRad(p.latitude),
            unitsToRad(p.longitude), p.latitude / 600000.0, p.longitude / 600000.0, diff > 500.0 ? '!' : ' '));
        if (!distText.empty()) report.line(distText + "\n");
        if (!kText.empty()) report.line(kText + "\n");
    }
    report.line(util::format("=== from p%d to p%d dist=%.1f\n", 201, 206, sumSection));

    auto excluded = [&](int i) { return (_table[i].flags & Excluded) != 0; };
    for (int i = 0; i + 1 < n; ++i) {
        if (excluded(i)) continue;
        // Ends as the last entry of this loop that was still kept when its turn came; _handle
        // takes it as the end of the route.
        _lastValid = i;
        for (int j = i + 1; j < n; ++j) {
            if (excluded(j)) continue;
            const RefPoint& a = _table[i];
            const RefPoint& b = _table[j];
            // One place with two coordinates cannot tell where the train is, so both go: i here,
            // and j by the nearness test below, whose differences are then 0.
            if (a.latitude == b.latitude && a.longitude == b.longitude && a.coordinate != b.coordinate) {
                exclude(i);
                report.line(util::format("GPS: init exclude %d\n", i));
            }
            // Pairs are compared across the table and not just between neighbours, so a place the
            // route comes back to is found as well. The earlier point stays. Both differences must
            // be small: about 556 m in latitude and, at 60°, 278 m in longitude.
            if (std::abs(b.latitude - a.latitude) < kDistinctUnits &&
                std::abs(b.longitude - a.longitude) < kDistinctUnits) {
                exclude(j);
                report.line(util::format("GPS: init exclude %d (%d)\n", j, i));
            }
        }
    }
    const int count = static_cast<int>(
        std::count_if(_table.begin(), _table.end(), [](const RefPoint& e) { return (e.flags & Excluded) != 0; }));
    report.line(util::format("GPS: init exclude %d from %d\n", count, n));
    for (int k = 0; k < 100; ++k)
        if (histogram[k] != 0) report.line(util::format("< %d: %d\n", 10 * k, histogram[k]));
    double prev = _points[0].begin;
    for (int i = 0; i < n; ++i) {
        if (excluded(i)) continue;
        const auto& p = _points[i];
        const auto [km, pk] = _world.kmPiket(p.begin);
        report.line(util::format(
            "%3d m=%6.0f (%6.0f) %5d.%2d dm=%6.0f (lat,lon): (%8.0f,%8.0f) [%9.7f,%9.7f] "
            "{%9.6f,%9.6f} tp=%d\n",
            i, p.begin - kFarStartX, p.begin, km, pk, p.begin - prev, p.latitude, p.longitude, unitsToRad(p.latitude),
            unitsToRad(p.longitude), p.latitude / 600000.0, p.longitude / 600000.0, p.type));
        prev = p.begin;
    }
    std::string typesText;
    for (int t = 0; t < 16; ++t) typesText += util::format("%d:%d, ", t, types[t]);
    report.line(typesText + util::format("ERR:%d\n", errors));
}

std::vector<RefPoint> GpsCorrection::table() const {
    os::Lock lock(_lock);
    return _table;
}

int GpsCorrection::lastValid() const {
    os::Lock lock(_lock);
    return _lastValid;
}

// The correction.

void GpsCorrection::_resetState() {
    // Stays 1 until a correction has been carried out; until then the largest shift is not checked
    // and a missing start is searched for.
    _firstCorr = 1;
    _startIdx = -1;
    _startX = -1;
    // Negative means that no point is being approached; _leave uses the minus of an index in the
    // same way.
    _curIdx = -999;
    _lastIdx = -1;
    _latK = _lonK = -1;
    _prevLat = _prevLon = 0;
    _lastCorrCoord = 0;
    _lastNearX = 0;
    _researchCount = 0;
    _farCounter = 0;
    _corrCount = _noCorrCount = 0;
    _fixCount = 0;
    _interval = 0;
    _lastTime = _lastMsgTime = 0;
    _track.clear();
    _track.reserve(kTrackReserve);
    // The 18 blanks match the line that _showAttempt builds: 8 for the status, a space, 8 for the
    // time and 1 for the mark.
    _texts = {"  \n", "\n", "\n\n\n", "\n\n", std::string(18, ' '), 0};
}

void GpsCorrection::_emptyTrack() {
    // The two passing indexes point into the track, so they must go with it.
    _track.clear();
    _latK = _lonK = -1;
}

void GpsCorrection::init() {
    os::Lock lock(_lock);
    if ((_params.Flags & Disabled) != 0) {
        // Disabled: no table of this route must survive until the correction is enabled again.
        _table.clear();
        _points.clear();
        _lastValid = -2;
        return;
    }
    // The former route's state must go before the new table is used, or its indexes and last
    // corrected coordinate would be applied to other points.
    _resetState();
    if (buildTable())
        _jou(DbgMain, util::format("GPS: GpsPoints sz=%d cap=%d", static_cast<int>(_track.size()),
                                   static_cast<int>(_track.capacity())));
}

int GpsCorrection::correction(const sensors::GPSData& fix) {
    // Checked on a copy, so the lock is free again before processFix takes it for the whole step.
    if ((params().Flags & Disabled) != 0) return ResDisabled;
    const int r = processFix(fix);
    logs::get(logs::Stor) << logs::Trace << "gps_correction: ret= " << r << "   gps_val:" << fix.getAltitude() << " "
                          << fix.getLatitude() << " " << fix.getLongitude() << std::endl;
    if (r != ResUnchanged) _jou(DbgResults, util::format("GPS: ret=%d", r));
    return r;
}

std::string GpsCorrection::_kmPiket(int x) {
    const auto [km, pk] = _world.kmPiket(x);
    return util::format("%5d.%d", km, pk);
}

int GpsCorrection::processFix(const sensors::GPSData& fix) {
    // Held for the whole step, including the calls into the world and the change of the
    // coordinate, so readers of the table and texts wait and then see a finished step.
    os::Lock lock(_lock);
    return _handle(fix);
}

// Returns the table entry nearest to the fix and leaves the estimated coordinate in _startX. In
// both, -1 means nothing within 20 km and -2 an estimate outside the route. Excluded entries take
// part in this search.
int GpsCorrection::seeStartPoint(int lat, int lon) {
    os::Lock lock(_lock);
    const double kLon = std::cos(unitsToRad(lat)) * kMetresPerMinute;
    auto distance = [kLon](int lat1, int lon1, int lat2, int lon2) {
        const double dy = std::abs(static_cast<double>(lat1) - lat2) * kMetresPerMinute / kUnitsPerMinute;
        const double dx = std::abs(static_cast<double>(lon1) - lon2) * kLon / kUnitsPerMinute;
        return std::sqrt(dy * dy + dx * dx);
    };
    const int n = static_cast<int>(_table.size());
    int best = -1;
    double bestDist = kSearchRadius;
    for (int i = 0; i < n; ++i) {
        const double d = distance(lat, lon, _table[i].latitude, _table[i].longitude);
        if (d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    _startX = -1;
    if (best < 0) {
        _jou(DbgMain, util::format("GPS: see_start_point: ndx=%d cur_x=%d", -1, -1));
        return -1;
    }
    const RefPoint& b = _table[best];
    if (n == 1) {
        // No neighbour tells the side of the point: the point itself is the best estimate.
        _startX = b.coordinate;
    } else {
        const int other = best == n - 1 ? best - 1 : best + 1;
        const RefPoint& o = _table[other];
        const double d1 = distance(lat, lon, o.latitude, o.longitude);
        const double d2 = distance(b.latitude, b.longitude, o.latitude, o.longitude);
        // The neighbour tells on which side of the point the fix lies. With the best point at 5000
        // and the next one 2000 m further, a fix 400 m from the best and 1600 m from the next
        // gives 5400; one 2400 m from the next gives 4600. For the last point the neighbour is the
        // one before it, so the comparison is reversed.
        const bool beyond = best == n - 1 ? d1 >= d2 : d1 <= d2;
        _startX = beyond ? b.coordinate + trunc(bestDist) : b.coordinate - trunc(bestDist);
    }
    const int nearest = b.coordinate;
    // An estimate before the start of the route or more than 7000 m past its end is rejected,
    // index and coordinate together.
    if (_startX < 0 || _startX > _world.routeLength() + kBeyondRoute) {
        _startX = -2;
        best = -2;
    }
    _jou(DbgMain,
         util::format("GPS: see_start_point: ndx=%d delta=%.0f db=%d cur_x=%d", best, bestDist, nearest, _startX));
    if ((_params.DebugLevel & DbgMain) != 0)
        logs::get(logs::Stor) << logs::Trace << "GPS: see_start_point: " << best << " " << bestDist << " " << nearest
                              << " " << _startX << std::endl;
    return best;
}

int GpsCorrection::_handle(const sensors::GPSData& fix) {
    // Counted before any refusal, so the interval runs from the previous fix whether or not that
    // one was used.
    _countFix(fix);
    if (_table.empty()) return ResNoTable;
    const int x = trunc(_world.x());
    _texts.nextPoint = _nextPointText(x);
    const std::string xText = util::format("%7d %s", x, _kmPiket(x).c_str());
    int lat = 0, lon = 0;
    if (!_readPosition(fix, xText, lat, lon)) return ResNotValid;
    // A false result ends the step although _searchStart may have set a substitute coordinate. As
    // _startIdx stays negative, the next valid fix searches again.
    if (_firstCorr == 1 && _startIdx < 0 && !_searchStart(lat, lon)) return ResFarAtStart;

    // The previous position is not renewed here, so a creeping train is measured from the same
    // place until it has moved 5 units, about 0.9 m of latitude, on one axis.
    if (std::abs(_prevLat - lat) < kMinMoveUnits && std::abs(_prevLon - lon) < kMinMoveUnits) return ResUnchanged;
    const int v = trunc(_world.v());
    if (_jumped(lat, lon, v)) return ResJump;
    // Must follow _jumped, which has just stored this fix as the previous one: the cosine is that
    // of the present latitude.
    const double cosLat = std::cos(unitsToRad(_prevLat));
    const int n = static_cast<int>(_table.size());
    // The route is done once the point left last is the last valid one and was attempted, failed
    // or excluded. A point left without an attempt keeps the search going.
    if (_lastIdx >= 0 && _lastIdx == _lastValid && _lastIdx < n &&
        (_table[_lastIdx].flags & (Attempted | TrackFailed | Excluded)) != 0)
        return ResRouteDone;

    const int first = _windowStart(lat, lon, x);
    if (first < 0) return ResNoStart;
    const int found = _search(first, lat, lon, x, cosLat);
    // The nearest-points text was made by the search; the reasons to stop come now.
    if (found == 0) return ResNotPassed;
    if (_curIdx < 0 || _track.size() < 2) return ResNoTrack;
    const RefPoint& p = _table[_curIdx];
    // One attempt per approach: when latitude and longitude are crossed in turn, the second
    // crossing ends here if the first was used.
    if ((p.flags & (LatitudePassed | LongitudePassed)) == 0 || (p.flags & (Attempted | TrackFailed)) != 0)
        return ResNoPassing;

    double alg = 0.0;
    int kP = 0, kC = 0, k0 = 0;
    char mark = ' ';
    // Without a result the point is not marked as attempted, so a later crossing of the other axis
    // can still decide.
    if (!_beyond(found, v, cosLat, alg, kP, kC, k0, mark)) return ResAttempt;
    _correct(alg, kP, kC, k0, v, mark, xText);
    return ResAttempt;
}

void GpsCorrection::_countFix(const sensors::GPSData& fix) {
    ++_fixCount;
    const std::int64_t now = platform::calendarSeconds();
    // Stays 0 until a second fix has come, which makes _jumped accept the first one.
    if (_lastTime != 0) _interval = now - _lastTime;
    _lastTime = now;
    _texts.interval = util::format("%2d\n", static_cast<int>(_interval % 100));
    _jou(DbgFixes, util::format("GPS: eos=(%f, %f)", fix.getLatitude(), fix.getLongitude()));
}

std::string GpsCorrection::_nextPointText(int x) {
    const int n = static_cast<int>(_table.size());
    int next = -1;
    if (x == 0) {
        // Needs a table that is not empty, which _handle has checked. At coordinate 0, entry 0 is
        // shown without a look at its flags.
        next = 0;
    } else {
        for (int i = 0; i < n && next < 0; ++i)
            if ((_table[i].flags & Excluded) == 0 && _table[i].coordinate > x) next = i;
    }
    std::string text("сл "_cp);
    text += next >= 0 ? util::format("%7d %s\n", _table[next].coordinate, _kmPiket(_table[next].coordinate).c_str())
                      : std::string("нет\n"_cp);
    return text;
}

bool GpsCorrection::_readPosition(const sensors::GPSData& fix, const std::string& xText, int& lat, int& lon) {
    // A fix that no position can come from is not valid, whatever the unit says.
    const double latRad = fix.getLatitude(), lonRad = fix.getLongitude();
    // The latitude must lie strictly inside ±90°, because the search later divides by its cosine.
    // The position text is still made for an invalid fix and marked with a star; the caller must
    // then not use lat and lon.
    const bool valid =
        fix.isValid() && std::isfinite(latRad) && std::isfinite(lonRad) && std::fabs(latRad) < std::numbers::pi / 2;
    lat = toUnits(latRad);
    lon = toUnits(lonRad);
    const auto angleText = [this](int units) {
        _jou(DbgAngles, util::format("GpsMinToStr: %d", units));
        std::string text = gpsMinToStr(units);
        _jou(DbgAngles, text);
        return text;
    };
    const std::string lonText = angleText(lon);
    const std::string latText = angleText(lat);
    _texts.position = std::string("ш:"_cp) + (valid ? ' ' : '*') + latText + util::format(" %3d\n", _corrCount) +
                      std::string("д: "_cp) + lonText + util::format(" %3d\n", _noCorrCount) + std::string("к: "_cp) +
                      xText + "\n";
    return valid;
}

bool GpsCorrection::_searchStart(int lat, int lon) {
    _startIdx = seeStartPoint(lat, lon);
    const bool foundPoint = _startIdx >= 0;
    // Negative covers both a fix far from the table and one outside the route. The message and the
    // substitute coordinate 3500, unless NoFarStart holds it back, come with the 1st, 31st and
    // 61st such fix and so on; in between the coordinate is left as it is.
    if (_startX < 0) {
        const int c = _farCounter % kFarMessageEvery;
        ++_farCounter;
        if (c == 0) {
            _jou(DbgFar, util::format("GPS: far_from=%d", _farCounter));
            if ((_params.Flags & NoFarStart) == 0) _startX = kFarStartX;
            if (!_world.isShuntingMode()) _world.messageBox("Внимание"_cp, "Коорд. далеко от маршрута"_cp);
        }
    }
    if (_startX >= 0) {
        const bool ok = _world.changeCoordinateFromGps(_startX);
        _jou(DbgFar,
             util::format("GPS: 1 gps_set_coord(%d) %s %s", _startX, _kmPiket(_startX).c_str(), ok ? "OK" : "ERR"));
    }
    return foundPoint;
}

bool GpsCorrection::_jumped(int lat, int lon, int v) {
    const int dLatP = std::abs(_prevLat - lat);
    const int dLonP = std::abs(_prevLon - lon);
    // Stored even when the fix is then refused. The next fix is measured from the new place, so a
    // true change of position costs one fix and a stray one two, out and back.
    _prevLat = lat;
    _prevLon = lon;
    const double cosLat = std::cos(unitsToRad(_prevLat));
    int reach = util::toInt<int>(static_cast<double>(v) * static_cast<double>(_interval));
    // The first fix, or a train standing, has nothing to be measured against.
    if (reach == 0) return false;
    // The reach gets 5 % and 1 m of tolerance: 20 m/s over 1 s gives 20 + 1 + 1 = 22 m, checked on
    // each axis by itself.
    reach = reach + reach / 20 + 1;
    const int moveLat = trunc(latMetres(dLatP));
    const int moveLon = trunc(lonMetres(dLonP, cosLat));
    if (moveLat <= reach && moveLon <= reach) return false;
    // These are the blanks behind the latitude and the longitude in the position text: 2 + 1 + 13
    // = 16, and 5 more for the count, 3 for the label and 13 for the angle give 37. This holds
    // while the first count has at most three digits, and must follow a change of the layout in
    // _readPosition.
    _texts.position[moveLat > reach ? 16 : 37] = '-';
    _jou(DbgJumps, util::format("GPS: ERR in=(%d, %d) %d || %d > %d (%d,%d)", lat, lon, moveLat, moveLon, reach, v,
                                static_cast<int>(_interval)));
    return true;
}

int GpsCorrection::_windowStart(int lat, int lon, int x) {
    // Point 0 has no minus: once the train has left it (it is then also the point left last) the window moves on
    // as after any other point, else a train that misses the next three points would never find another one.
    const bool away = _curIdx < 0 || (_curIdx == 0 && _lastIdx == 0);
    if (_startIdx < 0) {
        _startIdx = seeStartPoint(lat, lon);
    } else if (away) {
        // Away from a point the start is searched anew, at the earliest 1000 m after the last
        // approach, then 2000 m, then 3000 m; _approach sets the count back to 0.
        const int step = _researchCount * 1000 + 1000;
        const int d = x - _lastNearX;
        if (d >= step && d % 1000 == 0) {
            _startIdx = seeStartPoint(lat, lon);
            ++_researchCount;
        }
    }
    // The window does not start before the point left last, so a start search that picks an
    // earlier entry cannot pull it back. An approached point keeps the window at itself until it
    // is left.
    return away ? std::max(_startIdx, _lastIdx) : _curIdx;
}

/// The entries of the window closest to the fix in latitude and in longitude, for the nearest-points text; a later
/// entry replaces the kept one only when it is strictly closer.
struct GpsCorrection::Nearest {
    // 30000 units, about 5.6 km of latitude, is the limit of the display: when nothing is closer,
    // the index stays -1 and the text omits the distance. Latitude and longitude may come from
    // different entries.
    int lat = 30000, latIdx = -1, signedLat = 0;
    int lon = 30000, lonIdx = -1, signedLon = 0;

    void update(int i, int dLat, int dLon) {
        if (std::abs(dLat) < lat) {
            lat = std::abs(dLat);
            signedLat = dLat;
            latIdx = i;
        }
        if (std::abs(dLon) < lon) {
            lon = std::abs(dLon);
            signedLon = dLon;
            lonIdx = i;
        }
    }
};

int GpsCorrection::_search(int first, int lat, int lon, int x, double cosLat) {
    const int n = static_cast<int>(_table.size());
    int end = std::min(first + 4, n);
    _jou(DbgJumps, util::format("GPS: in = (%d, %d)", lat, lon));
    Nearest nearest;
    int found = 0;
    // Widened by the cosine so that the limit is about 185 m on both axes: at 60° it is 2000 units
    // of longitude.
    const int lonNear = trunc(kNearUnits / cosLat);
    for (int i = first; i < end; ++i) {
        RefPoint& entry = _table[i];
        if ((entry.flags & Excluded) != 0) {
            // An excluded entry does not use up a place: with entry 7 excluded, a window from 6
            // covers 6, 8, 9 and 10.
            end = std::min(end + 1, n);
            continue;
        }
        const int dLat = lat - entry.latitude;
        const int dLon = lon - entry.longitude;
        nearest.update(i, dLat, dLon);
        const int far = (std::abs(dLat) > kNearUnits ? 1 : 0) | (std::abs(dLon) > lonNear ? 2 : 0);
        if (far != 0) {
            _jou(DbgWindowFar, util::format("   GPS: tbl[%d]=(%d, %d) dLat=%d > %d || dLon=%d > %d", i, entry.latitude,
                                            entry.longitude, dLat, kNearUnits, dLon, lonNear));
            // Being far on one axis is enough to leave the point. The loop goes on, so the
            // following point can be approached with the same fix.
            if (i == _curIdx) _leave(entry, far);
            continue;
        }
        // The first entry near enough takes the fix and ends the search, so a fix joins the track
        // of one point at most.
        found = _approach(i, {lat, lon, dLat, dLon, x, static_cast<std::uint32_t>(_lastTime)});
        break;
    }
    _showNearest(nearest, first, cosLat);
    return found;
}

void GpsCorrection::_leave(RefPoint& entry, int far) {
    // A passing not yet used is forgotten.
    if ((far & 1) != 0 && (entry.flags & LatitudePassed) != 0 && (entry.flags & Attempted) == 0) {
        // A point already attempted keeps its marks when it is left; the end-of-route test in
        // _handle reads them from the point left last.
        entry.flags &= ~LatitudePassed;
        _emptyTrack();
    }
    if ((far & 2) != 0 && (entry.flags & LongitudePassed) != 0 && (entry.flags & Attempted) == 0) {
        entry.flags &= ~LongitudePassed;
        _emptyTrack();
    }
    // Minus the index marks the point as left. Point 0 has no minus: it stays current, and so is never approached
    // afresh on this route.
    _lastIdx = _curIdx;
    _curIdx = -_curIdx;
}

int GpsCorrection::_approach(int i, const TrackRec& record) {
    RefPoint& entry = _table[i];
    _jou(DbgNear, util::format("GPS: %d dLat=%d dLon=%d", i, record.dLat, record.dLon));
    _lastNearX = record.x;
    _researchCount = 0;
    // Also true when a left point comes near again, as _curIdx then holds its minus: the approach
    // starts over with an empty track.
    if (_curIdx != i) {
        _curIdx = i;
        _emptyTrack();
        entry.flags &= ~0x3Fu;
    }
    const std::size_t before = _track.size();
    try {
        _track.push_back(record);
    } catch (const std::bad_alloc&) {
        _emptyTrack();
        // Makes _handle refuse the point, since the track that led up to it is lost.
        entry.flags |= TrackFailed;
        _jou(DbgMain, util::format("GPS: push ERR sz=%d", static_cast<int>(before)));
    }
    if (_track.size() < 2) return 0;
    const int k = static_cast<int>(_track.size()) - 1;
    const TrackRec& now = _track[k];
    const TrackRec& was = _track[k - 1];
    int found = 0;
    // A passing is a change of sign: +40 then -12 counts, and so does +40 then 0, but a following
    // -12 does not, as the previous value must not be 0. The flag keeps the first passing, so
    // swaying about the line does not move _latK.
    if (((now.dLat <= 0 && 0 < was.dLat) || (now.dLat >= 0 && 0 > was.dLat)) && (entry.flags & LatitudePassed) == 0) {
        // The first fix at or past the point. k is at least 1, so the fix before it, which _beyond
        // uses, exists.
        _latK = k;
        entry.flags |= LatitudePassed;
        found |= 1;
    }
    if (((now.dLon <= 0 && 0 < was.dLon) || (now.dLon >= 0 && 0 > was.dLon)) && (entry.flags & LongitudePassed) == 0) {
        _lonK = k;
        entry.flags |= LongitudePassed;
        found |= 2;
    }
    return found;
}

void GpsCorrection::_showNearest(const Nearest& nearest, int first, double cosLat) {
    std::string text("по Ш:"_cp);
    if (nearest.latIdx >= 0)
        text += util::format(" %+6.0f%s %3d", latMetres(nearest.signedLat), "м"_cp.data(), nearest.latIdx);
    text += "\nпо Д:"_cp;
    if (nearest.lonIdx >= 0)
        text += util::format(" %+6.0f%s %3d", lonMetres(nearest.signedLon, cosLat), "м"_cp.data(), nearest.lonIdx);
    text += util::format("\n     %d/%d/%d", _startIdx, first, _curIdx);
    // The text of an attempt stays for 10 s before the nearest points replace it; a message time
    // of 0 means that none is being kept.
    if (_lastMsgTime == 0 || _lastTime - _lastMsgTime > kResultTextLife) {
        _texts.result = text;
        _lastMsgTime = 0;
        // Blanks the status alone, so the time and mark of the last attempt stay readable.
        if (_texts.lastCorrection.size() >= 8 && _texts.lastCorrection[1] != ' ')
            _texts.lastCorrection.replace(0, 8, 8, ' ');
    }
}

// Works out the metres travelled past the point at fix kC, and returns false when the track does
// not settle it. A run almost along one axis is interpolated between the two fixes around the
// crossing; otherwise both crossings are needed and the distance is projected on the direction of
// travel. The outputs count only when the result is true.
bool GpsCorrection::_beyond(int found, double v, double cosLat, double& alg, int& kP, int& kC, int& k0, char& mark) {
    const RefPoint& p = _table[_curIdx];
    const int size = static_cast<int>(_track.size());
    auto slopeOf = [&](int a, int b) {
        // Metres north per metre east. The two longitudes must differ: the vertical and the
        // slanting case test for it, and the horizontal one has a baseline of at least 194 units.
        return (static_cast<double>(_track[a].lat - _track[b].lat) / (_track[a].lon - _track[b].lon)) / cosLat;
    };
    bool determined = false;
    if ((found & 1) != 0) {
        kC = _latK;
        kP = kC - 1;
        k0 = -1;
        // Takes the newest earlier fix at least 194 units, about 36 m, away, because fixes close
        // together show the direction poorly.
        for (int j = kC - 1; j >= 0 && k0 < 0; --j)
            if (std::abs(_track[j].lat - _track[kC].lat) >= kTrackSpan) k0 = j;
        if (k0 >= 0) {
            // 20 stands for a run exactly along the meridian and merely has to exceed the limit of
            // 10, which means within about 6° of it.
            const double slope = _track[kC].lon != _track[k0].lon ? slopeOf(kC, k0) : 20.0;
            if (std::fabs(slope) > 10.0) {
                determined = true;
                mark = '|';
                _jou(DbgGeometry, util::format("GO_VERT: kv=%f lat=%d-%d/lon=%d-%d", slope, _track[kC].lat,
                                               _track[k0].lat, _track[kC].lon, _track[k0].lon));
                // The share of the last step that lies past the point, times the length of the
                // step: 1 s at 20 m/s, with the latitude going from 60 units before to 40 beyond,
                // gives 20 × 40 / 100 = 8 m. The divisor is not 0, as a crossing needs two
                // different latitudes.
                alg = static_cast<double>(_track[kC].time - _track[kP].time) * v *
                      std::fabs(static_cast<double>(_track[kC].lat - p.latitude) / (_track[kC].lat - _track[kP].lat));
            }
        } else {
            k0 = 0;
        }
    } else if ((found & 2) != 0) {
        kC = _lonK;
        kP = kC - 1;
        k0 = -1;
        const int span = trunc(kTrackSpan / cosLat);
        for (int j = kC - 1; j >= 0 && k0 < 0; --j)
            if (std::abs(_track[j].lon - _track[kC].lon) >= span) k0 = j;
        if (k0 >= 0) {
            const double slope = slopeOf(kC, k0);
            // Below 0.1 the run lies within about 6° of the parallel, the counterpart of the
            // vertical case.
            if (std::fabs(slope) < 0.1) {
                determined = true;
                mark = '-';
                _jou(DbgGeometry, util::format("GO_GORIZ: kg=%f lat=%d-%d/lon=%d-%d", slope, _track[kC].lat,
                                               _track[k0].lat, _track[kC].lon, _track[k0].lon));
                alg = static_cast<double>(_track[kC].time - _track[kP].time) * v *
                      std::fabs(static_cast<double>(_track[kC].lon - p.longitude) / (_track[kC].lon - _track[kP].lon));
            }
        } else {
            k0 = 0;
        }
    }
    const bool both = (p.flags & (LatitudePassed | LongitudePassed)) == (LatitudePassed | LongitudePassed);
    // Both passings must lie on the present track: a track emptied on the way forgets them.
    if (!determined && both && _latK >= 1 && _lonK >= 1 && std::max(_latK, _lonK) < size) {
        // Runs from the fix before the first crossing to the fix of the later one, so the segment
        // spans both.
        kP = std::min(_latK, _lonK) - 1;
        kC = std::max(_latK, _lonK);
        k0 = kP - 3 > 0 ? kP - 3 : 0;
        const double dy = std::abs(_track[kC].lat - _track[kP].lat) * kMetresPerMinute / kUnitsPerMinute;
        const double dx = lonMetres(std::abs(_track[kC].lon - _track[kP].lon), cosLat);
        const double seg = std::sqrt(dx * dx + dy * dy);
        // Absolute values suffice for a train that has kept its direction: at kC both axes have
        // been passed, so the offsets point the way it travels.
        const double ex = lonMetres(std::abs(_track[kC].lon - p.longitude), cosLat);
        const double ey = latMetres(std::abs(_track[kC].lat - p.latitude));
        double slope = -1.0;
        if (_track[kC].lon != _track[k0].lon) slope = slopeOf(kC, k0);
        mark = slope > 0 ? '/' : slope < 0 ? '\\' : ' ';
        _jou(DbgGeometry, util::format("%f %f %f %f %f k=%.3f", dy, dx, seg, ex, ey, slope));
        // Two fixes at one place give no direction of travel.
        if (seg > 0.0) {
            determined = true;
            // Projection on the direction of travel: dx 30, dy 40, seg 50, ex 15 and ey 20 give
            // (450 + 800) / 50 = 25 m.
            alg = (ex * dx + ey * dy) / seg;
        }
    }
    return determined;
}

void GpsCorrection::_correct(double alg, int kP, int kC, int k0, int v, char mark, const std::string& xText) {
    RefPoint& p = _table[_curIdx];
    const int halfV = std::min(v / 2, 15);
    _jou(DbgGeometry, util::format("alg=%f  sz=%d ndx_1=%d t=%u", alg, static_cast<int>(_track.size()), k0,
                                   _track[kC].time - _track[k0].time));
    // Adds half a second of travel to the distance: 8 m at 20 m/s gives 18.
    const int delta = trunc(alg + v / 2.0);
    _jou(DbgGeometry, util::format("add=%d ndx=%d,%d x=%d,%d,%d t=%u,%u", delta, kP, kC, _track[kP].x, _track[kC].x,
                                   p.coordinate, _track[kP].time, _track[kC].time));
    _lastMsgTime = _lastTime;
    // Set before the outcome is known, so a refused correction uses up the passing too.
    p.flags |= Attempted;

    Shift shift;
    shift.xNow = trunc(_world.x());
    shift.newX = p.coordinate + delta + _params.Addition;
    _jou(DbgMain, util::format("GPS: CORR %d  old:%d new:%d=(DBpos)%d+(delta)%d+(add)%d", _curIdx, shift.xNow,
                               shift.newX, p.coordinate, delta, _params.Addition));
    shift.shift = shift.newX - shift.xNow;
    int gap = 0;
    // Turns points per 10 km into a least distance, less 5 %: 5 points give 2000 - 100 = 1900 m. A
    // setting of 0 switches the rule off.
    if (_params.PointsOn10km != 0) {
        const int g = 10000 / _params.PointsOn10km;
        gap = g - g / 20;
    }
    const int since = p.coordinate - _lastCorrCoord;
    if (since < 0) _jou(DbgMain, util::format("GPS: DB_coord (%d) < last_corr_m (%d)", p.coordinate, _lastCorrCoord));

    // An empty reason means go ahead. _refusal may also shorten the shift, and the texts below
    // then show the limited values.
    std::string reason = _refusal(p, since, gap, shift);
    std::string status(8, ' ');
    if (reason.empty()) reason = _carryOut(shift, status);
    std::string text;
    if (!reason.empty()) {
        _jou(DbgMain, util::format("GPS: NO CORR: 1st=%d dist=%d min=%d", _firstCorr, since, gap));
        text = std::string("GPS: нет коррекции:\n   "_cp) + reason +
               util::format("\n%s %7d: %d %d", "см"_cp.data(), shift.shift, delta, halfV);
        ++_noCorrCount;
    } else {
        text = std::string("GPS: ст "_cp) + xText +
               util::format("\n%s %7d %s\n%s %7d: %d %d", "нв"_cp.data(), shift.newX, _kmPiket(shift.newX).c_str(),
                            "см"_cp.data(), shift.shift, delta, halfV);
    }
    _showAttempt(text, !reason.empty(), status, mark);
}

std::string GpsCorrection::_refusal(const RefPoint& p, int since, int gap, Shift& shift) const {
    if (_params.GpsCorrOn == 0) return std::string("выкл"_cp);
    // The first correction of a route is exempt from the largest shift, but not from the tests
    // further down.
    if (_firstCorr == 0 && _params.MaxDelta != 0 && std::abs(shift.shift) > _params.MaxDelta) {
        int limited = 0;
        // With a limit of 300, a step from 5000 to 5700 becomes 5300. Without the flag, with a
        // limit above 480, or when the result would not be above 0, the correction is refused.
        if ((_params.Flags & LimitToMaxDelta) != 0 && _params.MaxDelta <= kMaxLimitedDelta)
            limited = shift.newX > shift.xNow ? shift.xNow + _params.MaxDelta : shift.xNow - _params.MaxDelta;
        if (limited <= 0) return std::string("> максим"_cp);
        // A limited correction is carried out as it is: none of the later reasons refuses it.
        shift.newX = limited;
        shift.shift = shift.newX - shift.xNow;
        return {};
    }
    // A negative distance is left to the next line, which gives it a reason of its own.
    if (gap != 0 && since >= 0 && since < gap) return std::string("чаще задан"_cp);
    if (since < 0) return std::string("обр движ"_cp);
    if (_params.MinDelta != 0 && std::abs(shift.shift) < _params.MinDelta) return std::string("< миним"_cp);
    if ((_params.Flags & CrossingsOnly) != 0 && p.type != 4 && p.type != 5) return std::string("не переезд"_cp);
    return {};
}

std::string GpsCorrection::_carryOut(Shift& shift, std::string& status) {
    bool ok = false;
    try {
        ok = _world.changeCoordinateFromGps(shift.newX);
    } catch (...) {
        // An exception from the world becomes a refusal with its own reason, so the attempt is
        // still counted and shown.
        ok = false;
        _jou(DbgMain, util::format("GPS: gps_set_coord(%d) ERR", shift.newX));
    }
    if (!ok) return "NotSet";
    // Read back, so that the texts and the distance rule go by the coordinate in force and not by
    // the one requested.
    shift.newX = trunc(_world.x());
    status = " КОРРЕКЦ"_cp;
    if (_firstCorr == 1) {
        status[0] = '1';
        _firstCorr = 0;
    }
    _lastCorrCoord = shift.newX;
    ++_corrCount;
    shift.shift = shift.newX - shift.xNow;
    return {};
}

void GpsCorrection::_showAttempt(const std::string& text, bool refused, const std::string& status, char mark) {
    // Cuts the leading "GPS: "; both texts from _correct begin with these five characters.
    _texts.result = text.substr(5);
    if ((_params.DebugLevel & DbgMain) != 0) {
        std::string line = text;
        // Both kinds of text have two line breaks, so the journal gets one line.
        for (int k = 0; k < 2; ++k)
            if (const auto at = line.find('\n'); at != std::string::npos) line[at] = ' ';
        if (refused) line += "  NO";
        jou::write(line);
    }
    const platform::LocalTime local = platform::localTime();
    _texts.lastCorrection =
        util::format("%s %02d:%02d:%02d%c", status.c_str(), local.hour, local.minute, local.second, mark);
}

InfoTexts GpsCorrection::infoTexts() const {
    os::Lock lock(_lock);
    InfoTexts texts = _texts;
    texts.fixCount = _fixCount;
    return texts;
}

int GpsCorrection::startX() const {
    os::Lock lock(_lock);
    return _startX;
}

std::pair<int, int> GpsCorrection::counts() const {
    // Read under one lock, so the two counts belong to the same step.
    os::Lock lock(_lock);
    return {_corrCount, _noCorrCount};
}

// This and the functions after it pass on to the one shared instance, so callers need not hold the
// object.
void readSettings() {
    GpsCorrection::instance().readSettings();
}
void writeSettings() {
    GpsCorrection::instance().writeSettings();
}
void setParams(const Params& values, bool fromDialog) {
    GpsCorrection::instance().setParams(values, fromDialog);
}
void setOn(bool on) {
    GpsCorrection::instance().setOn(on);
}
Params params() {
    return GpsCorrection::instance().params();
}
bool buildTable() {
    return GpsCorrection::instance().buildTable();
}
void checkTable(bool resetExclusions) {
    GpsCorrection::instance().checkTable(resetExclusions);
}
InfoTexts infoTexts() {
    return GpsCorrection::instance().infoTexts();
}
void init() {
    GpsCorrection::instance().init();
}

}  // namespace gpscorr

int gps_correction(const sensors::GPSData& fix) {
    return gpscorr::GpsCorrection::instance().correction(fix);
}
