// The VEBR links and the synchronisation units are not built yet: these answer as a radio link that is the empty
// link, and units with no partner. Nothing is marked or sent, and no route identity of a partner has arrived. The
// file goes when they come.
#include <atomic>

#include "facades/links.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "links/transports/dumb_link.h"
#include "links/transports/link_objects.h"

namespace links {

// No VEBR radio link yet: its identifiers give the empty link.
CRTLink& vebrLink() {
    return CDumbLink::instance();
}
CRTLink& cqpskLink() {
    return CDumbLink::instance();
}

void markRouteChanged() {}
void markTimeChanged() {}
void markSetpointsChanged() {}
void syncIUstElBrAsI() {}
// No radio link object: its data operation does nothing.
void sendRadioLinkData() {}

// A link that does not run still keeps its configuration, so that the settings written back are the ones read.
namespace {
struct CqpskMode {
    os::CMutex lock{"CqpskMode"};
    std::string command = "+cpmh";
    std::string reply = "CPMH OK";
};
CqpskMode& cqpskMode() {
    static CqpskMode mode;
    return mode;
}
}  // namespace

void setCqpskMode(std::string_view command, std::string_view reply) {
    auto& mode = cqpskMode();
    os::Lock lock(mode.lock);
    mode.command = command;
    mode.reply = reply;
}

std::string cqpskModeCommand() {
    auto& mode = cqpskMode();
    os::Lock lock(mode.lock);
    return mode.command;
}

std::string cqpskModeReply() {
    auto& mode = cqpskMode();
    os::Lock lock(mode.lock);
    return mode.reply;
}
void resetSautDbZero() {}
void onRouteChangedCoordRcv() {}

rt::RtRouteStatus routeStatus() {
    return rt::RtRouteStatus::Unknown;
}
std::string routeLoadText() {
    return {};
}

}  // namespace links

// No managers of synchronised parameters: nothing is pending, sent or needed.

namespace links {

namespace {
std::atomic<bool> gSyncDbZeroAnyProtocol{false};
}  // namespace
bool isSyncDbZeroAnyProtocol() {
    return gSyncDbZeroAnyProtocol;
}
void setSyncDbZeroAnyProtocol(bool on) {
    gSyncDbZeroAnyProtocol = on;
}

}  // namespace links
