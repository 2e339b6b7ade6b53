// The slave's remote route manager: the comparison with the master's route, the name check, the background load from
// the own database or from the master, and the switch at a safe moment.
#include "rt/route_transfer/route_manager.h"

#include <cmath>
#include <memory>
#include <sstream>

#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/system.h"
#include "facades/ui.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "platform/files.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/loading/route_list.h"
#include "storage/names/route_names.h"
#include "storage/route/work_devision.h"

namespace rt {

namespace {

// Runs one pass of bringing the partner's route over each time a route-change event wakes `code`,
// and leaves early whenever a precondition no longer holds. A pass compares identities, then
// names, then takes the route either from the own database or through the transfer, and finally
// waits for a moment when a switch is allowed. The partner's identity can change during these
// waits, so it is compared again after them. `_routeChanged` starts a pass, `_interrupt` shortens
// timed waits, `_stopping` ends the task, and `_idle` lets the wizard's loader through.
constexpr char kSection[] = "RT";
constexpr char kNameKey[] = "RemoteRouteName";

logs::CLogStream& log(int level) {
    return logs::get(logs::Rt).setLevel(level);
}

storage::LoadedRouteId partnerRouteId() {
    storage::LoadedRouteId id;
    links::remoteRouteId(id);
    return id;
}

std::string idText(const storage::LoadedRouteId& id) {
    std::ostringstream text;
    storage::printLoadedRouteId(text, id);
    return text.str();
}

std::string syncText(int percent) {
    return std::string("синх базы "_cp) + std::to_string(percent) + "%";
}

}  // namespace

CRtRouteMgr& CRtRouteMgr::instance() {
    static CRtRouteMgr manager;
    return manager;
}

CRtRouteMgr::CRtRouteMgr() : LoopProcess(0, "RtRouteMgr", 65536, 0) {}

void CRtRouteMgr::startTask() {
    if (isRunning()) return;
    // A previous `shutdown` leaves `_stopping` set; without this reset a restarted task would give
    // up at its first check.
    _stopping.reset();
    LoopProcess::startTask();
}

// `_stopping` is set before the waits are woken, so whichever wait ends first already finds the
// reason to quit. `_routeChanged` frees a step waiting for work or repeating the popup,
// `_interrupt` the timed polls, and `cancel` a running transfer. The join comes last because the
// step uses all of these.
void CRtRouteMgr::shutdown() {
    if (!isRunning()) return;
    stop();
    _stopping.set();
    _interrupt.set();
    _routeChanged.set();
    CRTDatabase::instance().cancel();
    join(-1.0);
    // A wizard that waits for the manager must not wait for a task that is gone.
    _idle.set();
}

void CRtRouteMgr::getState(std::int32_t& state, std::int32_t& detail) const {
    state = _state.load();
    detail = _detail.load();
}

std::string CRtRouteMgr::getStatusText() {
    const os::Lock<os::CMutex> lock(_statusLock);
    return _statusText;
}

// The text and both words are stored under one lock, but `getState` reads the words without it.
// Such a reader may briefly see the new state with the old detail, so the two must not be relied
// on as a matched pair.
void CRtRouteMgr::setStatus(const std::string& text, std::int32_t state, std::int32_t detail) {
    const os::Lock<os::CMutex> lock(_statusLock);
    _statusText = text;
    _state = state;
    _detail = detail;
}

std::string CRtRouteMgr::getRemoteRouteName() {
    const os::Lock<os::CMutex> lock(_nameLock);
    return _remoteName;
}

// The name lock covers the copy alone and is released before the settings are touched, so a
// display reading the name does not wait for them. An empty name is stored too: it means there is
// no differing master route to offer.
void CRtRouteMgr::setRemoteRouteName(const std::string& name) {
    {
        const os::Lock<os::CMutex> lock(_nameLock);
        _remoteName = name;
    }
    kernel::mainSettings().setString(kSection, kNameKey, name);
    kernel::saveSettingsDelayed();
}

void CRtRouteMgr::loadRemoteRouteName() {
    const std::string name = kernel::mainSettings().getString(kSection, kNameKey, "");
    const os::Lock<os::CMutex> lock(_nameLock);
    _remoteName = name;
}

bool CRtRouteMgr::isSameRouteName(const std::string& a, const std::string& b) {
    return util::toLower(util::stripBlanks(a)) == util::toLower(util::stripBlanks(b));
}

// The brake condition applies in all cases; speed, acceleration and current matter only under
// automatic control. There, standing needs exactly 0.0, and running needs at least 30 km/h, about
// 8.33 m/s. At 5 m/s the answer is therefore no, and at 10 m/s with an acceleration of -0.05 m/s²
// it is also no, since the magnitude exceeds 0.04.
bool CRtRouteMgr::canSwitchRoute() {
    if (condevs::pneumoBdu::state() != condevs::PneumoBrkState::Running) return false;
    if (!controller::isAuto()) return true;
    const double v = sensors::dps::v();
    if (v == 0.0) return true;
    return v >= kMinRunningSpeed && std::fabs(sensors::dps::a()) <= kMaxRunningAccel &&
           !sensors::current::isLowCurrentForScheme();
}

// The interrupt goes first: otherwise the step could sit out a timed wait of up to a minute before
// it noticed the busy loader and became idle.
void CRtRouteMgr::waitIdle() {
    _interrupt.set();
    _idle.wait();
}

bool CRtRouteMgr::_mustQuit() {
    return ui::isRouteLoaderBusy() || _stopping.test();
}

bool CRtRouteMgr::_cancelledByRouteChoice() {
    if (!_mustQuit()) return false;
    log(logs::Warn) << "[dbldr] Canceled background loading due to change route request" << std::endl;
    return true;
}

// Quitting is tested before the work mode, so a busy wizard wins even when the connection is
// ready. Callers must compare the partner's identity again after a true result, because the wait
// has no upper limit.
bool CRtRouteMgr::_waitWorkMode() {
    for (;;) {
        if (_mustQuit()) return false;
        if (CRTConnection::instance().isWorkMode() && !links::recvmgr::isNeeded(kRouteIdParam)) return true;
        _interrupt.waitFor(kWorkModePoll);
    }
}

// The transfer calls this for the name request as well as for the route, and a false return
// cancels either. Percentages are rounded to the nearest whole: 0.375 gives 37.5 + 0.5, hence 38.
bool CRtRouteMgr::onLoadProgress(double fraction) {
    // During the name request the status must stay at the name comparison instead of showing a
    // percentage.
    if (!_nameRequest) {
        const int n = static_cast<int>(fraction * 100.0 + 0.5);
        setStatus(syncText(n), kBringingRoute, n);
    }
    if (!isRouteCheck()) {
        log(logs::Warn) << "[dbldr] rtRouteCheck disabled" << std::endl;
        return false;
    }
    if (!(partnerRouteId() == _remoteId)) {
        log(logs::Warn) << "[dbldr] Remote route id changed while loading wd" << std::endl;
        return false;
    }
    if (_cancelledByRouteChoice()) return false;
    return true;
}

bool CRtRouteMgr::_switchStillWanted(const storage::LoadedRouteId& expected) {
    if (!(partnerRouteId() == expected)) {
        log(logs::Info) << "[dbldr] Route id changed on remote while waiting for switch" << std::endl;
        // The step about to end worked for an outdated identity; setting the event makes the next
        // one start at once with the new identity.
        _routeChanged.set();
        return false;
    }
    if (_cancelledByRouteChoice()) return false;
    return true;
}

// If a switch is allowed at the first look, there is no confirming minute. Otherwise the inner
// loop polls each second, and a refusal after the minute starts the whole wait over. The last
// check runs on both ways out, so the caller switches only for an identity that has just been
// compared.
bool CRtRouteMgr::_waitForSwitch(const storage::LoadedRouteId& expected) {
    for (;;) {
        bool waited = false;
        while (!canSwitchRoute()) {
            waited = true;
            _interrupt.waitFor(kSwitchPoll);
            if (!_switchStillWanted(expected)) return false;
        }
        if (!waited) break;
        // Allowed again after waiting: it must still be so a minute later.
        _interrupt.waitFor(kSwitchConfirm);
        if (!_switchStillWanted(expected)) return false;
        if (canSwitchRoute()) break;
    }
    return _switchStillWanted(expected);
}

void CRtRouteMgr::code() {
    try {
        setStatus("", kIdle, 0);
        _idle.set();
        _routeChanged.wait();
        // Reset before any identity is read, so a change arriving during the step stays recorded
        // and starts another one.
        _routeChanged.reset();
        _idle.reset();
        // A loader that waited for the idle manager has been let through; a loader busy from now on is seen below.
        _interrupt.reset();
        if (_stopping.test()) return;
        // The driver's route choice in the wizard goes first: look again once its load is through.
        if (ui::isRouteLoaderBusy()) {
            // The loader may be blocked in `waitIdle`, so idle is reported before pausing, and the
            // event is set so that the next step looks again. The pause is on `_stopping` because
            // `waitIdle` may already have set `_interrupt`, which would turn this into a busy
            // loop.
            _idle.set();
            _routeChanged.set();
            _stopping.waitFor(kWorkModePoll);
            return;
        }

        if (!_waitWorkMode()) return;
        // Remembered so that `_fromPartner` can tell whether the own route was replaced during the
        // long transfer.
        const storage::LoadedRouteId own = storage::getRouteId();
        _remoteId = partnerRouteId();
        const RtRouteStatus status = links::routeStatus();
        CRTCommunicator* c = communicator();
        // There is nothing to bring over unless the routes differ, the partner has a real route
        // and the link of channel 1 can carry data blocks. Clearing the name also withdraws the
        // master's route from `masterRoute`.
        if (status != RtRouteStatus::Differs || _remoteId.type() == storage::DatabaseId::Dummy || !c ||
            !c->channelLink(1).supportsDataBlocks()) {
            setRemoteRouteName("");
            return;
        }

        setStatus(std::string("сравн маршрута"_cp), kComparingNames, 0);
        if (_routeChanged.test() || !CRTConnection::instance().isWorkMode()) {
            log(logs::Warn) << "[dbldr] Remote route id changed while checking preconditions" << std::endl;
            return;
        }
        _nameRequest = true;
        std::string remoteName;
        try {
            remoteName = CRTDatabase::instance().loadRouteName(this);
        } catch (const storage::ECancelConstruction&) {
            log(logs::Info) << "[dbldr] Route name request canceled" << std::endl;
            return;
        }
        const std::string ownName = storage::getRouteName();
        if (!isSameRouteName(ownName, remoteName)) {
            log(logs::Info) << "[dbldr] Remote route name different: \"" << ownName << "\" and \"" << remoteName << "\""
                            << std::endl;
            setStatus(std::string("несоотв.маршрута"_cp), kNamesDiffer, 0);
            setRemoteRouteName(remoteName);
            // The popup loop can last indefinitely, so idle is reported first; otherwise the
            // wizard, through which the driver changes the route, would wait for this step
            // forever.
            _idle.set();
            for (;;) {
                ui::message(std::string("Смените маршрут!"_cp),
                            std::string("Маршрут не соотв. маршруту ведущего "_cp) + remoteName, 7, 1, 1, 0);
                if (_routeChanged.waitFor(kPopupRepeat)) return;
            }
        }
        _nameRequest = false;
        setRemoteRouteName("");

        if (!_waitWorkMode()) return;
        if (!(partnerRouteId() == _remoteId)) {
            log(logs::Warn) << "[dbldr] Remote route id changed while checking route name" << std::endl;
            return;
        }
        if (_cancelledByRouteChoice()) return;
        const storage::RouteListItem item = storage::routeListItemFromId(_remoteId);
        // The identity is looked up in the own route list first, which spares the transfer when
        // the route is already on board.
        if (item.source == storage::RouteListItem::Database) {
            _fromOwnDatabase(item);
        } else {
            _fromPartner(own);
        }
    } catch (const std::exception& e) {
        // A damaged answer ends this check only; the next change starts a new one.
        log(logs::Error) << "[dbldr] Route check failed: " << e.what() << std::endl;
    }
}

void CRtRouteMgr::_fromOwnDatabase(const storage::RouteListItem& item) {
    // Requests the identity anew; `_waitWorkMode` then holds until it is no longer awaited, so the
    // comparison below does not rest on the earlier value.
    links::recvmgr::needSync(kRouteIdParam, false);
    if (!_waitWorkMode()) return;
    if (!(partnerRouteId() == _remoteId)) {
        log(logs::Warn) << "[dbldr] Route id changed on remote while loading" << std::endl;
        _routeChanged.set();
        return;
    }
    if (_cancelledByRouteChoice()) return;
    setStatus(syncText(100), kBringingRoute, 100);
    if (!_waitForSwitch(_remoteId)) return;
    std::ostringstream entry;
    storage::describeRouteListItem(entry, item);
    log(logs::Warn) << "[dbldr] Switching to locally loaded route from remote loco: " << idText(_remoteId) << " ("
                    << entry.str() << ")" << std::endl;
    // The coordinate is read right before the route is replaced and set again right after, so the
    // position carries over to the new route.
    const double x = sensors::dps::x();
    storage::loadRoute(item, true);
    kernel::setCoord(x, true);
    antizavison::setRoute(item);
}

// The route is built in an object owned here, so every early return discards it and leaves the
// current route untouched.
void CRtRouteMgr::_fromPartner(const storage::LoadedRouteId& own) {
    auto route = std::make_unique<storage::CWorkDevision>();
    setStatus(syncText(0), kBringingRoute, 0);
    try {
        CRTDatabase::instance().loadRoute(*route, this);
    } catch (const storage::ECancelConstruction&) {
        log(logs::Info) << "[dbldr] Route loading canceled" << std::endl;
        return;
    }
    setStatus(syncText(100), kBringingRoute, 100);
    const storage::LoadedRouteId loaded = route->getRouteId();
    // The earlier name check holds only for the pair of routes it compared. If the own route was
    // changed meanwhile, or the partner sent another route than the one expected, the names are
    // compared again using the loaded route's own name.
    if (!(storage::getRouteId() == own) || !(loaded == _remoteId)) {
        log(logs::kDefaultLevel) << "[dbldr] Repeat check route names" << std::endl;
        if (!(loaded == _remoteId)) links::recvmgr::needSync(kRouteIdParam, false);
        const std::string ownName = storage::getRouteName();
        if (!isSameRouteName(ownName, route->getRouteName())) {
            log(logs::kDefaultLevel) << "[dbldr] Remote route name different (after load): \"" << ownName << "\" and \""
                                     << route->getRouteName() << "\"" << std::endl;
            _routeChanged.set();
            return;
        }
    }
    links::recvmgr::needSync(kRouteIdParam, false);
    if (!_waitWorkMode()) return;
    // From here on the loaded route's identity is the reference, not `_remoteId`, since the two
    // may differ when the names agree.
    if (!(partnerRouteId() == loaded)) {
        log(logs::Warn) << "[dbldr] Route id changed on remote while loading" << std::endl;
        _routeChanged.set();
        return;
    }
    if (_cancelledByRouteChoice()) return;
    if (!_waitForSwitch(loaded)) return;
    log(logs::Warn) << "[dbldr] Switching to route from remote loco: " << idText(loaded) << " \""
                    << route->getRouteName() << "\"" << std::endl;

    // The restart recovery names no route while "wd.swp" is rewritten, and the other locomotive only once the
    // file holds the route whole.
    antizavison::setRoute(storage::RouteListItem{});
    std::ostringstream text;
    route->print(text);
    const std::string swapPath = kernel::getPath(kernel::kPathData) + "wd.swp";
    const bool written = platform::fs::writeFileAtomic(swapPath, text.str());
    kernel::noteWrite(swapPath, written);
    // A failed write does not stop the switch: the route still becomes current, but the restart
    // recovery keeps the empty entry set above.
    if (written) {
        storage::RouteListItem remote;
        remote.source = storage::RouteListItem::Remote;
        antizavison::setRoute(remote);
    } else {
        log(logs::Error) << "[dbldr] Can't write wd.swp: a restart will not restore this route" << std::endl;
    }

    // Automatic control is off while the route is replaced. It comes back only if it was on before
    // and this locomotive is still a slave.
    const bool wasAuto = controller::isAuto();
    if (wasAuto) controller::switchOff(true);
    const double x = sensors::dps::x();
    // Ownership passes to the storage here, so `route` must not be used below this line.
    storage::construct(std::move(route));
    kernel::setCoord(x, true);
    if (wasAuto && isSlave()) controller::switchOn();
    log(logs::Info) << "[dbldr] Route loaded successfully" << std::endl;
    setStatus("", kIdle, 0);
}

}  // namespace rt
