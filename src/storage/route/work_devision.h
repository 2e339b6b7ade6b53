#pragma once
/// One loaded route: its profile and plan, its speed-limit arrays, its sectors and point objects, its continuous parts
/// with their kilometrage, its schedule, identifier and name; every coordinate in route metres. Filled by the database
/// loader, the route files, the binary and text forms and the copy of a stretch, then post-processed into its working
/// sets. No lock of its own and not safe for concurrent writers: the route-database facade serialises access (the
/// speed-limit arrays under its speed-limit lock, the schedule under its schedule lock).
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/printable.h"
#include "storage/records/cont_part_descr.h"
#include "storage/records/dyn_vel_lim.h"
#include "storage/records/sets.h"
#include "storage/records/vel_lim.h"
#include "storage/route/loaded_route_id.h"
#include "storage/route/schedule.h"

namespace storage {

class CWorkDevision;
/// Appends to the destination the records of the source that lie in [from, to), moved so that `from` lands at `base`;
/// point objects up to to + 0.5 m when `lastPart`. The timetable of copied stations continues from the destination's
/// last departure. Every source set is expected in ascending order.
KELVO_API void copyDevisionPart(CWorkDevision* destination, const CWorkDevision* source, double from, double to,
                                double base, bool lastPart);

/// The record sets and the other data of one route, owned by its `CWorkDevision`, which a host reaches through the
/// container's operations. It holds what hosts read in it and nothing more: the container keeps its own state beside
/// it, in the record it allocates.
struct KELVO_API CWorkDevisionData {
    std::unique_ptr<CSchedule> schedule;
    bool isUpdatedByDispetcher = false;
    double length = 0.0;
    CChunkSet<CProfilChunk> chuProfiles;
    CChunkSet<CProfilChunk> chuProfiles_0;
    CChunkSet<CPlanChunk> chuPlans;
    CVelLimArray secAllPermanentVelLims;
    CVelLimArray secPermanentVelLims;
    CVelLimArray secMainVelLimits;
    CVelLimArray secVelLimits;
    CVelLimArray secRegistratorVelLims;
    CSectorSet<CNeutralSec> secNeutralCells;
    CSectorSet<CDangerOfBreakSec> secDangerCells;
    CSectorSet<CCheckBreakSec> secCheckBreaks;
    CSpotSet<CSvetofor> spoSvetofors;
    CStationSet spoStations;
    CSpotSet<CPereezd> spoPereezds;
    CSpotSet<CPonab> spoPonabs;
    CSpotSet<CTrGenerSAUT> spoTrGenerSAUTs;
    CSpotSet<CBridge> spoBridges;
    CSpotSet<CTunnel> spoTunnels;
    CSpotSet<CDangerousPlace> spoDangerousPlaces;
    CSpotSet<CCrossing> spoCrossings;
    CSpotSet<CGasPipeline> spoGasPipelines;
    CSpotSet<CViaduct> spoViaducts;
    CSpotSet<CAlarmPlace> spoAlarmPlaces;
    CSectorSet<CFallPlaceSec> secFallPlaces;
    CSpotSet<CGPScorrection> spoGPSCorrections;
    std::vector<SContPartDescr> contParts;
    LoadedRouteId routeId;
    std::string routeName;
};

class KELVO_API CWorkDevision : public printable::CPrintable {
public:
    using ContParts = std::vector<SContPartDescr>;

    CWorkDevision();
    CWorkDevision(int id, int length);
    virtual ~CWorkDevision();
    CWorkDevision(const CWorkDevision&) = delete;
    CWorkDevision& operator=(const CWorkDevision&) = delete;

    // Identity and extent.
    KELVO_INLINE_API bool equal_id(int n) const { return _id == n; }
    KELVO_INLINE_API LoadedRouteId getRouteId() const { return _data->routeId; }
    KELVO_INLINE_API void setRouteId(const LoadedRouteId& id) { _data->routeId = id; }
    KELVO_INLINE_API std::string getRouteName() const { return _data->routeName; }
    KELVO_INLINE_API void setRouteName(const std::string& name) { _data->routeName = name; }
    double getLength() const;
    /// length := getXEnd() − getXBegin(), 0 without continuous parts.
    void CalcLength();

