// What a host of the shared library declares of it, written from the library's documentation of each part alone:
// names, argument lists, results, fields in their order with their types, and virtual slots in their order. Only
// standard headers are included. Virtual operations are declared without bodies, so a host uses the library's
// virtual tables and type information, never its own. Texts are code page 1251 bytes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// Several classes have virtual slots and, as documented, no virtual destructor among them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace util {
/// A plain record: the caller's buffer, its size in bytes and the next bit.
struct bitstream {
    std::uint8_t* buffer;
    std::uint32_t size;
    std::uint32_t position;
    std::uint32_t write(const void* source, std::uint32_t n);
    std::uint32_t read(void* destination, std::uint32_t n);
    std::uint32_t readAt(void* destination, std::uint32_t at, std::uint32_t n);
    void seek(std::int32_t offset, int mode);
};
}  // namespace util

namespace printable {
/// The print interface: its one virtual slot, `_print`, is slot 0 of every printable class.
class CPrintable {
public:
    virtual void _print(std::ostream& os, int indent) const = 0;
};
}  // namespace printable

namespace datetime {
struct CSDateTime {
    CSDateTime();  ///< 1 January 2002, 12:00:00.000
    std::uint32_t day;
    std::uint32_t milliseconds;
};
std::ostream& operator<<(std::ostream& os, const CSDateTime& value);
}  // namespace datetime

namespace sensors::kkm {
enum Position : std::int32_t { Running = 2 };
}  // namespace sensors::kkm

namespace condevs {

/// The traction controller position, its fields in their order.
class tpos {
public:
    static const unsigned cWorkPos1;
    static const unsigned cWorkPos2;
    static const unsigned cWorkPos3;
    static const int workPosAmount;
    static const unsigned maxShunt;

    tpos();
    explicit tpos(int p);
    tpos(int ec, int fr);
    /// The position of the engine connection with the step 0 and the given force.
    tpos(int ec, double force);
    static tpos createUndefPos();
    int pos() const;
    bool isFree() const;
    void setpos(int p);
    /// The text in a new character array that the caller frees.
    char* asString_libsafe() const;

private:
    std::int16_t fr_;
    double force_;
    std::int32_t ec_;
    std::int8_t pos_;
    bool work_;
    bool hod_;
};

enum PneumoBrkState : std::int32_t { Running = 4 };

/// The pneumatic brake device: its virtual operations in slot order.
class IPneumoBrk {
public:
    struct State {
        PneumoBrkState state;
        std::uint8_t flag1;
        std::uint8_t flag2;
        std::uint8_t flag3;
    };
    virtual ~IPneumoBrk();
    virtual PneumoBrkState state() = 0;
    virtual State stateEX() = 0;
    virtual sensors::kkm::Position resultingPos() = 0;
    virtual int resultingPosSource() = 0;
};

namespace pneumoBdu {
IPneumoBrk* getDevice();
}  // namespace pneumoBdu

namespace traction {
std::uint8_t* getStatusRecord(std::uint8_t* record);  ///< out 3 bytes
std::string& asString(std::string& text, int argument);
std::string& statusString(std::string& text);
std::string& stateString(std::string& text);
tpos& getPos(tpos& position);
}  // namespace traction

/// Positions compare by position, then by field-weakening step; with an int, the position is compared with it.
bool operator==(const tpos& a, const tpos& b);
bool operator!=(const tpos& a, const tpos& b);
bool operator<(const tpos& a, const tpos& b);
bool operator<=(const tpos& a, const tpos& b);
bool operator>(const tpos& a, const tpos& b);
bool operator==(const tpos& a, int p);
bool operator<(const tpos& a, int p);
bool operator<=(const tpos& a, int p);

}  // namespace condevs

/// The global form of a position's output (the namespace's own form is not declared here).
std::ostream& operator<<(std::ostream& os, const condevs::tpos& position);

namespace condevs {
/// The source of a driving action: 1 a traction controller position, 2 the pneumatic brake, 3 the electric brake.
enum TActivitySrc : std::int32_t { activityTraction = 1, activityPneumo = 2, activityElectro = 3 };
/// The pneumatic brake position, a 4-byte value.
class pbpos {
public:
    enum type : std::int32_t {};
    type value;
};
/// Brake positions compare by their values.
bool operator==(pbpos a, pbpos b);
bool operator!=(pbpos a, pbpos b);
}  // namespace condevs

