#pragma once
/// Route records that cover a coordinate range: neutral sections, danger-of-break places, fall places and brake-check
/// places (the speed limits build on the same base). Values kept in vectors; the owning route guards them.
#include <iosfwd>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/printable.h"

namespace storage {

/// [begin, end) in route metres.
class KELVO_API CSector : public printable::CPrintable {
public:
    CSector() = default;
    /// "Can not create sector with ebd<begin !!" when end < begin.
    CSector(double begin, double end);

    double beginCoord() const { return _begin; }
    double endCoord() const { return _end; }
    void setBeginCoord(double x) { _begin = x; }
    void setEndCoord(double x) { _end = x; }
    double length() const { return _end - _begin; }
    /// Half-open: begin ≤ x < end.
    bool contains(double x) const { return _begin <= x && x < _end; }
    /// Not both ends at 0.
    bool valid() const { return _begin != 0.0 || _end != 0.0; }
    void shift(double d) {
        _begin += d;
        _end += d;
    }
    /// end += d, but not beyond limit.
    void extend(double d, double limit);

    /// Takes the coordinates that a reader of the incremental form rebuilds for this sector after `prev` (itself as
    /// rebuilt): whole metres, the length in its unit. The writer steps from these, not from the exact values.
    void rebuildAsRead(const CSector& prev);

    void _print(std::ostream& os, int depth) const override;

protected:
    /// The incremental form shared by every sector kind: the gap from the previous sector's end, then the length.
    void printSectorInc(util::bitstream& bs, const CSector& prev) const;
    void scanSectorInc(util::bitstream& bs, const CSector& prev);

    double _begin = 0.0;
    double _end = 0.0;
};

/// Sector kinds without fields of their own; the tag gives the diagnostic label.
template <class Tag>
class CPlainSector : public CSector {
public:
    CPlainSector() = default;
    CPlainSector(double begin, double end) : CSector(begin, end) {}

    bool operator<(const CPlainSector& other) const { return _begin < other._begin; }

    void print(std::ostream& os) const;
    void scan(std::istream& is);
    void printInc(util::bitstream& bs, const CPlainSector& prev) const { printSectorInc(bs, prev); }
    void scanInc(util::bitstream& bs, const CPlainSector& prev) { scanSectorInc(bs, prev); }

    void _print(std::ostream& os, int depth) const override;
};

struct NeutralSecTag {
    static constexpr const char* kLabel = "[CNeutralCell]  begin =";
};
struct DangerOfBreakSecTag {
    static constexpr const char* kLabel = "[CDangerBreakCell]  begin =";
};
struct FallPlaceSecTag {
    static constexpr const char* kLabel = "[CFallPlace]  begin =";
};
using CNeutralSec = CPlainSector<NeutralSecTag>;
using CDangerOfBreakSec = CPlainSector<DangerOfBreakSecTag>;
using CFallPlaceSec = CPlainSector<FallPlaceSecTag>;

extern template class KELVO_API CPlainSector<NeutralSecTag>;
extern template class KELVO_API CPlainSector<DangerOfBreakSecTag>;
extern template class KELVO_API CPlainSector<FallPlaceSecTag>;

/// A brake-check place: the test starts at `startVel` and must bring the train down to `endVel` (m/s).
class KELVO_API CCheckBreakSec : public CSector {
public:
    CCheckBreakSec() = default;
    CCheckBreakSec(double begin, double end, double startVel, double endVel, bool winter, bool tandem)
        : CSector(begin, end), _startVel(startVel), _endVel(endVel), _winter(winter), _tandem(tandem) {}

    double getStartVel() const { return _startVel; }
    double getEndVel() const { return _endVel; }
    bool TmpType() const { return _winter; }
    bool TandemType() const { return _tandem; }
    bool operator<(const CCheckBreakSec& other) const { return _begin < other._begin; }

    void print(std::ostream& os) const;
    /// endVel is derived: startVel − 3 m/s.
    void scan(std::istream& is);
    void printInc(util::bitstream& bs, const CCheckBreakSec& prev) const;
    void scanInc(util::bitstream& bs, const CCheckBreakSec& prev);

    void _print(std::ostream& os, int depth) const override;

private:
    double _startVel = 0.0;
    double _endVel = 0.0;
    bool _winter = false;
    bool _tandem = false;
};

template <class Tag>
std::ostream& operator<<(std::ostream& os, const CPlainSector<Tag>& r) {
    r.print(os);
    return os;
}
template <class Tag>
std::istream& operator>>(std::istream& is, CPlainSector<Tag>& r) {
    r.scan(is);
    return is;
}
KELVO_API std::ostream& operator<<(std::ostream& os, const CCheckBreakSec& r);
KELVO_API std::istream& operator>>(std::istream& is, CCheckBreakSec& r);

}  // namespace storage
