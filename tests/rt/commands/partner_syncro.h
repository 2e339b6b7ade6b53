#pragma once
// The syncro messages of partner locomotives of the own series, as the link hands them to the connection.
#include <cstdint>
#include <vector>

#include "integrator/train/locomotive.h"
#include "kernel/util/bitstream.h"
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

/// The 12 bytes of a syncro message.
inline std::vector<std::uint8_t> syncroBody(const rt::CRTSyncroInfo& info) {
    std::vector<std::uint8_t> body(12, 0);
    util::bitstream stream{body.data(), 12, 0};
    info.write(stream);
    return body;
}

/// The message of the partner 222/101/1.
inline std::vector<std::uint8_t> partnerSyncro(int version, bool emcy = false) {
    rt::CRTSyncroInfo info;
    info.ident = seriesLoco(222, 101, 1);
    info.ver = version;
    info.emcy = emcy;
    return syncroBody(info);
}

/// A partner's message of the current protocol (distributed traction) that confirms another locomotive.
inline std::vector<std::uint8_t> confirmingSyncro(const LocoIdent& sender, const LocoIdent& confirmed) {
    rt::CRTSyncroInfo info;
    info.ident = sender;
    info.ver = rt::CRTConnection::kProtocolVersion;
    info.type = rt::CRTConnection::kDistributedTraction;
    info.cmd = rt::CRTSyncroInfo::Confirms;
    info.confirmed = confirmed;
    return syncroBody(info);
}

}  // namespace kelvo::test