namespace storage {

void printVarUInt(util::bitstream& bs, std::uint32_t value);
std::uint32_t scanVarUInt(util::bitstream& bs);
void printVarUIntD(util::bitstream& bs, double value);
void printString(util::bitstream& bs, const std::string& text);
void printString(std::ostream& os, const std::string& text);

namespace vlims {
/// A dynamic speed limit, its fields in their order.
struct DinamicVelLimElem {
    DinamicVelLimElem();
    DinamicVelLimElem(double begin, double end, double v);
    std::int32_t beginKm, beginPk, endKm, endPk;
    double begin, end;
    double v;  ///< m/s
    std::int32_t spare;
    std::int32_t kind;
};
}  // namespace vlims

/// A kilometre/picket position: the base without virtual operations, then the flag; four virtual slots.
struct CKmPiketBase {
    CKmPiketBase();
    CKmPiketBase(int km, int pk);
    int getKm() const;
    int getPk() const;
    bool operator<(const CKmPiketBase& other) const;
    std::int32_t km;
    std::int32_t pk;
};
class CKmPiket : public CKmPiketBase {
public:
    CKmPiket();
    CKmPiket(int km, int pk, bool bad);
    bool isBad() const;
    void setBad();
    void resetBad();
    virtual void print(util::bitstream& bs) const;
    virtual void print(std::ostream& os) const;
    virtual void scan(util::bitstream& bs);
    virtual void scan(std::istream& is);
    /// "km.pk" in a new character array that the caller frees.
    char* Format_libsafe() const;

    bool bad;
};

/// A picket of another length than 100 m, with the coordinates of its ends.
class CUnstPiket {
public:
    CUnstPiket(double begin, double end, int km, int pk);
    virtual void print(util::bitstream& bs) const;
    virtual void print(std::ostream& os) const;
    virtual void scan(util::bitstream& bs);
    virtual void scan(std::istream& is);