    // Record sets.
    KELVO_INLINE_API CChunkSet<CProfilChunk>& chuProfiles() { return _data->chuProfiles; }
    KELVO_INLINE_API CChunkSet<CProfilChunk>& chuProfiles_0() { return _data->chuProfiles_0; }
    KELVO_INLINE_API CChunkSet<CPlanChunk>& chuPlans() { return _data->chuPlans; }
    KELVO_INLINE_API CVelLimArray& secAllPermanentVelLims() { return _data->secAllPermanentVelLims; }
    KELVO_INLINE_API CVelLimArray& secPermanentVelLims() { return _data->secPermanentVelLims; }
    KELVO_INLINE_API CVelLimArray& secMainVelLimits() { return _data->secMainVelLimits; }
    KELVO_INLINE_API CVelLimArray& secVelLimits() { return _data->secVelLimits; }
    KELVO_INLINE_API CVelLimArray& secRegistratorVelLims() { return _data->secRegistratorVelLims; }
    KELVO_INLINE_API CSectorSet<CNeutralSec>& secNeutralCells() { return _data->secNeutralCells; }
    KELVO_INLINE_API CSectorSet<CDangerOfBreakSec>& secDangerCells() { return _data->secDangerCells; }
    KELVO_INLINE_API CSectorSet<CCheckBreakSec>& secCheckBreaks() { return _data->secCheckBreaks; }
    KELVO_INLINE_API CSpotSet<CSvetofor>& spoSvetofors() { return _data->spoSvetofors; }
    KELVO_INLINE_API CStationSet& spoStations() { return _data->spoStations; }
    KELVO_INLINE_API CSpotSet<CPereezd>& spoPereezds() { return _data->spoPereezds; }
    KELVO_INLINE_API CSpotSet<CPonab>& spoPonabs() { return _data->spoPonabs; }
    KELVO_INLINE_API CSpotSet<CTrGenerSAUT>& spoTrGenerSAUTs() { return _data->spoTrGenerSAUTs; }
    KELVO_INLINE_API CSpotSet<CBridge>& spoBridges() { return _data->spoBridges; }
    KELVO_INLINE_API CSpotSet<CTunnel>& spoTunnels() { return _data->spoTunnels; }
    KELVO_INLINE_API CSpotSet<CDangerousPlace>& spoDangerousPlaces() { return _data->spoDangerousPlaces; }
    KELVO_INLINE_API CSpotSet<CCrossing>& spoCrossings() { return _data->spoCrossings; }
    KELVO_INLINE_API CSpotSet<CGasPipeline>& spoGasPipelines() { return _data->spoGasPipelines; }
    KELVO_INLINE_API CSpotSet<CViaduct>& spoViaducts() { return _data->spoViaducts; }
    KELVO_INLINE_API CSpotSet<CAlarmPlace>& spoAlarmPlaces() { return _data->spoAlarmPlaces; }
    KELVO_INLINE_API CSectorSet<CFallPlaceSec>& secFallPlaces() { return _data->secFallPlaces; }
    KELVO_INLINE_API CSpotSet<CGPScorrection>& spoGPSCorrections() { return _data->spoGPSCorrections; }

    KELVO_INLINE_API const CChunkSet<CProfilChunk>& chuProfiles() const { return _data->chuProfiles; }
    KELVO_INLINE_API const CChunkSet<CProfilChunk>& chuProfiles_0() const { return _data->chuProfiles_0; }
    KELVO_INLINE_API const CChunkSet<CPlanChunk>& chuPlans() const { return _data->chuPlans; }
    KELVO_INLINE_API const CVelLimArray& secAllPermanentVelLims() const { return _data->secAllPermanentVelLims; }
    KELVO_INLINE_API const CVelLimArray& secPermanentVelLims() const { return _data->secPermanentVelLims; }
    KELVO_INLINE_API const CVelLimArray& secMainVelLimits() const { return _data->secMainVelLimits; }
    KELVO_INLINE_API const CVelLimArray& secVelLimits() const { return _data->secVelLimits; }
    KELVO_INLINE_API const CVelLimArray& secRegistratorVelLims() const { return _data->secRegistratorVelLims; }
    KELVO_INLINE_API const CSectorSet<CNeutralSec>& secNeutralCells() const { return _data->secNeutralCells; }
    KELVO_INLINE_API const CSectorSet<CDangerOfBreakSec>& secDangerCells() const { return _data->secDangerCells; }
    KELVO_INLINE_API const CSectorSet<CCheckBreakSec>& secCheckBreaks() const { return _data->secCheckBreaks; }
    KELVO_INLINE_API const CSpotSet<CSvetofor>& spoSvetofors() const { return _data->spoSvetofors; }
    KELVO_INLINE_API const CStationSet& spoStations() const { return _data->spoStations; }
    KELVO_INLINE_API const CSpotSet<CPereezd>& spoPereezds() const { return _data->spoPereezds; }
    KELVO_INLINE_API const CSpotSet<CPonab>& spoPonabs() const { return _data->spoPonabs; }
    KELVO_INLINE_API const CSpotSet<CTrGenerSAUT>& spoTrGenerSAUTs() const { return _data->spoTrGenerSAUTs; }
    KELVO_INLINE_API const CSpotSet<CBridge>& spoBridges() const { return _data->spoBridges; }
    KELVO_INLINE_API const CSpotSet<CTunnel>& spoTunnels() const { return _data->spoTunnels; }
    KELVO_INLINE_API const CSpotSet<CDangerousPlace>& spoDangerousPlaces() const { return _data->spoDangerousPlaces; }
    KELVO_INLINE_API const CSpotSet<CCrossing>& spoCrossings() const { return _data->spoCrossings; }
    KELVO_INLINE_API const CSpotSet<CGasPipeline>& spoGasPipelines() const { return _data->spoGasPipelines; }
    KELVO_INLINE_API const CSpotSet<CViaduct>& spoViaducts() const { return _data->spoViaducts; }
    KELVO_INLINE_API const CSpotSet<CAlarmPlace>& spoAlarmPlaces() const { return _data->spoAlarmPlaces; }
    KELVO_INLINE_API const CSectorSet<CFallPlaceSec>& secFallPlaces() const { return _data->secFallPlaces; }
    KELVO_INLINE_API const CSpotSet<CGPScorrection>& spoGPSCorrections() const { return _data->spoGPSCorrections; }

