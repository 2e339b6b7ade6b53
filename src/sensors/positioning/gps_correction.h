#pragma once
/// The GPS coordinate correction: its settings (section "GPS"), the table of reference points built from the
/// current route's GPS correction points and checked against the earth's geometry, and the handling of each fix,
/// which finds the train on the route after a route load and moves the coordinate when the fixes show that the
/// train has just passed a reference point.
///
/// Fixes come on the GPS manager's thread; the route loading rebuilds the table; the dialog and the display read
/// and change the settings and texts. The correction lock "GPScorrection" (re-entrant) guards everything here, and
/// is taken before the speed sensor's lock.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kernel/sync/mutex.h"
#include "sensors/base/neighbours.h"
#include "sensors/positioning/gps_data.h"

namespace gpscorr {

/// The correction's settings, named after their keys of section "GPS".
struct Params {
    std::int32_t GpsCorrOn = 0;     ///< 0 or 1
    std::int32_t MaxDelta = 0;      ///< m, the largest correction after the first; 0 no limit
    std::int32_t MinDelta = 10;     ///< m, the smallest correction; 0 no minimum
    std::int32_t PointsOn10km = 0;  ///< sets the shortest distance between corrections; 0 none
    std::int32_t Accuracy = 50;     ///< m, allowed difference of route and earth distances; 0 no test
    std::int32_t Addition = 0;      ///< m, signed, added to every corrected coordinate
    std::int32_t DebugLevel = 8;    ///< journal groups, `Debug`
    std::int32_t Flags = 0;         ///< `Flag`
    bool operator==(const Params&) const = default;
};
/// The values of absent keys.
Params defaultSettings();

enum Flag : std::int32_t {
    NoFarStart = 0x1,        ///< a fix far from the route does not put the train at 3500 m
    CrossingsOnly = 0x8,     ///< correct only at level crossings (types 4 and 5)
    Disabled = 0x80,         ///< no table, every fix refused
    LimitToMaxDelta = 0x100  ///< a correction beyond MaxDelta (≤ 480 m) is carried out limited to it
};

enum Debug : std::int32_t {
    DbgMain = 0x1,
    DbgJumps = 0x2,
    DbgFar = 0x4,
    DbgWindowFar = 0x10,
    DbgNear = 0x20,
    DbgFixes = 0x40,
    DbgGeometry = 0x80,
    DbgAngles = 0x100,
    DbgResults = 0x200,
};

/// Bits of a reference point's flags.
enum PointFlag : std::uint32_t {
    LatitudePassed = 0x01,
    LongitudePassed = 0x02,
    Attempted = 0x04,
    TrackFailed = 0x40,
    Excluded = 0x80,
};

/// Stored "Addition": above 10000 it stands for 10000 minus the value.
std::int32_t additionFromStored(std::int32_t stored);
std::int32_t additionToStored(std::int32_t addition);

struct RefPoint {
    std::uint32_t flags = 0;
    std::int32_t latitude = 0;    ///< 1/600000 degree
    std::int32_t longitude = 0;   ///< 1/600000 degree
    std::int32_t coordinate = 0;  ///< m
    std::uint8_t type = 0;
};

/// A fix near the current reference point.
struct TrackRec {
    std::int32_t lat = 0, lon = 0;    ///< GPS units
    std::int32_t dLat = 0, dLon = 0;  ///< from the reference point
    std::int32_t x = 0;               ///< m, the train's coordinate then
    std::uint32_t time = 0;           ///< s since 1970 of the wall clock
};

/// The texts of the GPS information window.
struct InfoTexts {
    std::string interval, nextPoint, position, result, lastCorrection;
    std::int32_t fixCount = 0;
};

/// Result codes of a fix.
enum Result : int {
    ResDisabled = -10,
    ResNoTable = -1,
    ResNotValid = -2,
    ResFarAtStart = -21,
    ResUnchanged = -3,
    ResJump = -4,
    ResRouteDone = -5,
    ResNoStart = -7,
    ResNotPassed = 1,
    ResNoTrack = 2,
    ResNoPassing = 3,
    ResAttempt = 4,
};

/// Radii of curvature of the WGS-84 ellipsoid at a latitude (rad), m per rad.
void curvatureRadii(double latitude, double height, double& meridian, double& parallel);
/// An angle in GPS units as "%3d %2d %6.3f": degrees, minutes, seconds.
std::string gpsMinToStr(int units);

class GpsCorrection {
public:
    explicit GpsCorrection(sensors::Neighbours& world = sensors::neighbours());
    static GpsCorrection& instance();

