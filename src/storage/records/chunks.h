#pragma once
/// Route records that hold a value from their coordinate up to the next record of their set: the profile (gradient)
/// and plan (curve radius) chunks. Values kept in vectors and copied freely; the route that owns them guards them.
#include <cstdint>
#include <iosfwd>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/printable.h"

namespace storage {

/// A record placed at one route coordinate (m).
class KELVO_API CChunk : public printable::CPrintable {
public:
    CChunk() = default;
    explicit CChunk(double begin) : _begin(begin) {}

    double beginCoord() const { return _begin; }
    double getBegin() const { return _begin; }
    void shift(double d) { _begin += d; }
    void setBeginCoord(double x) { _begin = x; }

    bool operator<(double x) const { return _begin < x; }
    bool operator>(double x) const { return _begin > x; }
    bool operator<=(double x) const { return _begin <= x; }
    bool operator>=(double x) const { return _begin >= x; }
    bool operator==(double x) const { return _begin == x; }
    bool operator!=(double x) const { return _begin != x; }

    void _print(std::ostream& os, int depth) const override;

protected:
    double _begin = 0.0;
};

/// What the motion model reads of a profile point.
class KELVO_API CProfileElem {
public:
    virtual ~CProfileElem();
    virtual double getX() const = 0;
    virtual std::int32_t getU() const = 0;

protected:
    CProfileElem() = default;
    CProfileElem(const CProfileElem&) = default;
    CProfileElem& operator=(const CProfileElem&) = default;
};

/// A gradient from its coordinate on, in hundredths of a per mille, positive uphill.
class KELVO_API CProfilChunk : public CChunk, public CProfileElem {
public:
    CProfilChunk() = default;
    CProfilChunk(double begin, std::int32_t uklon) : CChunk(begin), _uklon(uklon) {}
    CProfilChunk(const CProfilChunk&) = default;
    CProfilChunk& operator=(const CProfilChunk&) = default;

    double getX() const override { return _begin; }
    std::int32_t getU() const override { return _uklon; }

    void print(std::ostream& os) const;
    void scan(std::istream& is);
    void printInc(util::bitstream& bs, const CProfilChunk& prev) const;
    void scanInc(util::bitstream& bs, const CProfilChunk& prev);

    void _print(std::ostream& os, int depth) const override;

private:
    std::int32_t _uklon = 0;
};

/// A curve radius (m) from its coordinate on; 0 on straight track.
class KELVO_API CPlanChunk : public CChunk {
public:
    CPlanChunk() = default;
    CPlanChunk(double begin, double radius) : CChunk(begin), _radius(radius) {}

    double getRadius() const { return _radius; }

    void print(std::ostream& os) const;
    void scan(std::istream& is);
    void printInc(util::bitstream& bs, const CPlanChunk& prev) const;
    void scanInc(util::bitstream& bs, const CPlanChunk& prev);

    void _print(std::ostream& os, int depth) const override;

private:
    double _radius = 0.0;
};

KELVO_API std::ostream& operator<<(std::ostream& os, const CProfilChunk& r);
KELVO_API std::istream& operator>>(std::istream& is, CProfilChunk& r);
KELVO_API std::ostream& operator<<(std::ostream& os, const CPlanChunk& r);
KELVO_API std::istream& operator>>(std::istream& is, CPlanChunk& r);

}  // namespace storage
