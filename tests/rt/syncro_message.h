#pragma once
// Partners as the connection hears them: identities of this system's series and the syncro messages of the current
// protocol that they send.
#include <cstdint>
#include <vector>

#include "integrator/train/locomotive.h"
#include "rt/connection/connection.h"
#include "rt/messages/syncro_info.h"

namespace kelvo::test {

/// A locomotive of this system's series.
inline LocoIdent seriesLoco(int type, int number, int section) {
    LocoIdent id;
    id.seriesCode = CLocomotiv::getSeriesCode();
    id.locoType = type;
    id.locoNumber = number;
    id.sectionNumber = section;
    return id;
}

/// A partner's syncro message of the current protocol (distributed traction) that confirms another locomotive.
inline std::vector<std::uint8_t> confirmingSyncro(const LocoIdent& sender, const LocoIdent& confirmed) {
    rt::CRTSyncroInfo info;
    info.ident = sender;
    info.ver = rt::CRTConnection::kProtocolVersion;
    info.type = rt::CRTConnection::kDistributedTraction;
    info.cmd = rt::CRTSyncroInfo::Confirms;
    info.confirmed = confirmed;
    std::vector<std::uint8_t> bytes(12, 0);
    util::bitstream stream{bytes.data(), 12, 0};
    info.write(stream);
    return bytes;
}

}  // namespace kelvo::test
