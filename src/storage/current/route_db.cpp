// The current route, its construction and destruction, and the identifiers and train facts around it.
#include "storage/current/route_db.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>

#include "facades/controller.h"
#include "facades/integrator.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/event.h"
#include "kernel/sync/lock.h"
#include "kernel/util/format.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "storage/cache/dyn_vlims_cache.h"
#include "storage/export/railway_objects.h"
#include "storage/limits/vlims.h"
#include "storage/limits/vlims_internal.h"
#include "storage/loading/postprocess_data.h"
#include "storage/loading/schedule_acceptance.h"
#include "storage/queries/route_queries.h"

namespace storage {

namespace {

constexpr double kTrainStart = kLengthPre;  // m, where the train stands when the route has no control point
constexpr double kMovingOffset = 100.0;     // m, a moving train is placed past the station
constexpr double kUpTo500t = 500000.0;      // kg
constexpr double kAbove4500t = 4500000.0;   // kg

/// The current route behind a lock held only to copy or replace the pointer: a query holds no lock of the route
/// database while it reads the route it took.
class Published {
public:
    RouteRef load() const {
        os::Lock<platform::Mutex> lock(_mutex);
        return _route;
    }
    RouteRef exchange(RouteRef route) {
        os::Lock<platform::Mutex> lock(_mutex);
        std::swap(_route, route);
        return route;
    }

private:
    mutable platform::Mutex _mutex{"CurrentRoute"};
    RouteRef _route = std::make_shared<CWorkDevision>();
};

/// The routes: the current one published, the source and track routes changed under the integrator's lock and
/// "Vlims".
struct State {
    Published current;
    RouteRef source = std::make_shared<CWorkDevision>();
    RouteRef track;
    os::CEvent constructed{false};
    std::atomic<std::int32_t> databaseKind{0};
    std::atomic<std::uint32_t> databaseNumbers[3] = {0, 0, 0};
};

State& state() {
    static State s;
    return s;
}

/// The debug copy of a route in ".\wd\": r (as read) or w (as working), stamped with the local time; nothing without
/// the folder.
void writeDebugCopy(const CWorkDevision& wd, char which) {
    if (!controller::isDatabaseLog()) return;
    const std::string folder = kernel::getPath(kernel::kPathLogs) + "wd";
    if (!platform::fs::isDirectory(folder)) return;
    const platform::LocalTime t = platform::localTime();
    const std::string name =
        folder + util::format("\\%c%.4u%.2u%.2u_%.2u%.2u%.2u.wd", which, unsigned(t.year), unsigned(t.month),
                              unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
    std::ofstream out(platform::fs::hostPath(name));
    if (out) wd.print(out);
}

/// The working copy of a loaded route: everything from 0 on, with the loaded route's identity and schedule.
std::shared_ptr<CWorkDevision> workingCopy(const CWorkDevision& loaded) {
    auto w = std::make_shared<CWorkDevision>();
    copyDevisionPart(w.get(), &loaded, 0.0, std::numeric_limits<double>::infinity(), 0.0, false);
    w->setRouteId(loaded.getRouteId());
    w->setRouteName(loaded.getRouteName());
    if (loaded.IsScheduleAttached()) w->setSchedule(std::make_unique<CSchedule>(loaded.Schedule().departure()));
    return w;
}

/// The train goes to the first control-point station, or to the route start, and a moving train 100 m past it.
void placeTrain(const CWorkDevision& wd) {
    const bool moving = sensors::dps::v() > 0.0;
    double x = kTrainStart;
    for (const CStation& s : wd.spoStations())
        if (s.isControlPoint()) {
            x = s.beginCoord();
            break;
        }
    kernel::setCoord(moving ? x + kMovingOffset : x, true);
}

void tellOtherParts(const CWorkDevision& wd) {
    logs::get(logs::App) << logs::Debug << "GPS init..." << std::endl;
    gpscorr::init();
    sensors::gps::setCorrectionOn(!wd.spoGPSCorrections().empty() && !rt::isSlave());
    sensors::dps::resetRoute();
    sensors::dps::setExternalXEn(false);
    if (!rt::isSlave() && controller::isScheduleAutoLoad()) {
        // The last radio timetable is restored onto the new route.
        std::uint8_t error = 0;
        isloadingInProgramSchedulefromModem(error, true, false, true);
    }
    controller::onRouteChanged();
    if (rt::isSlave()) links::onRouteChangedCoordRcv();
    controller::resetNeutralSectionMonitor();
    ui::resetFigureSupplier();
}

}  // namespace

void construct(CWorkDevision* loaded) {
    construct(std::unique_ptr<CWorkDevision>(loaded));
}

void construct(std::unique_ptr<CWorkDevision> loadedRoute) {
    if (!loadedRoute) throw kernel::Error("storage::construct: no route");
    RouteRef loaded(std::move(loadedRoute));
    writeDebugCopy(*loaded, 'r');
    data_loader::postprocessData(loaded.get());
    sensors::dps::setX(kTrainStart, false);
    const RouteRef working = workingCopy(*loaded);
    writeDebugCopy(*working, 'w');
    working->init_all_objs();

    // A temporary limit still waiting for its write belongs to the route that is current now.
    vlims::flushPendingDynVlimsSave();

    RouteRef oldCurrent, oldSource, oldTrack;
    bool fromCache = false;
    {
        LimitLocks locks;
        State& s = state();
        std::vector<vlims::DinamicVelLimElem> cached;
        fromCache = vlims::readDynVlimsAsKept(
            vlims::getDynVlimsCacheName(working->getRouteId(), working->getRouteName()), cached);
        if (fromCache) vlims::detail::replaceDynamicKeepingKinds0to3(cached);
        vlims::detail::mergeLocked(*working, *loaded, nullptr);
        // Published only now: complete, initialised and with its limits.
        oldCurrent = s.current.exchange(working);
        oldSource = std::exchange(s.source, loaded);
        oldTrack = std::exchange(s.track, nullptr);
    }
    links::resetSautDbZero();
    vlims::detail::notifyMerged();
    if (fromCache && virtrt::virtrtmode()) virtrt::syncDynVlims();
    // The replaced routes go when their last reader lets go of them.
    oldCurrent.reset();
    oldSource.reset();
    oldTrack.reset();

    state().constructed.set();
    logs::get(logs::App) << logs::Debug << "Storage constructed" << std::endl;
    integrator::construct();
    placeTrain(*working);
    tellOtherParts(*working);
}

void destroy() {
    logs::get(logs::App) << logs::Debug << "Storage destroyed" << std::endl;
    state().constructed.reset();
    // Dropped outside the publication lock: the last reader frees it.
    const RouteRef old = state().current.exchange(nullptr);
}

bool isConstructed() {
    return state().constructed.test();
}

RouteRef getCurrentWd() {
    return state().current.load();
}

bool hasGpsCorrections() {
    const RouteRef route = getCurrentWd();
    return route && !route->spoGPSCorrections().empty();
}

RouteRef getSourceWd() {
    LimitLocks locks;
    return state().source;
}

RouteRef getTrackWdOrSource() {
    LimitLocks locks;
    return state().track ? state().track : state().source;
}

void setCurTrackWd(std::unique_ptr<CWorkDevision> route, bool force) {
    if (!force && rt::isSlave()) return;
    RouteRef old;
    {
        LimitLocks locks;
        old = std::exchange(state().track, RouteRef(std::move(route)));
    }
    vlims::mergeVLims(true);
    recalcIntegratorCurves(false, 0.0, 0.0);
}

LoadedRouteId getRouteId() {
    const RouteRef wd = getCurrentWd();
    return wd ? wd->getRouteId() : LoadedRouteId();
}

int getRouteIdDatabase() {
    return static_cast<int>(getRouteId().type());
}

int getRouteIdRouteId() {
    return static_cast<int>(getRouteId().routeNumber());
}

int getRouteIdWdId() {
    return static_cast<int>(getRouteId().workDivisionNumber());
}

DatabaseId getDatabaseId() {
    const std::int32_t kind = state().databaseKind.load();
    if (kind != 0 && kind != 1) throw kernel::Error("Unknown database type");
    DatabaseId id(static_cast<std::uint32_t>(kind));
    if (kind == 1)
        for (std::size_t i = 0; i < 3; ++i) id.words[i + 1] = state().databaseNumbers[i].load();
    return id;
}

void setDatabaseKind(std::int32_t kind) {
    state().databaseKind.store(kind);
}

void setDatabaseNumbers(std::uint32_t day, std::uint32_t month, std::uint32_t year) {
    state().databaseNumbers[0].store(day);
    state().databaseNumbers[1].store(month);
    state().databaseNumbers[2].store(year);
}

double dataBaselength() {
    const RouteRef wd = getCurrentWd();
    return wd ? wd->getLength() : 0.0;
}

double dataBaselengthPre() {
    return kLengthPre;
}

double dataBaselengthPost() {
    return kLengthPost;
}

os::CMutex& vlimsLock() {
    static os::CMutex lock("Vlims");
    return lock;
}

os::CMutex& scheduleLock() {
    static os::CMutex lock;
    return lock;
}

namespace train {

bool isWeightUpTo500t() {
    return integrator::trainMass(integrator::TrainKind::Single) <= kUpTo500t;
}

bool isWeightAbove500t() {
    return integrator::trainMass(integrator::TrainKind::Single) > kUpTo500t;
}

bool isWeightAbove4500t() {
    return integrator::trainMass(integrator::TrainKind::Single) > kAbove4500t;
}

bool loadSingle() {
    return integrator::loadTrain(integrator::TrainKind::Single);
}

bool loadRt() {
    const bool loaded = integrator::loadTrain(integrator::TrainKind::Rt);
    integrator::adaptRtTrain();
    return loaded;
}

bool saveSingleNow() {
    return integrator::saveTrain(integrator::TrainKind::Single);
}

bool saveRtNow() {
    return integrator::saveTrain(integrator::TrainKind::Rt);
}

}  // namespace train

}  // namespace storage
