/*
 * Looks up stations by code and instantiates the set templates for the record kinds of a route.
 * The header declares these instantiations extern, so users of the sets rely on the ones made
 * here; a new record kind needs a line in both places.
 */
#include "storage/records/sets.h"

#include "storage/records/vel_lim.h"

namespace storage {

void CStationSet::_print(std::ostream& os, int depth) const {
    detail::printSet(os, depth, header(), _records);
}

// Scans linearly, as sets sort by coordinate and not by code, and gives null when nothing matches.
// The pointer refers into the vector, so adding records or sorting can invalidate or redirect it.
CStation* CStationSet::findByCode(int code) {
    for (CStation& s : _records)
        if (stationCodesMatch(s.getECP(), code)) return &s;
    return nullptr;
}

const CStation* CStationSet::findByCode(int code) const {
    for (const CStation& s : _records)
        if (stationCodesMatch(s.getECP(), code)) return &s;
    return nullptr;
}

// Every member of each set a route holds, its virtual table and its type information, emitted and exported here.
template class CChunkSet<CProfilChunk>;
template class CChunkSet<CPlanChunk>;
template class CSectorSet<CVelLim>;
template class CSectorSet<CNeutralSec>;
template class CSectorSet<CDangerOfBreakSec>;
template class CSectorSet<CCheckBreakSec>;
template class CSectorSet<CFallPlaceSec>;
template class CSpotSet<CSvetofor>;
template class CSpotSet<CPereezd>;
template class CSpotSet<CPonab>;
template class CSpotSet<CTrGenerSAUT>;
template class CSpotSet<CBridge>;
template class CSpotSet<CTunnel>;
template class CSpotSet<CDangerousPlace>;
template class CSpotSet<CCrossing>;
template class CSpotSet<CGasPipeline>;
template class CSpotSet<CViaduct>;
template class CSpotSet<CAlarmPlace>;
template class CSpotSet<CGPScorrection>;

}  // namespace storage