    /// secAllPermanentVelLims := a copy of the array (records, flag and coverage).
    KELVO_INLINE_API void setSecAllPermanentVelLims(const CVelLimArray& limits) {
        _data->secAllPermanentVelLims = limits;
    }

    // Schedule.
    /// "CWorkDevision::Schedule(). Schedule not defined yet!" when none is attached.
    CSchedule& Schedule();
    const CSchedule& Schedule() const;
    bool IsScheduleAttached() const;
    /// Takes ownership of a heap object; the schedule attached before is deleted.
    void setSchedule(CSchedule& schedule);
    KELVO_INLINE_API void setSchedule(std::unique_ptr<CSchedule> schedule) { _data->schedule = std::move(schedule); }
    bool isUpdatedByDispetcher() const;

    // Continuous parts and kilometrage.
    void addContPartDescr(const SContPartDescr& part);
    KELVO_INLINE_API const ContParts& getContPartDescr() const { return _data->contParts; }
    double getXBegin() const;
    double getXEnd() const;
    /// The first part that contains x answers; kilometre 0, picket 0, invalid when none does.
    CKmPiket FindKmPiketByCoord(double x) const;
    /// The first part that contains x, or the end. A binary search while the parts lie in order (every loaded route),
    /// a walk through all of them otherwise.
    ContParts::const_iterator FindContPartDescrsByCoord(double x) const;
    std::vector<const SContPartDescr*> FindContPartDescrsByKmPiket(const CKmPiket& kp) const;
    double FindCoordByKmPiket(const CKmPiket& kp, const SContPartDescr* part, PIKET_SIDE side) const;
    /// The route coordinates (whole metres) at which (km, pk) lies; a position on the boundary of two consecutive parts
    /// is listed once.
    std::vector<int> getKmNumList(int km, int pk, PIKET_SIDE side) const;

    // Sorting and clearing.
    void sortContPartDescr();
    /// Sorts every raw set by begin coordinate (not the working profile and not the speed-limit arrays).
    void sortDevision();
    /// Empties the raw and working sets and the continuous parts; keeps the derived limit arrays, the schedule, the
    /// dispatcher flag, the length, the identifier and the name.
    void ClearAll();

    // Post-processing.
    /// Folds the plan's curve resistance into chuProfiles (a fresh copy of chuProfiles_0) as extra gradient.
    void mergePlan2Profile();
    /// Lengthens the route by `before` metres ahead of its start and `after` past its end, moving everything by
    /// `before`. Throws "CWorkDevision::extendProfile {ItCPDb == ItCPDl}" without continuous parts.
    void extendProfile(double before, double after);
    /// Rebuilds secPermanentVelLims and secRegistratorVelLims from secAllPermanentVelLims for the own train's
    /// speed-limit category; the alignment of category limits uses this route's kilometrage.
    void makePermanentVLims();
    /// The same for a train of the given category.
    KELVO_LOCAL void makePermanentVLims(int trainCategory);
    /// Rebuilds secMainVelLimits and secVelLimits: the permanent limits stretched over the route and built with the
    /// route database's maximum velocity as default, each limit extended by `extension` (m, the train's length),
    /// joined with the dynamic limits (sorted here by their begin kilometre/picket). When the own train's category is
    /// not the one cached at the last build of the railway-object table, the table is built anew.
    void mergeVLims(std::vector<vlims::DinamicVelLimElem>& dynamic, double extension);
    /// The same for a train of the given category and a maximum velocity (m/s), leaving the table to the caller.
    /// @return true when the category differs from the cached one (now cached): the caller then rebuilds the table
    KELVO_LOCAL bool mergeVLims(std::vector<vlims::DinamicVelLimElem>& dynamic, double extension, int trainCategory,
                                double maxVelocity);

