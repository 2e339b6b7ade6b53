#include "links/transports/link_objects.h"

#include "links/ksl/ksl_link.h"
#include "links/transports/dumb_link.h"
#include "links/transports/null_modem_link.h"
#include "links/transports/sulr_link.h"

namespace links {

CRTLink& linkById(int id) {
    switch (static_cast<LinkId>(id)) {
        case LinkId::Sulr:
            return CSulrLink::instance();
        case LinkId::Vebr:
            return vebrLink();
        case LinkId::NullModem1:
            return CNullModemLink::instance(1);
        case LinkId::NullModem2:
            return CNullModemLink::instance(2);
        case LinkId::Cqpsk:
            return cqpskLink();
        default:
            return CDumbLink::instance();
    }
}

int linkId(const CRTLink* link) {
    if (link == &CDumbLink::instance()) return static_cast<int>(LinkId::Empty);
    for (const auto id : {LinkId::Sulr, LinkId::Vebr, LinkId::NullModem1, LinkId::NullModem2, LinkId::Cqpsk})
        if (link == &linkById(static_cast<int>(id))) return static_cast<int>(id);
    return static_cast<int>(LinkId::Empty);
}

void stopLinks() {
    for (const auto id : kStartOrder) linkById(static_cast<int>(id)).stop();
    CKslLink::instance().stop();
}

}  // namespace links
