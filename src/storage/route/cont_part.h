#pragma once
/// The route database's record of one continuous part with all its objects, as a part file holds it; the loader builds
/// routes from these. A plain value read on the loading thread.
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "kelvo/api.h"
#include "kernel/util/printable.h"
#include "storage/records/cont_part_descr.h"
#include "storage/records/db_tables.h"
#include "storage/records/sets.h"
#include "storage/records/vel_lim.h"

// Named as the database names it, outside the route database's namespace.
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

struct KELVO_API CContPart : printable::CPrintable {
    CContPart();
    CContPart(const CContPart& other);
    CContPart& operator=(const CContPart& other);
    ~CContPart();

    std::int32_t id = 0;
    storage::CChunkSet<storage::CProfilChunk> chuProfiles;
    storage::CChunkSet<storage::CPlanChunk> m_chuPlans;
    storage::CSectorSet<storage::CVelLim> m_secVelLimits;
    storage::CSectorSet<storage::CNeutralSec> m_secNeutralCells;
    storage::CSectorSet<storage::CDangerOfBreakSec> m_secDangerCells;
    storage::CSectorSet<storage::CCheckBreakSec> m_secCheckBreaks;
    storage::CSpotSet<storage::CSvetofor> m_spoSvetofors;
    /// The part's stations by id and coordinate: a plain list, written and read as a set is.
    std::vector<CStationTemp> m_spoStations;
    storage::CSpotSet<storage::CPereezd> m_spoPereezds;
    storage::CSpotSet<storage::CPonab> m_spoPonabs;
    storage::CSpotSet<storage::CTrGenerSAUT> m_spoTrGenerSAUTs;
    storage::CSpotSet<storage::CBridge> m_spoBridges;
    storage::CSpotSet<storage::CTunnel> m_spoTunnels;
    storage::CSpotSet<storage::CDangerousPlace> m_spoDangerousPlaces;
    storage::CSpotSet<storage::CCrossing> m_spoCrossings;
    storage::CSpotSet<storage::CGasPipeline> m_spoGasPipelines;
    storage::CSpotSet<storage::CViaduct> m_spoViaducts;
    storage::CSpotSet<storage::CAlarmPlace> m_spoAlarmPlaces;
    storage::CSectorSet<storage::CFallPlaceSec> m_secFallPlaces;
    storage::CSpotSet<storage::CGPScorrection> m_spoGPSCorrections;
    storage::SContPartDescr m_ContPartDescr;

    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    /// Reads the id, the twenty sets and the descriptor, whose id becomes the part's; stops at the first field it
    /// cannot read, leaving the stream failed.
    virtual void scan(std::istream& is);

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
