#include "links/transports/dumb_link.h"

#include "kernel/util/cp1251.h"

CDumbLink& CDumbLink::instance() {
    static CDumbLink link;
    return link;
}

CDumbLink::CDumbLink()
    : CRTLinkBase("отсутств."_cp), LoopProcess(0, "DumbLink", 64000), _counters(rt::makeDummyCounters()) {}

void CDumbLink::start() {
    _counters->attach(*this);
}

void CDumbLink::code() {
    constexpr double kStep = 5.0;  // s
    _never.waitFor(kStep);
}
