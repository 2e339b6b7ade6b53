#pragma once
/// Point objects of a route, each at one route coordinate (m): signals, stations, level crossings, track generators,
/// GPS correction points and the simple objects (ponabs, bridges, tunnels, dangerous places, crossings, gas pipelines,
/// viaducts, alarm places). Values kept in vectors; the owning route guards them.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "storage/forms/text_codec.h"
#include "storage/records/chunks.h"
#include "storage/records/held_text.h"

namespace storage {
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

class KELVO_API CSpot : public CChunk {
public:
    KELVO_INLINE_API CSpot() = default;
    KELVO_INLINE_API explicit CSpot(double begin) : CChunk(begin) {}
    double distance(const CSpot& other) const;
    void _print(std::ostream& os, int depth) const override;

protected:
    /// The forms of a spot that has no field but its coordinate.
    KELVO_LOCAL void printCoordinate(std::ostream& os) const;
    KELVO_LOCAL void scanCoordinate(std::istream& is);
    KELVO_LOCAL void printCoordinateInc(util::bitstream& bs, const CSpot& prev) const;
    KELVO_LOCAL void scanCoordinateInc(util::bitstream& bs, const CSpot& prev);
    KELVO_LOCAL void printLabelled(std::ostream& os, int depth, const char* label) const;
};

/// Point objects without fields of their own: each a class of its own, with the slots of a spot.
#define KELVO_STORAGE_SIMPLE_SPOT(Name)                                  \
    class KELVO_API Name : public CSpot {                                \
    public:                                                              \
        Name();                                                          \
        explicit Name(double begin);                                     \
        void _print(std::ostream& os, int depth) const override;         \
        KELVO_STORAGE_SERIAL_SLOTS(Name)                                 \
    };                                                                   \
    KELVO_API std::ostream& operator<<(std::ostream& os, const Name& r); \
    KELVO_API std::istream& operator>>(std::istream& is, Name& r);

KELVO_STORAGE_SIMPLE_SPOT(CPonab)
KELVO_STORAGE_SIMPLE_SPOT(CBridge)
KELVO_STORAGE_SIMPLE_SPOT(CTunnel)
KELVO_STORAGE_SIMPLE_SPOT(CDangerousPlace)
KELVO_STORAGE_SIMPLE_SPOT(CCrossing)
KELVO_STORAGE_SIMPLE_SPOT(CGasPipeline)
KELVO_STORAGE_SIMPLE_SPOT(CViaduct)
KELVO_STORAGE_SIMPLE_SPOT(CAlarmPlace)
#undef KELVO_STORAGE_SIMPLE_SPOT

/// A level crossing; `headVel` (m/s) is the speed it sets, 0 for none.
class KELVO_API CPereezd : public CSpot {
public:
    KELVO_INLINE_API CPereezd() = default;
    KELVO_INLINE_API CPereezd(double begin, double headVel) : CSpot(begin), _headVel(headVel) {}
    KELVO_INLINE_API double getHeadVel() const { return _headVel; }

    KELVO_STORAGE_SERIAL_SLOTS(CPereezd)
    void _print(std::ostream& os, int depth) const override;

private:
    double _headVel = 0.0;
};

/// A signal: its own speed (m/s, 0 for none), its type (0..12, the cab-signal strategy's signal types) and its name.
class KELVO_API CSvetofor : public CSpot {
public:
    CSvetofor();
    KELVO_INLINE_API CSvetofor(double begin, double vel, int type, std::string name)
        : CSpot(begin), _vel(vel), _type(type), _name(std::move(name)) {}
    /// Copies make a new name of their own.
    CSvetofor(const CSvetofor& other);
    CSvetofor(CSvetofor&& other) noexcept;
    CSvetofor& operator=(const CSvetofor& other);
    CSvetofor& operator=(CSvetofor&& other) noexcept;
    /// The slot after the chunk's, before the serial forms.
    virtual ~CSvetofor();

    KELVO_INLINE_API double getVel() const { return _vel; }
    KELVO_INLINE_API int getType() const { return _type; }
    std::string getName() const;
    void setName(const std::string& value);

    KELVO_STORAGE_SERIAL_SLOTS(CSvetofor)
    void _print(std::ostream& os, int depth) const override;

private:
    double _vel = 0.0;
    std::int32_t _type = 0;
    HeldText _name;
};

/// A track generator of the SAUT safety device; −1 in `genNum` and `routeNum` means none.
class KELVO_API CTrGenerSAUT : public CSpot {
public:
    KELVO_INLINE_API CTrGenerSAUT() = default;
    KELVO_INLINE_API CTrGenerSAUT(double begin, int polygonNum, int spanNum, int genNum, int routeNum, int trGenType)
        : CSpot(begin),
          _polygonNum(polygonNum),
          _spanNum(spanNum),
          _genNum(genNum),
          _routeNum(routeNum),
          _trGenType(trGenType) {}

    KELVO_INLINE_API int getPolygonNum() const { return _polygonNum; }
    KELVO_INLINE_API int getSpanNum() const { return _spanNum; }
    KELVO_INLINE_API int getGenNum() const { return _genNum; }
    KELVO_INLINE_API int getRouteNum() const { return _routeNum; }
    KELVO_INLINE_API int getTrGenType() const { return _trGenType; }

