#pragma once
/// Route records that cover a coordinate range: neutral sections, danger-of-break places, fall places and brake-check
/// places (the speed limits build on the same base). Values kept in vectors; the owning route guards them.
#include <iosfwd>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/printable.h"
#include "storage/forms/text_codec.h"

namespace storage {

/// [begin, end) in route metres, with the end it was made with, which neither `shift` nor `extend` changes. Its slots:
/// `_print`, then the destructor; the sector kinds add their serial forms after them.
class KELVO_API CSector : public printable::CPrintable {
public:
    KELVO_INLINE_API CSector() = default;
    /// "Can not create sector with ebd<begin !!" when end < begin.
    CSector(double begin, double end);
    CSector(const CSector&) = default;
    CSector(CSector&&) = default;
    CSector& operator=(const CSector&) = default;
    CSector& operator=(CSector&&) = default;
    void _print(std::ostream& os, int depth) const override;
    virtual ~CSector();

    KELVO_INLINE_API double beginCoord() const { return _begin; }
    KELVO_INLINE_API double endCoord() const { return _end; }
    KELVO_INLINE_API void setBeginCoord(double x) { _begin = x; }
    KELVO_INLINE_API void setEndCoord(double x) { _end = x; }
    KELVO_INLINE_API double length() const { return _end - _begin; }
    /// Half-open: begin ≤ x < end.
    KELVO_INLINE_API bool contains(double x) const { return _begin <= x && x < _end; }
    /// Not both ends at 0.
    KELVO_INLINE_API bool valid() const { return _begin != 0.0 || _end != 0.0; }
    KELVO_INLINE_API void shift(double d) {
        _begin += d;
        _end += d;
    }
    /// end += d, but not beyond limit.
    void extend(double d, double limit);

    /// Takes the coordinates that a reader of the incremental form rebuilds for this sector after `prev` (itself as
    /// rebuilt): whole metres, the length in its unit. The writer steps from these, not from the exact values.
    void rebuildAsRead(const CSector& prev);

protected:
    /// The incremental form shared by every sector kind: the gap from the previous sector's end, then the length.
    void printSectorInc(util::bitstream& bs, const CSector& prev) const;
    void scanSectorInc(util::bitstream& bs, const CSector& prev);
    /// The text form and the diagnostic line of a sector that has no field but its ends.
    KELVO_LOCAL void printEnds(std::ostream& os) const;
    KELVO_LOCAL void scanEnds(std::istream& is);
    KELVO_LOCAL void printLabelled(std::ostream& os, int depth, const char* label) const;

    double _begin = 0.0;
    double _end = 0.0;
    double _givenEnd = 0.0;  ///< the end given to the constructor
};

/// Sector kinds without fields of their own: each a class of its own, with the slots of a sector.
#define KELVO_STORAGE_PLAIN_SECTOR(Name)                                                           \
    class KELVO_API Name : public CSector {                                                        \
    public:                                                                                        \
        Name();                                                                                    \
        Name(double begin, double end);                                                            \
        Name(const Name&) = default;                                                               \
        Name(Name&&) = default;                                                                    \
        Name& operator=(const Name&) = default;                                                    \
        Name& operator=(Name&&) = default;                                                         \
        void _print(std::ostream& os, int depth) const override;                                   \
        ~Name() override;                                                                          \
        KELVO_STORAGE_SERIAL_SLOTS(Name)                                                           \
        KELVO_INLINE_API bool operator<(const Name& other) const { return _begin < other._begin; } \
    };                                                                                             \
    KELVO_API std::ostream& operator<<(std::ostream& os, const Name& r);                           \
    KELVO_API std::istream& operator>>(std::istream& is, Name& r);

KELVO_STORAGE_PLAIN_SECTOR(CNeutralSec)
KELVO_STORAGE_PLAIN_SECTOR(CDangerOfBreakSec)
KELVO_STORAGE_PLAIN_SECTOR(CFallPlaceSec)
#undef KELVO_STORAGE_PLAIN_SECTOR

/// A brake-check place: the test starts at `startVel` and must bring the train down to `endVel` (m/s).
class KELVO_API CCheckBreakSec : public CSector {
public:
    CCheckBreakSec();
    CCheckBreakSec(double begin, double end, double startVel, double endVel, bool winter, bool tandem);
    CCheckBreakSec(const CCheckBreakSec&) = default;
    CCheckBreakSec(CCheckBreakSec&&) = default;
    CCheckBreakSec& operator=(const CCheckBreakSec&) = default;
    CCheckBreakSec& operator=(CCheckBreakSec&&) = default;
    void _print(std::ostream& os, int depth) const override;
    ~CCheckBreakSec() override;

    KELVO_INLINE_API double getStartVel() const { return _startVel; }
    KELVO_INLINE_API double getEndVel() const { return _endVel; }
    KELVO_INLINE_API bool TmpType() const { return _winter; }
    KELVO_INLINE_API bool TandemType() const { return _tandem; }
    KELVO_INLINE_API bool operator<(const CCheckBreakSec& other) const { return _begin < other._begin; }

    /// Reading either form derives endVel: startVel − 3 m/s.
    KELVO_STORAGE_SERIAL_SLOTS(CCheckBreakSec)

private:
    double _startVel = 0.0;
    double _endVel = 0.0;
    bool _winter = false;
    bool _tandem = false;
};

KELVO_API std::ostream& operator<<(std::ostream& os, const CCheckBreakSec& r);
KELVO_API std::istream& operator>>(std::istream& is, CCheckBreakSec& r);

}  // namespace storage
