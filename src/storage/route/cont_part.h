#pragma once
/// The route database's record of one continuous part with all its objects, as a part file holds it; the loader builds
/// routes from these. A plain value read on the loading thread.
#include <cstdint>
#include <iosfwd>

#include "kelvo/api.h"
#include "kernel/util/printable.h"
#include "storage/records/cont_part_descr.h"
#include "storage/records/db_tables.h"
#include "storage/records/sets.h"
#include "storage/records/vel_lim.h"

namespace storage {
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

struct KELVO_API CContPart : printable::CPrintable {
    std::int32_t id = 0;
    CChunkSet<CProfilChunk> chuProfiles;
    CChunkSet<CPlanChunk> m_chuPlans;
    CSectorSet<CVelLim> m_secVelLimits;
    CSectorSet<CNeutralSec> m_secNeutralCells;
    CSectorSet<CDangerOfBreakSec> m_secDangerCells;
    CSectorSet<CCheckBreakSec> m_secCheckBreaks;
    CSpotSet<CSvetofor> m_spoSvetofors;
    CSpotSet<CStationTemp> m_spoStations;
    CSpotSet<CPereezd> m_spoPereezds;
    CSpotSet<CPonab> m_spoPonabs;
    CSpotSet<CTrGenerSAUT> m_spoTrGenerSAUTs;
    CSpotSet<CBridge> m_spoBridges;
    CSpotSet<CTunnel> m_spoTunnels;
    CSpotSet<CDangerousPlace> m_spoDangerousPlaces;
    CSpotSet<CCrossing> m_spoCrossings;
    CSpotSet<CGasPipeline> m_spoGasPipelines;
    CSpotSet<CViaduct> m_spoViaducts;
    CSpotSet<CAlarmPlace> m_spoAlarmPlaces;
    CSectorSet<CFallPlaceSec> m_secFallPlaces;
    CSpotSet<CGPScorrection> m_spoGPSCorrections;
    SContPartDescr m_ContPartDescr;

    void print(std::ostream& os) const;
    /// Reads the id, the twenty sets and the descriptor, whose id becomes the part's; stops at the first field it
    /// cannot read, leaving the stream failed.
    void scan(std::istream& is);
    void _print(std::ostream& os, int depth) const override;

    /// Calls f with each of the twenty sets, in the order of the file.
    template <class F>
    void forEachSet(F&& f) {
        _visitSets(f, *this);
    }
    template <class F>
    void forEachSet(F&& f) const {
        _visitSets(f, *this);
    }

private:
    template <class F, class Self>
    static void _visitSets(F&& f, Self& self) {
        f(self.chuProfiles);
        f(self.m_chuPlans);
        f(self.m_secVelLimits);
        f(self.m_secNeutralCells);
        f(self.m_secDangerCells);
        f(self.m_secCheckBreaks);
        f(self.m_spoSvetofors);
        f(self.m_spoStations);
        f(self.m_spoPereezds);
        f(self.m_spoPonabs);
        f(self.m_spoTrGenerSAUTs);
        f(self.m_spoBridges);
        f(self.m_spoTunnels);
        f(self.m_spoDangerousPlaces);
        f(self.m_spoCrossings);
        f(self.m_spoGasPipelines);
        f(self.m_spoViaducts);
        f(self.m_spoAlarmPlaces);
        f(self.m_secFallPlaces);
        f(self.m_spoGPSCorrections);
    }
};

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
}  // namespace storage