    /// The short text form: coordinate and type; reading it leaves no polygon, span, generator or route.
    virtual void print(std::ostream& os) const;
    virtual void scan(std::istream& is);
    /// The full form of the SAUT database, absolute (not relative to the previous generator).
    virtual void printSautDb(util::bitstream& bs) const;
    virtual void printSautDb(std::ostream& os) const;
    virtual void scanSautDb(util::bitstream& bs);
    virtual void scanSautDb(std::istream& is);
    void _print(std::ostream& os, int depth) const override;

private:
    std::int32_t _polygonNum = 0;
    std::int32_t _spanNum = 0;
    std::int32_t _genNum = 0;
    std::int32_t _routeNum = 0;
    std::int32_t _trGenType = 0;
};

/// A station with its timetable: arrival `time` and departure `depart` in seconds after the departure from the
/// route's first station, its row in the station table, its railway code and its timetable row.
class KELVO_API CStation : public CSpot {
public:
    CStation();
    KELVO_INLINE_API CStation(double begin, std::string name, double time, double depart, bool controlPoint, int rowId,
                              int ECP)
        : CSpot(begin),
          _time(time),
          _depart(depart),
          _controlPoint(controlPoint),
          _rowId(rowId),
          _ECP(ECP),
          _name(std::move(name)) {}
    /// Copies make a new name of their own.
    CStation(const CStation& other);
    CStation(CStation&& other) noexcept;
    CStation& operator=(const CStation& other);
    CStation& operator=(CStation&& other) noexcept;
    /// The slot after the chunk's, before the serial forms.
    virtual ~CStation();

    KELVO_INLINE_API double getTimeArrival() const { return _time; }
    KELVO_INLINE_API double getTimeDeparture() const { return _depart; }
    KELVO_INLINE_API double getTimeReal() const { return _timeReal; }
    KELVO_INLINE_API bool isControlPoint() const { return _controlPoint; }
    KELVO_INLINE_API int getRowId() const { return _rowId; }
    KELVO_INLINE_API int getECP() const { return _ECP; }
    KELVO_INLINE_API int getSchedId() const { return _schedId; }
    std::string getName() const;
    KELVO_INLINE_API void setTimeArrival(double t) { _time = t; }
    KELVO_INLINE_API void setTimeDeparture(double t) { _depart = t; }
    KELVO_INLINE_API void setTimeReal(double t) { _timeReal = t; }
    KELVO_INLINE_API void setControlPoint(bool value) { _controlPoint = value; }
    KELVO_INLINE_API void setRowId(int value) { _rowId = value; }
    KELVO_INLINE_API void setECP(int value) { _ECP = value; }
    KELVO_INLINE_API void setSchedId(int value) { _schedId = value; }
    void setName(const std::string& value);

    /// Arrival and departure differ in whole seconds.
    bool isStopPoint() const;
    KELVO_INLINE_API bool operator<(const CStation& other) const { return _begin < other._begin; }

    /// Reading either form takes the row from the station table (added when missing), not a number in the input.
    KELVO_STORAGE_SERIAL_SLOTS(CStation)
    void _print(std::ostream& os, int depth) const override;

private:
    double _time = 0.0;
    double _depart = 0.0;
    double _timeReal = 0.0;
    bool _controlPoint = false;
    std::int32_t _rowId = 0;
    std::int32_t _ECP = 0;
    std::int32_t _schedId = 0;
    HeldText _name;
};

/// A GPS correction point; latitude and longitude in whole 1/600000 degree.
class KELVO_API CGPScorrection : public CSpot {
public:
    KELVO_INLINE_API CGPScorrection() = default;
    KELVO_INLINE_API explicit CGPScorrection(double begin) : CSpot(begin) {}
    KELVO_INLINE_API CGPScorrection(double begin, double latitude, double longitude, double azimuth, double altitude,
                                    int type)
        : CSpot(begin),
          _latitude(latitude),
          _longitude(longitude),
          _azimuth(azimuth),
          _altitude(altitude),
          _type(type) {}

    KELVO_INLINE_API double getLatitude() const { return _latitude; }
    KELVO_INLINE_API double getLongitude() const { return _longitude; }
    KELVO_INLINE_API double getAzimuth() const { return _azimuth; }
    KELVO_INLINE_API double getAltitude() const { return _altitude; }
    KELVO_INLINE_API int getType() const { return _type; }

    KELVO_STORAGE_SERIAL_SLOTS(CGPScorrection)
    void _print(std::ostream& os, int depth) const override;

private:
    double _latitude = 0.0;
    double _longitude = 0.0;
    double _azimuth = 0.0;
    double _altitude = 0.0;
    std::int32_t _type = 0;
};

KELVO_API std::ostream& operator<<(std::ostream& os, const CPereezd& r);
KELVO_API std::istream& operator>>(std::istream& is, CPereezd& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CSvetofor& r);
KELVO_API std::istream& operator>>(std::istream& is, CSvetofor& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CTrGenerSAUT& r);
KELVO_API std::istream& operator>>(std::istream& is, CTrGenerSAUT& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CStation& r);
KELVO_API std::istream& operator>>(std::istream& is, CStation& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CGPScorrection& r);
KELVO_API std::istream& operator>>(std::istream& is, CGPScorrection& r);

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
}  // namespace storage
