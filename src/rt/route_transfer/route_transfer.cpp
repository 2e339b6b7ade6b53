// What the rest of the system asks of the route transfer and the remote route manager.
#include "rt/route_transfer/route_transfer.h"

#include "facades/rt.h"
#include "facades/storage.h"
#include "rt/role.h"
#include "rt/route_transfer/route_database.h"
#include "rt/route_transfer/route_manager.h"

namespace rt {

// Forwards calls from the rest of the system to three shared objects: the transfer, its responder
// and the remote route manager. Progress, cancelling and the status text concern the transfer,
// while the state words, the stored name and the idle wait belong to the manager. Registration
// needs the communicator to be set already, as sender and receiver join the current one.
void registerRouteTransfer(CRTCommandChannel& channel) {
    CRTDatabase::instance().registerSender(channel);
    CRTDatabaseResponder::instance().registerReceiver(channel);
}

void startRouteManager() {
    if (isSlave()) CRtRouteMgr::instance().start();
}

void stopRouteManager() {
    CRtRouteMgr::instance().shutdown();
}

void wakeRouteManager() {
    CRtRouteMgr::instance().onLocalRouteChanged();
}

void routeManagerState(std::uint32_t& phase, std::uint32_t& progress) {
    std::int32_t state = 0;
    std::int32_t detail = 0;
    CRtRouteMgr::instance().getState(state, detail);
    phase = static_cast<std::uint32_t>(state);
    progress = static_cast<std::uint32_t>(detail);
}

void cancelRouteTransfer() {
    CRTDatabase::instance().cancel();
}

std::string routeTransferStatusText() {
    return CRTDatabase::instance().loadingRouteName();
}

double routeTransferProgress() {
    return CRTDatabase::instance().progress();
}

void readRouteManagerSettings() {
    CRtRouteMgr::instance().loadRemoteRouteName();
}

void waitRouteManagerIdle() {
    CRtRouteMgr::instance().waitIdle();
}

// A non-empty stored name is the sign that the master's route differs. Otherwise `item` stays
// untouched, though `name` is already overwritten with the empty string.
bool masterRoute(storage::RouteListItem& item, std::string& name) {
    name = CRtRouteMgr::instance().getRemoteRouteName();
    if (name.empty()) return false;
    item = storage::RouteListItem{};
    item.source = storage::RouteListItem::Remote;
    return true;
}

void loadRemoteRoute(storage::CWorkDevision& route) {
    CRTDatabase::instance().loadRoute(route, nullptr);
}

}  // namespace rt
