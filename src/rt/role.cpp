#include "rt/role.h"

#include <atomic>

#include "facades/links.h"

namespace rt {

namespace {

// Off until the mode is restored: a locomotive takes no part in distributed traction unless it is told so.
constinit std::atomic<Role> g_role{Role::Off};

}  // namespace

Role role() {
    return g_role.load(std::memory_order_relaxed);
}

bool isMaster() {
    return role() == Role::Master;
}

bool isSlave() {
    return role() == Role::Slave;
}

bool isOff() {
    return role() == Role::Off;
}

void setMaster() {
    g_role.store(Role::Master, std::memory_order_relaxed);
}

void setSlave() {
    g_role.store(Role::Slave, std::memory_order_relaxed);
}

void setOff() {
    g_role.store(Role::Off, std::memory_order_relaxed);
}

void requestAllSync() {
    links::requestAllParams();
}

// Marked whatever the role: whether anything is sent is the communicators' decision.
void syncCoord() {
    links::markCoordChanged();
}

void syncMaxVlim() {
    links::markMaxVlimChanged();
}

// The time sender sends the present clock, which the dialog has just set.
void sendDateTime(std::uint32_t, std::uint32_t) {
    links::markTimeChanged();
}

namespace {
// The service switch "Маршрут РТ": the route units compare the routes only while it is on.
std::atomic<bool> g_routeCheck{true};
}  // namespace

bool isRouteCheck() {
    return g_routeCheck.load(std::memory_order_relaxed);
}

void setRouteCheck(bool on) {
    g_routeCheck.store(on, std::memory_order_relaxed);
}

// Only the master compares its route with the slave's; elsewhere the answer is the one for equal routes, so that
// nobody waits for a comparison that never comes.
RtRouteStatus isRouteCorrect() {
    return isMaster() ? links::routeStatus() : RtRouteStatus::Equal;
}

}  // namespace rt