    std::int32_t km, pk;
    double begin, end;
};

enum PIKET_SIDE : int { PiketBegin = 0, PiketEnd = 1 };

/// A record at one coordinate: `_print`, then `shift` and `setBeginCoord`.
class CChunk : public printable::CPrintable {
public:
    void _print(std::ostream& os, int indent) const override;
    virtual void shift(double d);
    virtual void setBeginCoord(double x);
    double begin;
};

/// A curve radius from its coordinate on; its serial forms follow the chunk's slots.
class CPlanChunk : public CChunk {
public:
    CPlanChunk(double begin, double radius);
    void _print(std::ostream& os, int indent) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    virtual void printInc(util::bitstream& bs, const CPlanChunk& prev) const;
    virtual void scanInc(util::bitstream& bs, const CPlanChunk& prev);
    double radius;
};

/// A gradient from its coordinate on: the interface a profile query reads.
class CProfileElem {
public:
    virtual double getX() const = 0;
    virtual int getU() const = 0;
};

/// A profile chunk: the chunk's slots, its serial forms, then the interface's two (its second table has them too).
class CProfilChunk : public CChunk, public CProfileElem {
public:
    CProfilChunk();
    CProfilChunk(double begin, int uklon);
    void _print(std::ostream& os, int indent) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    virtual void printInc(util::bitstream& bs, const CProfilChunk& prev) const;
    virtual void scanInc(util::bitstream& bs, const CProfilChunk& prev);
    double getX() const override;
    int getU() const override;
    std::int32_t uklon;
};

class CSpot : public CChunk {};

/// A ponab: a spot without fields of its own, with the seven slots.
class CPonab : public CSpot {
public:
    CPonab();
    explicit CPonab(double begin);
    void _print(std::ostream& os, int indent) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    virtual void printInc(util::bitstream& bs, const CPonab& prev) const;
    virtual void scanInc(util::bitstream& bs, const CPonab& prev);
};

/// [begin, end) with the end given to the constructor; `_print`, then the destructor.
class CSector : public printable::CPrintable {
public:
    CSector();
    CSector(double begin, double end);
    void _print(std::ostream& os, int indent) const override;
    virtual ~CSector();
    void extend(double d, double limit);
    bool contains(double x) const;
    bool valid() const;
    double begin, end, givenEnd;
};

/// A neutral section: the sector's slots, then its serial forms.
class CNeutralSec : public CSector {
public:
    CNeutralSec();
    CNeutralSec(double begin, double end);
    void _print(std::ostream& os, int indent) const override;
    ~CNeutralSec() override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    virtual void printInc(util::bitstream& bs, const CNeutralSec& prev) const;
    virtual void scanInc(util::bitstream& bs, const CNeutralSec& prev);
};

/// A speed limit: the sector's slots, then its accessors and its incremental form.
class CVelLim : public CSector {
public:
    CVelLim();
    CVelLim(double begin, double end, double vel, int type);
    ~CVelLim() override;
    virtual double getBegin() const;
    virtual double getEnd() const;
    virtual double getLength() const;
    virtual double getVel() const;
    virtual void printInc(util::bitstream& bs, const CVelLim& prev) const;
    virtual void scanInc(util::bitstream& bs, const CVelLim& prev);
    double vel;  ///< m/s
    std::int32_t type;
};

class CSchedule;

/// The point objects without fields of their own: the chunk's slots, then their serial forms.
#define KELVO_HOST_SIMPLE_SPOT(Name)                                        \
    class Name : public CSpot {                                             \
    public:                                                                 \
        Name();                                                             \
        explicit Name(double begin);                                        \
        void _print(std::ostream& os, int indent) const override;           \
        virtual void print(std::ostream& os) const;                         \
        virtual void scan(std::istream& is);                                \
        virtual void printInc(util::bitstream& bs, const Name& prev) const; \
        virtual void scanInc(util::bitstream& bs, const Name& prev);        \
    };
KELVO_HOST_SIMPLE_SPOT(CBridge)
KELVO_HOST_SIMPLE_SPOT(CTunnel)
KELVO_HOST_SIMPLE_SPOT(CDangerousPlace)
KELVO_HOST_SIMPLE_SPOT(CCrossing)
KELVO_HOST_SIMPLE_SPOT(CGasPipeline)
KELVO_HOST_SIMPLE_SPOT(CViaduct)
KELVO_HOST_SIMPLE_SPOT(CAlarmPlace)
#undef KELVO_HOST_SIMPLE_SPOT

/// A level crossing and the speed its head must keep (m/s, 0 for none).
class CPereezd : public CSpot {
public:
    CPereezd();
    CPereezd(double begin, double headVel);
    void _print(std::ostream& os, int indent) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    virtual void printInc(util::bitstream& bs, const CPereezd& prev) const;
    virtual void scanInc(util::bitstream& bs, const CPereezd& prev);
    double headVel;
};

/// A signal: the chunk's slots, the destructor, then the serial forms; the name is a string the signal owns.
class CSvetofor : public CSpot {
public:
    CSvetofor();
    CSvetofor(double begin, double vel, int type, std::string name);
    CSvetofor(const CSvetofor& other);
    CSvetofor& operator=(const CSvetofor& other);
    void _print(std::ostream& os, int indent) const override;
    virtual ~CSvetofor();
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    virtual void printInc(util::bitstream& bs, const CSvetofor& prev) const;
    virtual void scanInc(util::bitstream& bs, const CSvetofor& prev);
    std::string getName() const;
    void setName(const std::string& name);
    double vel;         ///< m/s
    std::int32_t type;  ///< the signal's kind, 0 to 12
    std::string* name;
};

/// A track generator of the safety device; -1 in `genNum` and `routeNum` is none.
class CTrGenerSAUT : public CSpot {
public:
    CTrGenerSAUT();
    void _print(std::ostream& os, int indent) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    virtual void printSautDb(util::bitstream& bs) const;
    virtual void printSautDb(std::ostream& os) const;
    virtual void scanSautDb(util::bitstream& bs);
    virtual void scanSautDb(std::istream& is);
    std::int32_t polygonNum, spanNum, genNum, routeNum, trGenType;
};

/// A station: the signal's slots; times in seconds from the departure from the first station; an owned name.
class CStation : public CSpot {
public:
    CStation();
    CStation(double begin, std::string name, double time, double depart, bool controlPoint, int rowId, int ECP);
    CStation(const CStation& other);
    CStation& operator=(const CStation& other);
    void _print(std::ostream& os, int indent) const override;
    virtual ~CStation();
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    virtual void printInc(util::bitstream& bs, const CStation& prev) const;
    virtual void scanInc(util::bitstream& bs, const CStation& prev);
    std::string getName() const;
    void setName(const std::string& name);
    double time, depart, timeReal;
    bool controlPoint;
    std::int32_t rowId, ECP, schedId;
    std::string* name;
};

/// A GPS correction point: whole ten-thousandths of an arc minute, then the bearing and the height.
class CGPScorrection : public CSpot {
public:
    CGPScorrection();
    explicit CGPScorrection(double begin);
    void _print(std::ostream& os, int indent) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    virtual void printInc(util::bitstream& bs, const CGPScorrection& prev) const;
    virtual void scanInc(util::bitstream& bs, const CGPScorrection& prev);
    double latitude, longitude, azimuth, altitude;
    std::int32_t type;
};

/// The sector kinds with the sector's slots and their serial forms.
#define KELVO_HOST_SECTOR(Name)                                         \
    void _print(std::ostream& os, int indent) const override;           \
    ~Name() override;                                                   \
    virtual void print(std::ostream& os) const;                         \
    virtual void scan(std::istream& is);                                \
    virtual void printInc(util::bitstream& bs, const Name& prev) const; \
    virtual void scanInc(util::bitstream& bs, const Name& prev);
class CDangerOfBreakSec : public CSector {
public:
    CDangerOfBreakSec();
    CDangerOfBreakSec(double begin, double end);
    KELVO_HOST_SECTOR(CDangerOfBreakSec)
};
class CFallPlaceSec : public CSector {
public:
    CFallPlaceSec();
    CFallPlaceSec(double begin, double end);
    KELVO_HOST_SECTOR(CFallPlaceSec)
};
/// A brake-check place: the speeds (m/s) the test starts at and must come down to, and its kind.
class CCheckBreakSec : public CSector {
public:
    CCheckBreakSec();
    CCheckBreakSec(double begin, double end, double startVel, double endVel, bool winter, bool tandem);
    KELVO_HOST_SECTOR(CCheckBreakSec)
    double startVel, endVel;
    bool winter, tandem;
};
#undef KELVO_HOST_SECTOR

/// A continuous part: `_print`, then the destructor; its non-standard pickets in a list it allocates and owns.
struct SContPartDescr : public printable::CPrintable {
    SContPartDescr();
    SContPartDescr(int id, double xbegin, int beginKm, int beginPk, double xend, int endKm, int endPk);
    SContPartDescr(const SContPartDescr& other);
    SContPartDescr& operator=(const SContPartDescr& other);
    void _print(std::ostream& os, int indent) const override;
    virtual ~SContPartDescr();
    void addUnstandart(const CUnstPiket& picket);
    CKmPiket findKmPiketByCoord(double x) const;
    void sortUnstandart();
    std::int32_t id;
    double xbegin, xend;
    CKmPiket begin, end;
    std::vector<CUnstPiket>* unstandart;
};

/// The record sets: a vector of records behind the one slot `_print`; a sector set also keeps its flag.
template <class T>
class CChunkSet : public printable::CPrintable {
public:
    void _print(std::ostream& os, int indent) const override;
    std::vector<T> records;
};
template <class T>
class CSectorSet : public printable::CPrintable {
public:
    void _print(std::ostream& os, int indent) const override;
    std::vector<T> records;
    bool created;
};
template <class T>
class CSpotSet : public printable::CPrintable {
public:
    void _print(std::ostream& os, int indent) const override;
    std::vector<T> records;
};
class CStationSet : public printable::CPrintable {
public:
    void _print(std::ostream& os, int indent) const override;
    std::vector<CStation> records;
};

/// The speed limits of a route: the sector set, the coverage and default speed of the last `build`, its working
/// state (the current segment and the active speeds in ascending order); `_print`, the destructor, then `build`.
class CVelLimArray : public CSectorSet<CVelLim> {
public:
    CVelLimArray();
    void _print(std::ostream& os, int indent) const override;
    virtual ~CVelLimArray();
    virtual void build(double xEnd, double vDefault);
    double xEnd, vDefault;
    CVelLim current;
    std::vector<double> activeSpeeds;
};

/// The identifier of the loaded route and of its database: fifteen words, the first the database type.
struct LoadedRouteId {
    std::int32_t words[15];
};

/// The route's data, the sets in their order.
class CWorkDevisionData {
public:
    CSchedule* schedule;
    bool isUpdatedByDispetcher;
    double length;
    CChunkSet<CProfilChunk> chuProfiles, chuProfiles_0;
    CChunkSet<CPlanChunk> chuPlans;
    CVelLimArray secAllPermanentVelLims, secPermanentVelLims, secMainVelLimits, secVelLimits, secRegistratorVelLims;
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

/// The loaded route: `_print`, then the destructor; its id, the cached speed-limit category and its owned data.
class CWorkDevision : public printable::CPrintable {
public:
    CWorkDevision();
    void _print(std::ostream& os, int depth) const override;
    virtual ~CWorkDevision();

