#pragma once
// The syncro message of a partner locomotive of the own series (222/101/1), as the link hands it to the connection.
#include <cstdint>
#include <vector>

#include "integrator/train/locomotive.h"
#include "kernel/util/bitstream.h"
#include "rt/messages/syncro_info.h"

namespace kelvo::test {

inline std::vector<std::uint8_t> partnerSyncro(int version, bool emcy = false) {
    rt::CRTSyncroInfo info;
    info.ident.seriesCode = CLocomotiv::getSeriesCode();
    info.ident.locoType = 222;
    info.ident.locoNumber = 101;
    info.ident.sectionNumber = 1;
    info.ver = version;
    info.emcy = emcy;
    std::vector<std::uint8_t> body(12, 0);
    util::bitstream stream{body.data(), 12, 0};
    info.write(stream);
    return body;
}

}  // namespace kelvo::test
