#pragma once
/// What the kernel asks of the route database when the train's coordinate jumps, and what the system process and the
/// host interface ask of it: the start-up preload, route loading, the identity of the loaded route, positions,
/// stations and speed limits. Each takes the route database's own locks; any thread may call. Without a route the
/// queries answer neutral values.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

/// m/s, the route's maximum velocity; 25 m/s until a route sets it. Read without a lock.
double getMaxVelocity();

namespace vlims {
/// Moves the operating speed-limit window to 70 s of travel at the present speed behind and ahead of the train.
void updateOperatingVLimWindow();
}  // namespace vlims

/// Marks the railway objects entered, passed or given back by a coordinate jump. @param xOld, xNew  whole metres
void updateRailwayObjects(int xOld, int xNew);

}  // namespace storage

namespace storage {

namespace vlims {
struct DinamicVelLimElem;
}

/// One entry of the route list: where a route comes from and what names it.
struct RouteListItem {
    /// Source kinds with their stored values.
    enum Source : std::int32_t {
        None = 0,
        Database = 1,   ///< the on-board route database: `first` route number, `second` work-division number
        MpsuId = 2,     ///< a route identified by an MPSU text: `text`
        RouteFile = 3,  ///< a route file: `text` its path
        Remote = 4,     ///< the route received from the other locomotive
        NotChosen = 5,  ///< no route chosen (the empty route): `text` its name, may be empty
    };
    std::int32_t source = None;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::string text;
    std::string text2;
};

/// Thrown by a route load that was cancelled (the route transfer from the other locomotive was stopped).
class ECancelConstruction : public std::runtime_error {
public:
    ECancelConstruction() : std::runtime_error("route construction cancelled") {}
};

/// The identity of the loaded route: its database type (0 none, 1 the on-board database, 2 and 3 other kinds) and,
/// for type 1, its route and work-division numbers.
struct RouteNumbers {
    std::uint32_t databaseType = 0;
    std::uint32_t route = 0;
    std::uint32_t workDivision = 0;
};
RouteNumbers getRouteNumbers();

/// Reads what the route database needs before a route is chosen (start-up, before the wizard). Throws a text when
/// the database cannot be read.
void preload();
/// Loads and builds a route from a list entry, replacing the current one. Throws a text when it fails.
void loadRoute(const RouteListItem& item);
/// Drops the current route and the train model objects (shut-down).
void destroy();
/// The path of a file of the route database directory (file kind 2): the directory, then the name.
std::string makeDataPath(std::string_view name);

/// A kilometre/picket position; not valid without a route.
struct KmPiket {
    std::int32_t km = 0;
    std::int32_t pk = 0;
    bool valid = false;
};
KmPiket FindKmPiketByCoord(double x);
/// "%d.%d" of kilometre and picket, or "xxx.xx" when the position is not valid.
std::string formatKmPiket(const KmPiket& position);

namespace stations {
/// A station of the current route by value: its coordinate (m), its name without blanks, its times as the timetable
/// holds them (s after the departure from the first station), its flags and numbers; `found` false without one.
struct elem {
    double x = 0.0;
    std::string name;
    double timeArrival = 0.0;
    double timeDeparture = 0.0;
    double timeReal = 0.0;
    bool controlPoint = false;
    std::int32_t rowId = 0;
    std::int32_t ECP = 0;
    std::int32_t schedId = 0;
    bool found = false;
};
/// A station as the host sees it, its times as seconds of the day by the current route's schedule.
struct Nearest {
    Nearest() = default;
    Nearest(const elem& station);
    bool found = false;
    double x = 0.0;  ///< m
    std::string name;
    bool controlPoint = false;
    double departure = 0.0;  ///< s of the day
    double arrival = 0.0;    ///< s of the day
};
/// The nearest station ahead of a coordinate.
elem findNearestForward(double x);
}  // namespace stations

namespace vlims {
/// Appends a dynamic limit and merges the limits again.
void addDynVlim(const DinamicVelLimElem& limit);
/// Saves the dynamic limits 5 s after the last change, on the delayed writer's thread. @return true
bool saveDynVlimsDelayed();
/// A copy of the dynamic limits.
std::vector<DinamicVelLimElem> getDynVlims();
/// m/s, the speed of the limit in force at x; 0 without a route.
double findElemSpeed(double x);
/// The next limit after x, its speed capped by the operating limit; `found` false without one.
struct NextLimit {
    bool found = false;
    double begin = 0.0;  ///< m
    double v = 0.0;      ///< m/s
};
NextLimit findElemNextToCoord(double x);
/// Told after every change of the limits in force or of the operating limit, in the thread that changed them, with no
/// lock of the route database held. Not owned.
class IChangeListener {
public:
    virtual void onDynVlimsChanged() = 0;

protected:
    ~IChangeListener() = default;
};
void addChangeListener(IChangeListener* listener);
}  // namespace vlims

}  // namespace storage

namespace storage {

/// The on-board route database as the node table broadcasts it: its type (0 none opened, 1 open) and the four header
/// numbers of its description file (0 until it is read).
struct DbDescription {
    std::uint32_t type = 0;
    std::array<std::int32_t, 4> numbers{};
};
DbDescription dbDescription();

}  // namespace storage