    // Settings.
    void readSettings();
    void writeSettings();
    void setParams(const Params& values, bool fromDialog);
    void setOn(bool on);
    Params params() const;

    // The reference table.
    bool buildTable();
    void checkTable(bool resetExclusions);
    std::vector<RefPoint> table() const;
    int lastValid() const;

    // The correction.
    void init();
    int correction(const sensors::GPSData& fix);
    int processFix(const sensors::GPSData& fix);
    int seeStartPoint(int lat, int lon);
    InfoTexts infoTexts() const;
    int startX() const;
    std::pair<int, int> counts() const;  ///< corrections made, attempts refused

private:
    void _jou(std::int32_t bit, const std::string& text) const;
    void _resetState();
    void _emptyTrack();
    std::string _kmPiket(int x);
    struct Nearest;
    /// The coordinate before an attempt and the one it sets, m, and their difference.
    struct Shift {
        int xNow = 0;
        int newX = 0;
        int shift = 0;
    };

    int _handle(const sensors::GPSData& fix);
    void _countFix(const sensors::GPSData& fix);
    std::string _nextPointText(int x);
    /// Fills the position text. @return the fix is valid
    bool _readPosition(const sensors::GPSData& fix, const std::string& xText, int& lat, int& lon);
    /// The start search of the first fixes. @return a reference point was found near the fix
    bool _searchStart(int lat, int lon);
    /// Takes a new fix. @return it lies further from the last one than the train can have gone
    bool _jumped(int lat, int lon, int v);
    /// The first table index that the fix is compared with; negative when there is none.
    int _windowStart(int lat, int lon, int x);
    /// @return bit 1 the latitude and bit 2 the longitude of the current point was passed with this fix
    int _search(int first, int lat, int lon, int x, double cosLat);
    void _leave(RefPoint& entry, int far);
    int _approach(int i, const TrackRec& record);
    void _showNearest(const Nearest& nearest, int first, double cosLat);
    bool _beyond(int found, double v, double cosLat, double& alg, int& kP, int& kC, int& k0, char& mark);
    void _correct(double alg, int kP, int kC, int k0, int v, char mark, const std::string& xText);
    /// The reason for refusing the attempt, or empty; a shift limited to its largest value is made here.
    std::string _refusal(const RefPoint& p, int since, int gap, Shift& shift) const;
    /// Sets the coordinate. @return "NotSet" when the setter refuses, else empty
    std::string _carryOut(Shift& shift, std::string& status);
    void _showAttempt(const std::string& text, bool refused, const std::string& status, char mark);

    sensors::Neighbours& _world;
    mutable os::CMutex _lock{"GPScorrection"};
    Params _params;

    std::vector<RefPoint> _table;
    std::vector<sensors::Neighbours::GpsPoint> _points;  // the points the table was built from
    int _lastValid = -2;

    std::vector<TrackRec> _track;
    int _firstCorr = 1;
    int _startIdx = -1;
    int _startX = -1;
    /// The reference point whose neighbourhood the train is in, minus it once the train has left it; -999 none yet.
    int _curIdx = -999;
    int _lastIdx = -1;
    int _latK = -1, _lonK = -1;
    int _prevLat = 0, _prevLon = 0;
    int _lastCorrCoord = 0;
    int _lastNearX = 0;
    int _researchCount = 0;
    int _farCounter = 0;
    int _corrCount = 0, _noCorrCount = 0;
    int _fixCount = 0;
    std::int64_t _interval = 0;
    std::int64_t _lastTime = 0, _lastMsgTime = 0;
    InfoTexts _texts;
};

void readSettings();
void writeSettings();
void setParams(const Params& values, bool fromDialog);
void setOn(bool on);
Params params();
bool buildTable();
void checkTable(bool resetExclusions);
InfoTexts infoTexts();
/// Resets the correction and rebuilds the table after a route load.
void init();

}  // namespace gpscorr

/// Handles one fix of the GPS manager. @return a `gpscorr::Result`
int gps_correction(const sensors::GPSData& fix);