    // Stations' times.
    /// Sets the first matching station's times from times of day (s since midnight), counted from the departure of
    /// this route's schedule (midnight without one). False, and "no ESR <code>" on the standard output, when no
    /// station matches.
    bool updateStationSchedule(int schedId, int code, double arrival, double departure, bool controlPoint);
    /// Sets the first matching station's offsets as given.
    bool setStationSchedule(int code, double arrival, double departure, bool controlPoint);
    bool checkStationSchedule(int code) const;
    /// The schedule's time of day; 0 without a schedule.
    datetime::CSTime DepartureFromFirstStationAsTime() const;
    /// The departure becomes today with this time of day; false without a schedule.
    bool SetDepartureFromFirstStationAsTime(datetime::CSTime t);
    /// The station's moment as seconds of the day; −1.0 without a schedule.
    double GetStationDepartureAsSiTime(const CStation& station) const;
    double GetStationArrivalAsSiTime(const CStation& station) const;

    // The railway-object table of the trip recorder (built from this route).
    /// Rebuilds the table from this route; the argument is not used.
    void get_all_objs(char* unused);
    /// Rebuilds the table when the own train's speed-limit category is not the one cached here, and caches it.
    void create_obj_list();
    /// Starts the recorder's collection of this route from the first entry.
    void init_all_objs();
    /// Writes the data record of object `index` of the set of `type` (at most 14 bytes) and returns its length; 0 for
    /// a speed limit replaced by a slower one at the same place, −1 for an index outside the set or no entry at the
    /// export position, −2 for an unknown type, −4 for a limit entry of no length.
    int get_obj_data(int type, int index, unsigned char* out) const;

    /// Kept for callers of the export; writes nothing.
    void wr_vlims(char* fileName, std::vector<CVelLim>& limits);

    // Serial forms.
    /// The binary route form; no header or checksum.
    void print(util::bitstream& bs) const;
    /// Appends what it reads; sorts and builds nothing. Throws "length!" at the end of the stream, keeping what was
    /// read.
    void scan(util::bitstream& bs);
    /// The text route form.
    void print(std::ostream& os) const;
    /// Appends what it reads; stops at the first field it cannot read, leaving the stream failed.
    void scan(std::istream& is);

    void _print(std::ostream& os, int depth) const override;

    /// The own train's speed-limit category at the last build of the railway-object table; −1 before the first.
    KELVO_INLINE_API int cachedVlimCategory() const { return _vlimCategory; }

private:
    /// Calls f with the sets of each route given, set by set, in the order of the serial forms: the raw profile, the
    /// plan, all permanent limits, the sectors, the point objects, the fall places and the GPS correction points.
    template <class F, class... Routes>
    static void _visitFormSets(F&& f, Routes&... w) {
        f(w._data->chuProfiles_0...);
        f(w._data->chuPlans...);
        f(w._data->secAllPermanentVelLims...);
        f(w._data->secNeutralCells...);
        f(w._data->secDangerCells...);
        f(w._data->secCheckBreaks...);
        f(w._data->spoSvetofors...);
        f(w._data->spoStations...);
        f(w._data->spoPereezds...);
        f(w._data->spoPonabs...);
        f(w._data->spoTrGenerSAUTs...);
        f(w._data->spoBridges...);
        f(w._data->spoTunnels...);
        f(w._data->spoDangerousPlaces...);
        f(w._data->spoCrossings...);
        f(w._data->spoGasPipelines...);
        f(w._data->spoViaducts...);
        f(w._data->spoAlarmPlaces...);
        f(w._data->secFallPlaces...);
        f(w._data->spoGPSCorrections...);
    }

    friend void copyDevisionPart(CWorkDevision* destination, const CWorkDevision* source, double from, double to,
                                 double base, bool lastPart);

    /// The parts change only through these two, which keep the order flag true to them: one part appended, or any
    /// other change made.
    void _appendContPart(SContPartDescr part);
    void _recheckContPartOrder();

    /// The data record as the container allocates it, with the container's own state beside the record's fields.
    struct RouteData;
    /// Frees the data record as the container allocated it.
    struct DataDeleter {
        void operator()(CWorkDevisionData* data) const;
    };
    RouteData& _route();
    const RouteData& _route() const;

    int _id = 0;
    /// The own train's speed-limit category at the last build of the railway-object table.
    int _vlimCategory = -1;
    std::unique_ptr<CWorkDevisionData, DataDeleter> _data;
};

}  // namespace storage