    bool IsScheduleAttached() const;
    double getLength() const;
    bool isUpdatedByDispetcher() const;
    CKmPiket FindKmPiketByCoord(double x) const;
    std::vector<const SContPartDescr*> FindContPartDescrsByKmPiket(const CKmPiket& kp) const;
    double FindCoordByKmPiket(const CKmPiket& kp, const SContPartDescr* part, PIKET_SIDE side) const;
    std::vector<int> getKmNumList(int km, int pk, PIKET_SIDE side) const;
    void scan(std::istream& is);
    void makePermanentVLims();
    void mergeVLims(std::vector<vlims::DinamicVelLimElem>& dynamic, double extension);
    void print(std::ostream& os) const;
    void addContPartDescr(const SContPartDescr& part);
    const std::vector<SContPartDescr>& getContPartDescr() const;
    std::string getRouteName() const;
    void setRouteName(const std::string& name);

    // The sets, each by the accessor named as it.
    CChunkSet<CProfilChunk>& chuProfiles();
    CChunkSet<CProfilChunk>& chuProfiles_0();
    CChunkSet<CPlanChunk>& chuPlans();
    CVelLimArray& secAllPermanentVelLims();
    CVelLimArray& secPermanentVelLims();
    CVelLimArray& secMainVelLimits();
    CVelLimArray& secVelLimits();
    CVelLimArray& secRegistratorVelLims();
    CSectorSet<CNeutralSec>& secNeutralCells();
    CSectorSet<CDangerOfBreakSec>& secDangerCells();
    CSectorSet<CCheckBreakSec>& secCheckBreaks();
    CSpotSet<CSvetofor>& spoSvetofors();
    CStationSet& spoStations();
    CSpotSet<CPereezd>& spoPereezds();
    CSpotSet<CPonab>& spoPonabs();
    CSpotSet<CTrGenerSAUT>& spoTrGenerSAUTs();
    CSpotSet<CBridge>& spoBridges();
    CSpotSet<CTunnel>& spoTunnels();
    CSpotSet<CDangerousPlace>& spoDangerousPlaces();
    CSpotSet<CCrossing>& spoCrossings();
    CSpotSet<CGasPipeline>& spoGasPipelines();
    CSpotSet<CViaduct>& spoViaducts();
    CSpotSet<CAlarmPlace>& spoAlarmPlaces();
    CSectorSet<CFallPlaceSec>& secFallPlaces();
    CSpotSet<CGPScorrection>& spoGPSCorrections();
    const CChunkSet<CProfilChunk>& chuProfiles() const;
    const CChunkSet<CProfilChunk>& chuProfiles_0() const;
    const CChunkSet<CPlanChunk>& chuPlans() const;
    const CVelLimArray& secAllPermanentVelLims() const;
    const CVelLimArray& secPermanentVelLims() const;
    const CVelLimArray& secMainVelLimits() const;
    const CVelLimArray& secVelLimits() const;
    const CVelLimArray& secRegistratorVelLims() const;
    const CSectorSet<CNeutralSec>& secNeutralCells() const;
    const CSectorSet<CDangerOfBreakSec>& secDangerCells() const;
    const CSectorSet<CCheckBreakSec>& secCheckBreaks() const;
    const CSpotSet<CSvetofor>& spoSvetofors() const;
    const CStationSet& spoStations() const;
    const CSpotSet<CPereezd>& spoPereezds() const;
    const CSpotSet<CPonab>& spoPonabs() const;
    const CSpotSet<CTrGenerSAUT>& spoTrGenerSAUTs() const;
    const CSpotSet<CBridge>& spoBridges() const;
    const CSpotSet<CTunnel>& spoTunnels() const;
    const CSpotSet<CDangerousPlace>& spoDangerousPlaces() const;
    const CSpotSet<CCrossing>& spoCrossings() const;
    const CSpotSet<CGasPipeline>& spoGasPipelines() const;
    const CSpotSet<CViaduct>& spoViaducts() const;
    const CSpotSet<CAlarmPlace>& spoAlarmPlaces() const;
    const CSectorSet<CFallPlaceSec>& secFallPlaces() const;
    const CSpotSet<CGPScorrection>& spoGPSCorrections() const;

