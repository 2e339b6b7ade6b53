#pragma once
/// Route records that hold a value from their coordinate up to the next record of their set: the profile (gradient)
/// and plan (curve radius) chunks. Values kept in vectors and copied freely; the route that owns them guards them.
#include <cstdint>
#include <iosfwd>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/printable.h"
#include "storage/forms/text_codec.h"

namespace storage {
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

/// A record placed at one route coordinate (m). Its slots: `_print`, then `shift` and `setBeginCoord`; the
/// profile and plan chunks and the spots add their serial forms after them.
class KELVO_API CChunk : public printable::CPrintable {
public:
    CChunk();
    explicit CChunk(double begin);

    KELVO_INLINE_API double beginCoord() const { return _begin; }
    KELVO_INLINE_API double getBegin() const { return _begin; }
    void _print(std::ostream& os, int depth) const override;
    virtual void shift(double d);
    virtual void setBeginCoord(double x);

    KELVO_INLINE_API bool operator<(double x) const { return _begin < x; }
    KELVO_INLINE_API bool operator>(double x) const { return _begin > x; }
    KELVO_INLINE_API bool operator<=(double x) const { return _begin <= x; }
    KELVO_INLINE_API bool operator>=(double x) const { return _begin >= x; }
    KELVO_INLINE_API bool operator==(double x) const { return _begin == x; }
    KELVO_INLINE_API bool operator!=(double x) const { return _begin != x; }

protected:
    double _begin = 0.0;
};

/// What the motion model reads of a profile point.
class KELVO_API CProfileElem {
public:
    virtual double getX() const = 0;
    virtual std::int32_t getU() const = 0;

protected:
    CProfileElem();  // out of line, as `printable::CPrintable`'s, for the virtual table's sake
    CProfileElem(const CProfileElem&) = default;
    CProfileElem& operator=(const CProfileElem&) = default;
    ~CProfileElem() = default;
};

/// A gradient from its coordinate on, in hundredths of a per mille, positive uphill.
class KELVO_API CProfilChunk : public CChunk, public CProfileElem {
public:
    CProfilChunk();
    CProfilChunk(double begin, std::int32_t uklon);
    CProfilChunk(const CProfilChunk&) = default;
    CProfilChunk& operator=(const CProfilChunk&) = default;

    void _print(std::ostream& os, int depth) const override;
    KELVO_STORAGE_SERIAL_SLOTS(CProfilChunk)

    double getX() const override;
    std::int32_t getU() const override;

private:
    std::int32_t _uklon = 0;
};

/// A curve radius (m) from its coordinate on; 0 on straight track.
class KELVO_API CPlanChunk : public CChunk {
public:
    CPlanChunk();
    CPlanChunk(double begin, double radius);

    KELVO_INLINE_API double getRadius() const { return _radius; }

    void _print(std::ostream& os, int depth) const override;
    KELVO_STORAGE_SERIAL_SLOTS(CPlanChunk)

private:
    double _radius = 0.0;
};

KELVO_API std::ostream& operator<<(std::ostream& os, const CProfilChunk& r);
KELVO_API std::istream& operator>>(std::istream& is, CProfilChunk& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CPlanChunk& r);
KELVO_API std::istream& operator>>(std::istream& is, CPlanChunk& r);

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
}  // namespace storage
