#pragma once
/// Speed limits: a sector of the route with a permitted speed and a wagon category, and the array of them that a route
/// keeps five times over (all permanent limits, those of the own train, the main limits, the limits in force, the
/// recorder's copy). `build` turns possibly overlapping limits into the speed profile in force. No lock of its own: the
/// facade reads and rebuilds the arrays under its speed-limit lock.
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "storage/records/sectors.h"
#include "storage/records/sets.h"

namespace storage {
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

/// Wagon category of a limit: 0 applies to every train, t to trains whose speed-limit category is t or higher.
using Type_VelLimWagon = std::int32_t;

/// Its slots: the sector's `_print` and destructor, then `getBegin`, `getEnd`, `getLength`, `getVel`, `printInc` and
/// `scanInc`, which hosts call in this order.
class KELVO_API CVelLim : public CSector {
public:
    CVelLim();
    /// A limit from begin to end at vel (m/s) of category type; the ends are taken as given.
    CVelLim(double begin, double end, double vel, Type_VelLimWagon type);
    CVelLim(const CVelLim&) = default;
    CVelLim(CVelLim&&) = default;
    CVelLim& operator=(const CVelLim&) = default;
    CVelLim& operator=(CVelLim&&) = default;
    ~CVelLim() override;

    virtual double getBegin() const;
    virtual double getEnd() const;
    virtual double getLength() const;
    virtual double getVel() const;
    virtual void printInc(util::bitstream& bs, const CVelLim& prev) const;
    virtual void scanInc(util::bitstream& bs, const CVelLim& prev);

    KELVO_INLINE_API Type_VelLimWagon getType() const { return _type; }
    KELVO_INLINE_API void setVel(double v) { _vel = v; }
    KELVO_INLINE_API void setType(Type_VelLimWagon t) { _type = t; }

    /// Ascending begin; the longer limit first; then the lower speed; then the lower category.
    bool operator<(const CVelLim& other) const;

    void print(std::ostream& os) const;
    void scan(std::istream& is);

private:
    double _vel = 0.0;
    Type_VelLimWagon _type = 0;
};

KELVO_API std::ostream& operator<<(std::ostream& os, const CVelLim& r);
KELVO_API std::istream& operator>>(std::istream& is, CVelLim& r);

// The set of speed limits is instantiated once, in the library, with the other sets.
extern template class CSectorSet<CVelLim>;

/// Its slots: the set's `_print`, the destructor, then `build`. The working state of the last `build` (the segment it
/// ended with and the speeds still active there) stays in the array.
class KELVO_API CVelLimArray : public CSectorSet<CVelLim> {
public:
    CVelLimArray();
    CVelLimArray(const CVelLimArray& other);
    CVelLimArray(CVelLimArray&& other) noexcept;
    CVelLimArray& operator=(const CVelLimArray& other);
    CVelLimArray& operator=(CVelLimArray&& other) noexcept;
    void _print(std::ostream& os, int depth) const override;
    virtual ~CVelLimArray();

    /// Replaces the limits by the speed profile in force over [0, xEnd): gapless, non-overlapping segments, each at the
    /// lowest speed of the limits covering it, vDefault where none applies; touching segments of equal speed merged.
    /// Limit ends are taken within [0, xEnd]; a limit with a non-finite field is ignored. Sets the merged flag.
    virtual void build(double xEnd, double vDefault);

    KELVO_INLINE_API double coverageEnd() const { return _xEnd; }
    KELVO_INLINE_API double defaultVelocity() const { return _vDefault; }

private:
    struct Event;
    KELVO_LOCAL std::vector<Event> _events() const;
    KELVO_LOCAL std::vector<CVelLim> _sweep(const std::vector<Event>& events);

    double _xEnd = 0.0;
    double _vDefault = 0.0;
    CVelLim _current;                   ///< the segment the sweep is in
    std::vector<double> _activeSpeeds;  ///< the speeds of the limits covering it, ascending, duplicates kept
};

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
}  // namespace storage
