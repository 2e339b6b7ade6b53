// The speed-limit state of the route database and the operations that change or hand out the limits of the current
// route.
#include "storage/limits/vlims.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "facades/controller.h"
#include "facades/integrator.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/virtrt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/listener_list.h"
#include "kernel/util/number_text.h"
#include "kernel/util/runtime_check.h"
#include "storage/current/route_db.h"
#include "storage/export/railway_objects.h"
#include "storage/limits/vlims_internal.h"
#include "storage/queries/coord_search.h"
#include "storage/queries/route_queries.h"
#include "storage/records/units.h"

namespace storage {

namespace {

constexpr double kRouteMaxVelocity = 25.0;                      // m/s, 90 km/h; no operation changes it
constexpr double kDistributedMaxVelocity = 20.833333333333336;  // m/s, 75 km/h
constexpr double kDefaultYellow = 16.666666666666668;           // m/s, 60 km/h
constexpr double kNoOperatingLimit = 55.55555555555556;         // m/s, 200 km/h
constexpr double kEksHoldTime = 6.0;                            // s
constexpr double kEksBandBelow = units::kKmh5;                  // m/s
constexpr double kEksBandAbove = 25.0 / 9.0;                    // m/s, 10 km/h
/// Speeds reach the safety unit's limit as km/h: a value exactly on a band's bound must not be lost to rounding.
constexpr double kBandTolerance = 1e-9;    // m/s
constexpr double kWindowTime = 70.0;       // s of travel behind and ahead of the train
constexpr double kCurvesBehind = 1000.0;   // m
constexpr double kCurvesAhead = 100000.0;  // m
constexpr double kPastStop = 1.0;          // m

/// The operating window: the writer (under its mutex) makes the sequence odd while it writes, so that a lock-free
/// reader never takes the begin of one window with the end of another.
class Window {
public:
    // Writers exclude each other through the mutex, because two overlapping ones could make the
    // sequence even while bounds are still being stored.
    void set(double begin, double end) {
        os::Lock lock(_writer);
        _seq.fetch_add(1, std::memory_order_acq_rel);
        _begin.store(begin, std::memory_order_relaxed);
        _end.store(end, std::memory_order_relaxed);
        _seq.fetch_add(1, std::memory_order_release);
    }
    bool contains(double x) const {
        for (;;) {
            const unsigned before = _seq.load(std::memory_order_acquire);
            // An odd sequence means that a write is under way, so the reader spins until it is
            // done; it never waits on the mutex.
            if (before & 1U) continue;
            // Acquire loads: the second look at the sequence cannot move before them.
            const double b = _begin.load(std::memory_order_acquire);
            const double e = _end.load(std::memory_order_acquire);
            // Both bounds are excluded, so a window whose begin equals its end contains no
            // coordinate at all.
            if (_seq.load(std::memory_order_relaxed) == before) return b < x && x < e;
        }
    }

private:
    os::CMutex _writer{"OperatingVLimXMx"};
    std::atomic<unsigned> _seq{0};
    std::atomic<double> _begin{0.0};
    std::atomic<double> _end{0.0};
};

// The one set of limit state in the program. The dynamic list, the yellow speed and the driver and
// EKS values are guarded by LimitLocks. The maximum and the operating limit are atomic because
// some readers take them without those locks, and the window has its own protection.
struct State {
    std::vector<vlims::DinamicVelLimElem> dynamic;
    std::atomic<double> maxVLim{kRouteMaxVelocity};
    double yellow = kDefaultYellow;
    double driverLimit = kNoOperatingLimit;
    double eksLimit = kNoOperatingLimit;
    // Puts the last change infinitely far back, so that the hold time cannot keep out the first
    // limit.
    double eksChanged = -std::numeric_limits<double>::infinity();
    std::atomic<double> operating{kNoOperatingLimit};
    Window window;
    util::ListenerList<vlims::IChangeListener> listeners;
};

// Built at the first call, which the language makes safe between threads, so it does not depend on
// the order in which static objects are initialised.
State& state() {
    static State s;
    return s;
}

bool isKinds0to3(const vlims::DinamicVelLimElem& d) {
    return d.kind >= 0 && d.kind <= 3;
}

// With capped set the speed is lowered to the operating limit, never raised: a limit of 22 m/s
// under an operating limit of 16 gives 16.
vlims::elem toElem(const CVelLim& limit, bool capped) {
    double v = limit.getVel();
    if (capped) {
        const double op = state().operating.load(std::memory_order_relaxed);
        if (op < v) v = op;
    }
    return {limit.getBegin(), limit.getEnd(), limit.getType(), v, true};
}

// Both indices are included. A negative start is moved to 0 and the end is cut at the size, so
// callers may pass size − 1 for an empty set and get an empty list.
std::vector<vlims::elem> rangeOf(const CVelLimArray& set, int from, int to, bool capped) {
    std::vector<vlims::elem> out;
    const int n = static_cast<int>(set.size());
    for (int i = std::max(from, 0); i <= to && i < n; ++i)
        out.push_back(toElem(set[static_cast<std::size_t>(i)], capped));
    return out;
}

std::vector<vlims::elem> listInRange(const CVelLimArray& set, double x1, double x2, bool capped) {
    // An x2 of 0 asks for the whole list, whatever x1 is.
    if (x2 == 0.0) return rangeOf(set, 0, static_cast<int>(set.size()) - 1, capped);
    return rangeOf(set, findSeI(set, x1), findSeI(set, x2), capped);
}

// The greater of the single train's length and the consist length, the latter taken for the Rt
// train when this unit is the master; the merge receives it as the train's extension.
double trainExtension() {
    const integrator::TrainKind main = rt::isMaster() ? integrator::TrainKind::Rt : integrator::TrainKind::Single;
    return std::max(integrator::trainLength(integrator::TrainKind::Single), integrator::trainConsistLength(main));
}

void logList(const char* tag, const CVelLimArray& set) {
    auto& log = logs::get(logs::Stor);
    if (!log.isEnabled(logs::Trace)) return;
    for (const CVelLim& limit : set) log << logs::Trace << tag << limit << std::endl;
}

/// Changes the dynamic list under both locks, then merges.
template <class Change>
void changeDynamic(Change change) {
    {
        // The locks end with this scope. mergeVLims takes them again for the merge and calls the
        // listeners after it, so they do not run under locks held here. Another thread may change
        // the list in between; the merge then works on the list as it finds it.
        LimitLocks locks;
        change(state().dynamic);
    }
    vlims::mergeVLims(false);
}

template <class Pred>
std::vector<vlims::DinamicVelLimElem> copyDynamic(Pred keep) {
    LimitLocks locks;
    std::vector<vlims::DinamicVelLimElem> out;
    for (const auto& d : state().dynamic)
        if (keep(d)) out.push_back(d);
    return out;
}

/// Accepts 0 < v ≤ the route's maximum velocity, stores it under both locks and, after them, in the settings (km/h).
template <class Store>
bool setSetting(double v, const char* key, Store store) {
    {
        LimitLocks locks;
        // Written as a negated condition so that NaN is refused along with zero, negative and too
        // high speeds.
        if (!(v > 0.0 && v <= getMaxVelocity())) return false;
        store(v);
    }
    // Reached only for an accepted value; 25 m/s is stored as 90.
    kernel::mainSettings().setDouble("controller", key, v * 3.6);
    kernel::saveSettingsDelayed();
    return true;
}

}  // namespace

double getMaxVelocity() {
    return kRouteMaxVelocity;
}

// A bound of 0 stands for the default one around the train: at x = 50000 the range is 49000 to
// 150000. With the schedule enabled it is stretched to 1 m past the nearest stop ahead if that
// lies farther, so a stop at 160000 moves the end to 160001.
void recalcIntegratorCurves(bool rebuildFirst, double from, double to) {
    if (rebuildFirst) integrator::rebuild(true);
    const double x = sensors::dps::x();
    if (from == 0.0) from = x - kCurvesBehind;
    if (to == 0.0) {
        to = x + kCurvesAhead;
        if (controller::isScheduleEnabled()) {
            const stations::elem stop = stations::findNearestStopForward(x);
            if (stop.found) to = std::max(to, stop.x + kPastStop);
        }
    }
    integrator::recalcCurves(from, to);
}

namespace vlims {

namespace detail {

// Takes no lock itself: the caller must hold LimitLocks for as long as it uses the reference.
std::vector<DinamicVelLimElem>& dynamicListLocked() {
    return state().dynamic;
}

// Must run under LimitLocks. The order matters: track limits go into the current route before its
// permanent limits are made, and the merge comes after both. Source and current may be the same
// route; its permanent limits are then made once and the recorder list is assigned to itself.
void mergeLocked(CWorkDevision& current, CWorkDevision& source, const CVelLimArray* trackLimits) {
    const int category = integrator::trainVlimCategory(integrator::TrainKind::Single);
    if (trackLimits != nullptr) current.setSecAllPermanentVelLims(*trackLimits);
    current.makePermanentVLims(category);
    if (&source != &current) source.makePermanentVLims(category);
    current.secRegistratorVelLims() = source.secRegistratorVelLims();
    const bool rebuildTable = current.mergeVLims(state().dynamic, trainExtension(), category,
                                                 state().maxVLim.load(std::memory_order_relaxed));
    // The merge tells whether the railway-object table has to be built anew; doing it here keeps
    // the rebuild under the locks already held.
    if (rebuildTable) current.get_all_objs(nullptr);
    logList("Prem vlim ", current.secPermanentVelLims());
    logList("Main vlim ", current.secMainVelLimits());
    logList("Full vlim ", current.secVelLimits());
}

// The list read is taken whole and the present entries of kinds 0 to 3 are appended, so entries of
// these kinds in both lists stand side by side. Neither locks nor merges; both are left to the
// caller.
void replaceDynamicKeepingKinds0to3(const std::vector<DinamicVelLimElem>& read) {
    std::vector<DinamicVelLimElem> list = read;
    for (const DinamicVelLimElem& d : state().dynamic)
        if (isKinds0to3(d)) list.push_back(d);
    state().dynamic = std::move(list);
}

void notifyMerged() {
    notifyListeners();
    logs::get(logs::Intgr) << logs::Debug << "mergeVLims ok" << std::endl;
}

}  // namespace detail

DinamicVelLimElem::DinamicVelLimElem() = default;

DinamicVelLimElem::DinamicVelLimElem(double beginCoord, double endCoord, double speed)
    : begin(beginCoord), end(endCoord), v(speed) {
    const CKmPiket b = findKmPiket(beginCoord);
    // Steps back 0.1 m so that a limit ending exactly on a picket boundary is given the picket it
    // covers last: an end of 1200 is looked up at 1199.9.
    const CKmPiket e = findKmPiket(endCoord - 0.1);
    beginKm = b.getKm();
    beginPk = b.getPk();
    endKm = e.getKm();
    endPk = e.getPk();
}

double getMaxVLim() {
    LimitLocks locks;
    return state().maxVLim.load(std::memory_order_relaxed);
}

double getMaxVLimUnlocked() {
    return state().maxVLim.load(std::memory_order_relaxed);
}

double getOperatingVLim() {
    LimitLocks locks;
    return state().operating.load(std::memory_order_relaxed);
}

double getYellowMaxV() {
    LimitLocks locks;
    return state().yellow;
}

// Takes no LimitLocks. Outside the window around the train the operating limit does not apply and
// the route's maximum is returned.
double getOperatingVLimAt(double x) {
    return state().window.contains(x) ? state().operating.load(std::memory_order_relaxed) : kRouteMaxVelocity;
}

void setOperatingVLim(double v) {
    {
        LimitLocks locks;
        state().driverLimit = v;
    }
    updateOperatingVLim();
}

void setEksKlubVLim(double v) {
    {
        LimitLocks locks;
        State& s = state();
        const double e = s.eksLimit;
        // Within 6 s of the last change, small steps are ignored so that the limit does not
        // flutter: with 60 km/h in force, 65 is dropped, while 70 lies on the band's bound and is
        // accepted. Later, any value is taken.
        if (os::timeSince(s.eksChanged) < kEksHoldTime && e - kEksBandBelow + kBandTolerance < v &&
            v < e + kEksBandAbove - kBandTolerance)
            return;
        // Only a different value restarts the hold time; repeating the present one does not
        // prolong it.
        if (v != e) s.eksChanged = os::time();
        s.eksLimit = v;
    }
    updateOperatingVLim();
}

void updateOperatingVLim() {
    bool changed = false;
    {
        LimitLocks locks;
        State& s = state();
        const double old = s.operating.load(std::memory_order_relaxed);
        // The lower of the driver's and the EKS limit is in force; both start at 200 km/h.
        const double now = s.driverLimit < s.eksLimit ? s.driverLimit : s.eksLimit;
        changed = !(now == old);
        if (changed) {
            // Stored before the curves are recalculated, so that limits read during the
            // recalculation are already capped by the new value.
            s.operating.store(now, std::memory_order_relaxed);
            recalcIntegratorCurves(false, 0.0, 0.0);
            logs::get(logs::Intgr) << "Integrator updateOperatingVLim "
                                   << " v0= " << util::speedToString(old, 4, 1)
                                   << " OperatingVLim= " << util::speedToString(now, 4, 1) << std::endl;
        }
    }
    // Listeners are called after the locks of this function are released, and only if the limit
    // really changed.
    if (changed) notifyListeners();
}

void updateOperatingVLimWindow() {
    const double x = sensors::dps::x();
    const double v = sensors::dps::v();
    // The window grows with speed: at 20 m/s it reaches 1400 m each way. At standstill both bounds
    // equal x and it is empty, so it has to be refreshed as the train moves.
    state().window.set(x - kWindowTime * v, x + kWindowTime * v);
}

bool setMaxVLim(double v) {
    // Starts no merge: the limit lists take the new maximum at the next mergeVLims.
    return setSetting(v, "MaxVelocity", [](double value) { state().maxVLim.store(value, std::memory_order_relaxed); });
}

bool resetMaxVLim() {
    // Goes through setMaxVLim, so the default, 90 km/h with rt off and 75 km/h otherwise, also
    // replaces the saved setting.
    return setMaxVLim(rt::isOff() ? getMaxVelocity() : kDistributedMaxVelocity);
}

bool setYellowMaxV(double v) {
    return setSetting(v, "YellowVMax", [](double value) { state().yellow = value; });
}

void addChangeListener(IChangeListener* listener) {
    state().listeners.add(listener);
}

void notifyListeners() {
    state().listeners.notify([](IChangeListener& l) { l.onDynVlimsChanged(); });
}

void correctionHook(bool) {}

void setDynVlims(const std::vector<DinamicVelLimElem>& limits) {
    changeDynamic([&](auto& list) { list = limits; });
}

void addDynVlim(const DinamicVelLimElem& limit) {
    changeDynamic([&](auto& list) { list.push_back(limit); });
}

void addDynVlims(const std::vector<DinamicVelLimElem>& limits) {
    changeDynamic([&](auto& list) { list.insert(list.end(), limits.begin(), limits.end()); });
}

void removeDynVlimsKinds0to3() {
    changeDynamic([](auto& list) { std::erase_if(list, isKinds0to3); });
}

void removeDynVlimsOfKind(int kind) {
    changeDynamic([kind](auto& list) { std::erase_if(list, [kind](const auto& d) { return d.kind == kind; }); });
    // Follows changeDynamic, so the list is already changed and merged and its locks are released
    // when the synchronisation starts.
    if (kind == DinamicVelLimElem::kOtherKind && virtrt::virtrtmode()) virtrt::syncDynVlims();
}

void removeDynVlimsOfKindAndSpeed(int kind, double v) {
    changeDynamic([kind, v](auto& list) {
        // Speeds are compared exactly, so v must be the very value stored in the entry; one
        // converted anew from km/h may miss it.
        std::erase_if(list, [kind, v](const auto& d) { return d.kind == kind && d.v == v; });
    });
    if (kind == DinamicVelLimElem::kOtherKind && virtrt::virtrtmode()) virtrt::syncDynVlims();
}

std::vector<DinamicVelLimElem> getDynVlims() {
    return copyDynamic([](const auto&) { return true; });
}

std::vector<DinamicVelLimElem> getDynVlimsFiltered() {
    return copyDynamic([](const auto& d) { return !isKinds0to3(d); });
}

std::vector<DinamicVelLimElem> getDynVlimsKinds0to3() {
    return copyDynamic(isKinds0to3);
}

bool hasDynVlimsOfKinds0to3() {
    LimitLocks locks;
    return std::any_of(state().dynamic.begin(), state().dynamic.end(), isKinds0to3);
}

bool hasDynVlimsOfKind(int kind) {
    LimitLocks locks;
    return std::any_of(state().dynamic.begin(), state().dynamic.end(),
                       [kind](const auto& d) { return d.kind == kind; });
}

bool hasDynVlimsOfKind0() {
    return hasDynVlimsOfKind(0);
}

bool hasDynVlimsOfKind1() {
    return hasDynVlimsOfKind(1);
}

// Without a current route it returns before the notification, so listeners hear only of merges
// that took place. If there is no source route, the current one serves as its own source. Track
// limits are fetched only on request; otherwise the permanent limits already in the current route
// are used.
void mergeVLims(bool takeTrackLimits) {
    logs::get(logs::Intgr) << logs::Debug << "mergeVLims started" << std::endl;
    {
        LimitLocks locks;
        const RouteRef current = getCurrentWd();
        if (!current) return;
        const RouteRef source = getSourceWd();
        const RouteRef track = takeTrackLimits ? getTrackWdOrSource() : nullptr;
        detail::mergeLocked(*current, source ? *source : *current, track ? &track->secAllPermanentVelLims() : nullptr);
    }
    detail::notifyMerged();
}

int size() {
    LimitLocks locks;
    const RouteRef wd = getCurrentWd();
    return wd ? static_cast<int>(wd->secVelLimits().size()) : 0;
}

elem byIndex(int i, bool capped) {
    LimitLocks locks;
    const RouteRef wd = getCurrentWd();
    if (!wd) return {0.0, 0.0, 0, 0.0, true};
    const CVelLimArray& set = wd->secVelLimits();
    // Reported as the limit array's own element check reports it.
    if (set.empty()) util::runtimeCheckFailed("!m_sectors.empty()", __FILE__, __LINE__, "!m_sectors.empty() failed");
    // An index outside the set, negative ones included, falls back to the first limit.
    const std::size_t index = i >= 0 && static_cast<std::size_t>(i) < set.size() ? static_cast<std::size_t>(i) : 0;
    return toElem(set[index], capped);
}

int findIndex(double x) {
    LimitLocks locks;
    const RouteRef wd = getCurrentWd();
    return wd ? findSeI(wd->secVelLimits(), x) : 0;
}

elem findElem(double x) {
    LimitLocks locks;
    // Without a route this zero element is returned with found still set; found is cleared only
    // when there is a route and the search gives nothing.
    elem e{0.0, 0.0, 0, 0.0, true};
    const RouteRef wd = getCurrentWd();
    if (!wd) return e;
    const CVelLim* limit = findSec(wd->secVelLimits(), x);
    if (limit == nullptr) {
        e.found = false;
        return e;
    }
    return toElem(*limit, true);
}

elem findElemNextToCoord(double x, bool capped) {
    LimitLocks locks;
    elem e{0.0, 0.0, 0, 0.0, true};
    const RouteRef wd = getCurrentWd();
    if (!wd) return e;
    const CVelLim* limit = findSecnts(wd->secVelLimits(), x);
    if (limit == nullptr) {
        e.found = false;
        return e;
    }
    return toElem(*limit, capped);
}

double findElemSpeed(double x) {
    // Capped by the operating limit, and 0 both without a route and where no limit is found.
    return findElem(x).vel;
}

NextLimit findElemNextToCoord(double x) {
    const elem e = findElemNextToCoord(x, true);
    // The route is checked again because the inner search reports found even when there is no
    // route.
    return {e.found && getCurrentWd() != nullptr, e.begin, e.vel};
}

std::vector<elem> findElemsInRange(double x1, double x2, bool capped) {
    LimitLocks locks;
    const RouteRef wd = getCurrentWd();
    return wd ? listInRange(wd->secVelLimits(), x1, x2, capped) : std::vector<elem>{};
}

std::vector<elem> getPermanentList() {
    LimitLocks locks;
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    const CVelLimArray& set = wd->secPermanentVelLims();
    return rangeOf(set, 0, static_cast<int>(set.size()) - 1, false);
}

std::vector<elem> getMainListInRange(double x1, double x2) {
    LimitLocks locks;
    const RouteRef wd = getCurrentWd();
    return wd ? listInRange(wd->secMainVelLimits(), x1, x2, false) : std::vector<elem>{};
}

std::vector<elem> getFullListCapped() {
    LimitLocks locks;
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    const CVelLimArray& set = wd->secVelLimits();
    return rangeOf(set, 0, static_cast<int>(set.size()) - 1, true);
}

// Reads the current route's copy, which mergeLocked refreshes from the source route; speeds are
// not capped.
std::vector<elem> getRecorderList() {
    LimitLocks locks;
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    const CVelLimArray& set = wd->secRegistratorVelLims();
    return rangeOf(set, 0, static_cast<int>(set.size()) - 1, false);
}

// Builds a limit array of its own from a copy of the dynamic list without kinds 0 to 3, so the
// route's merged limits stay untouched.
std::vector<elem> getDynListAsLimits(double x1, double x2) {
    const RouteRef wd = getCurrentWd();
    if (!wd) return {};
    const double length = wd->getLength();
    CVelLimArray limits;
    for (const DinamicVelLimElem& d : getDynVlimsFiltered()) {
        // Ends are cut at the route's length and put in order: on a route of 5000 m, 4800 to 5200
        // becomes 4800 to 5000, and 300 to 100 becomes 100 to 300.
        const double b = std::min(d.begin, length);
        const double e = std::min(d.end, length);
        limits.add(CVelLim(std::min(b, e), std::max(b, e), d.v, 0));
    }
    limits.merged = false;
    limits.build(length, kNoOperatingLimit);
    return listInRange(limits, x1, x2, false);
}

}  // namespace vlims
}  // namespace storage