    std::int32_t id;
    std::int32_t vlimCategory;
    CWorkDevisionData* data;
};
void copyDevisionPart(CWorkDevision* destination, const CWorkDevision* source, double from, double to, double base,
                      bool lastPart);

class CSchedule {
public:
    CSchedule(std::uint32_t dayNumber, std::uint32_t milliseconds);
    virtual ~CSchedule();

private:
    datetime::CSDateTime departure;
};
std::ostream& operator<<(std::ostream& os, const CSchedule& schedule);

/// A point of a recorded or planned run and the action taken there.
class CPositionElem : public printable::CPrintable {
public:
    CPositionElem();
    void _print(std::ostream& os, int indent) const override;
    double coord, vel, t;
    condevs::TActivitySrc activitySrcType;
    std::int32_t tractionpos;
    condevs::pbpos pneumopos;
    condevs::PneumoBrkState brakeState;
};

/// One entry of the railway-object table: whole metres, the kind, the record's index in its set, the marks.
struct RailwayObject {
    std::int32_t begin, type, index, end;
    std::uint16_t flags;
};

}  // namespace storage

// The database's table rows and its record of a continuous part, in the global namespace.

class CRoute : public printable::CPrintable {
public:
    CRoute();
    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    std::int32_t m_RouteId;
    std::string m_RouteName;
};

class CRouteSet : public printable::CPrintable {
public:
    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    std::vector<CRoute> m_routes;
};

class CStationName : public printable::CPrintable {
public:
    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    std::int32_t Id;
    std::string name;
    std::int32_t ECP;
};

/// A station of a continuous part: its coordinate (the chunk's) and its id in the station table.
class CStationTemp : public storage::CChunk {
public:
    CStationTemp();
    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    std::int32_t Id;
};

class CStationRow : public printable::CPrintable {
public:
    void _print(std::ostream& os, int depth) const override;
    std::int32_t Id, RouteId, St1id, St2id;
};

class CBindRoute2Cp : public printable::CPrintable {
public:
    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    std::int32_t RouteId, ContPartId, SeqN;
};

class CSched : public printable::CPrintable {
public:
    void _print(std::ostream& os, int depth) const override;
    std::int32_t SchedId, StatId, Arriv, Departure;
    bool controlPoint;
};

class CSchedBnd : public printable::CPrintable {
public:
    void _print(std::ostream& os, int depth) const override;
    std::int32_t SchedId, RaceId, RouteId, Departure;
};

/// The database's record of one continuous part with all its objects.
class CContPart : public printable::CPrintable {
public:
    void _print(std::ostream& os, int depth) const override;
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    std::int32_t id;
    storage::CChunkSet<storage::CProfilChunk> chuProfiles;
    storage::CChunkSet<storage::CPlanChunk> m_chuPlans;
    storage::CSectorSet<storage::CVelLim> m_secVelLimits;
    storage::CSectorSet<storage::CNeutralSec> m_secNeutralCells;
    storage::CSectorSet<storage::CDangerOfBreakSec> m_secDangerCells;
    storage::CSectorSet<storage::CCheckBreakSec> m_secCheckBreaks;
    storage::CSpotSet<storage::CSvetofor> m_spoSvetofors;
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
};

namespace si {
/// A coordinate (m) and a velocity (m/s).
struct xv {
    double x, v;
};
/// A coordinate (m), a velocity (m/s) and a time (s).
struct xvt {
    double x, v, t;
};
}  // namespace si

namespace integrator {

enum TProbegDirection : std::int32_t { probeg_forward = 0, probeg_backward = 1 };
enum TProbegResult : std::int32_t {
    probeg_res_ok = 0,
    probeg_res_upper = 1,
    probeg_res_lower = 2,
    probeg_res_idle = 3
};
enum TProbegLimitations : std::int32_t {
    probeg_lim_stop = 0,
    probeg_lim_brake = 1,
    probeg_lim_band = 2,
    probeg_lim_brake_band = 3
};
enum TProbegForceSource : std::int32_t {
    probeg_fs_none = 0,
    probeg_fs_pneumobrake = 1,
    probeg_fs_traction = 2,
    probeg_fs_electrobrake = 3,
    probeg_fs_recuperation = 4,
    probeg_fs_external = 5
};

/// The task of one forecast: its end condition, its direction and its start.
struct ProbegTask {
    ProbegTask(double x, double v, TProbegDirection dir);
    ProbegTask(si::xv p, TProbegDirection dir);
    ProbegTask(double x, double v, double ds, TProbegDirection dir);
    ProbegTask& setDT(double t);
    ProbegTask& setX2(double x2);
    ProbegTask& setVB(double v);
    ProbegTask& setDS(double d);
    ProbegTask& setDX(double d);
    bool isSatisfied(si::xvt p) const;
    std::int32_t endKind;
    double endValue;
    TProbegDirection direction;
    double x, v;
};

struct ProbegResult {
    ProbegResult();
    explicit ProbegResult(TProbegResult kind);
    bool ok();
    double ds();
    double averageVel();
    si::xv begin, end;
    double time;
    si::xv minVel, maxVel, brakeCurveExceeded, vlimReached;
    double meanAccel, coastResistSum, tractResistSum;
    std::int32_t vlimsInProbegRelation;
    TProbegResult result;
};

struct ProbegLimitations {
    ProbegLimitations();
    ProbegLimitations(TProbegLimitations kind, double vmin, double vmax);
    TProbegLimitations kind;
    double vmin, vmax;
};

/// The points of a forecast in the caller's storage, one every `spacing` metres; the array never allocates.
struct ProbegPointArray {
    ProbegPointArray();
    ProbegPointArray(si::xv* storage, unsigned capacity, double spacing);
    bool isValid();
    void add(si::xv p);
    si::xv* points;
    double spacing;
    std::uint32_t capacity;
    std::uint32_t count;
};

struct ForceSourceTraction {
    double current, maxForce;
};
struct ForceSourcePneumuBrake {
    ForceSourcePneumuBrake();
    double pressureDrop, sinceApplication, untilRelease;
    bool corrected;
};
struct ForceSourceRecuperation {};
/// A force given by the host as a function of the velocity: the destructor, then `getForce`.
class ForceSourceExternal {
public:
    virtual ~ForceSourceExternal();
    virtual double getForce(double v) const = 0;
};

struct ProbegForceSource {
    ProbegForceSource();
    explicit ProbegForceSource(TProbegForceSource k);
    explicit ProbegForceSource(ForceSourceExternal* e);
    ProbegForceSource(double current, double maxForce);
    ProbegForceSource(double pressureDrop, double sinceApplication, double untilRelease, bool corrected);
    double getAccel(si::xv p, double t) const;
    TProbegForceSource kind;
    ForceSourceTraction traction;
    ForceSourcePneumuBrake pneumo;
    ForceSourceRecuperation recuperation;
    ForceSourceExternal* external;
};

/// The shoe pressing value over time: three times (s) and their three values.
struct PneumoCurve {
    double x0, x1, x2, y0, y1, y2;
};
/// The curves of the two vehicle positions 0 and 81.
struct PneumoCurvePair {
    double pLo, pHi;
    PneumoCurve lo, hi;
};
/// The pneumatic brake of one brake-pipe reduction: a plain value that owns nothing.
struct PneumoBrakeModel {
    explicit PneumoBrakeModel(double pressureDrop);
    double force(double v, double sinceApplication, double untilRelease, bool corrected);
    PneumoCurvePair m_apply, m_release;
};

/// The process that moves the operating speed-limit window with the train, reached by its accessor only.
class IntegratorOfl;
IntegratorOfl& getIntegratorOfl();

}  // namespace integrator

/// The data table of the traction characteristics: the destructor, then six operations.
class IFtcData {
public:
    virtual ~IFtcData();
    virtual bool contains(int key) = 0;
    virtual int getPositionCount() = 0;
    virtual int getStageCount() = 0;
    virtual int getExtraCount() = 0;
    virtual bool lookupForce(double* out, double vKmh, int position, int stage) = 0;
    virtual bool lookupCurrent(double* out, double vKmh, int position, int stage) = 0;
};
namespace ftcont {
IFtcData* getIFtcData();
}  // namespace ftcont

/// The exported abstract train, an empty abstract base: nothing calls it, and its one slot is the destructor.
class ITrain {
public:
    ITrain();
    ITrain(const ITrain& other);
    ITrain& operator=(const ITrain& other);
    virtual ~ITrain();
};

/// A stretch of the regime map and a point of its speed profile.
struct SErgRegim {
    double x, l, v, dt, t;
    char regime;
};
struct SErgSvwt {
    double s, v, w, t;
};

/// The lock of the regime map: its four operations forward to the map's mutex.
class ILockable {
public:
    virtual void lock() = 0;
    virtual bool tryLock() = 0;
    virtual bool lockFor(double seconds) = 0;
    virtual void unlock() = 0;
};

/// The regime map: the lock interface, then the printable one. A host reaches the map only through the exported
/// pointer and its slots; its members (the mutex first, whose size is the library's) are not the host's to lay out.
class CErgResults : public ILockable, public printable::CPrintable {
public:
    void lock() override;
    bool tryLock() override;
    bool lockFor(double seconds) override;
    void unlock() override;
    virtual ~CErgResults();
    virtual void clear();
    virtual void attach(SErgSvwt* svwt, SErgRegim* regim, unsigned nSvwt, unsigned nRegim);
    virtual void assign(const CErgResults& src);
    virtual void allocate(unsigned nSvwt, unsigned nRegim);
    virtual void updateExtent();
    virtual void setRegim(unsigned i, const SErgRegim& r);
    virtual void setSvwt(unsigned i, const SErgSvwt& p);
    virtual unsigned svwtCount();
    virtual unsigned regimCount();
    virtual SErgRegim* regim(unsigned i);
    virtual SErgSvwt* svwt(unsigned i);
    virtual int findRegim(double x);
    virtual int findSvwt(double s);
    virtual bool isEmpty();
    virtual bool contains(double x);
    virtual void filter();
    virtual double startX();
    virtual double endX();
    virtual double length();
    virtual SErgSvwt* svwtArray();
    virtual SErgRegim* regimArray();
    virtual double vAt(double s);
    virtual double wAt(double s);
    virtual double tAt(double s);
    virtual std::ostream& write(std::ostream& os);
    virtual std::istream& read(std::istream& is);
    virtual void normalize();
    void _print(std::ostream& os, int indent) const override;
};
CErgResults* getErgDataAccessor();

namespace integrator {
/// The result of a forecast under the driving rules.
struct ProbegAutoResult {
    bool ok;
    double time, x, v;
};
}  // namespace integrator

namespace pdinamic {
/// One record of the profile under the train: gradient × mass, the gradient, the mass (kg).
struct GradientMass {
    double product, gradient, mass;
};
}  // namespace pdinamic

namespace driver {
/// The cab's screen image: the characters of its rows, then one attribute byte a cell.
template <int Width, int Height>
struct Screen {
    std::uint8_t characters[Height][Width];
    std::uint8_t attributes[Height][Width];
};
}  // namespace driver

namespace brake {
/// A brake command: what is asked, the target speed (m/s) and coordinate (m), the speeds of a brake test (m/s).
struct command {
    std::int32_t kind;
    double v, x, vStart, vEnd;
};
}  // namespace brake

namespace tractor {
/// A traction command: what is asked and the target speed (m/s); a value with a virtual destructor alone.
class CComand {
public:
    CComand(int kind, double v);
    CComand(const CComand& other);
    virtual ~CComand();
    std::int32_t kind;
    double speed;
};
}  // namespace tractor

namespace integrator {
/// The two external forces the library has, each one object reached through `instance`.
class ElectrobrakeMinForceSource : public ForceSourceExternal {
public:
    static const ElectrobrakeMinForceSource& instance();
    double getForce(double v) const override;
};
class ElectrobrakePTForceSource : public ForceSourceExternal {
public:
    static const ElectrobrakePTForceSource& instance();
    double getForce(double v) const override;
};
}  // namespace integrator

namespace kelvo {
/// The main object: the destructor, then start and stop.
class IKelvo {
public:
    virtual ~IKelvo();
    virtual void start() = 0;
    virtual void stop() = 0;
};
}  // namespace kelvo

namespace virtrt {
bool virtrtmode();
bool virtrtmaster();
bool virtrtslave();
std::string ctrlModeName(int mode);
double forwardTrainX();
double forwardTrainDist();
double backwordTrainDist();
double forwardTrainLastKnownDist();
bool isForwardTrainNoTraction();
bool isBackwordTrainInfoActual();
sensors::kkm::Position forwardTrainKkmPos();
double forwardTrainMaxVLim();
double forwardTrainPtStep();
double backwordTrainFMax();
std::vector<storage::vlims::DinamicVelLimElem> forwardTrainDynVlims();
}  // namespace virtrt

namespace controller {
char* getStateName_libsafe();
}  // namespace controller

namespace kelvo {
void destroy(void* block);
void destroy_kelvo();
void addVLim(storage::vlims::DinamicVelLimElem& limit, bool unused);
void write29bytesToCartrige(unsigned char* bytes);
void getCommandStringEng(tractor::CComand command, char* buffer, std::uint32_t size);
}  // namespace kelvo

// The plain exports, which a host's module holder looks up by these names.
extern "C" {
void init();
const char* dllInfo();
kelvo::IKelvo* newObject();
void delObject(kelvo::IKelvo* object);
}
