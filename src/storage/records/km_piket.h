#pragma once
/// Railway positions by kilometre post and picket. A kilometre holds ten pickets of 100 m numbered 1 to 10, so picket p
/// of kilometre k begins (k·1000 + (p−1)·100) m after post 0; pickets above 10 exist only in the last kilometre of a
/// continuous part, and the arithmetic treats them apart. Plain values without locks.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"

namespace storage {
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

class KELVO_API CKmPiketBase {
public:
    KELVO_INLINE_API CKmPiketBase() = default;
    KELVO_INLINE_API CKmPiketBase(std::int32_t km, std::int32_t pk) : _km(km), _pk(pk) {}

    KELVO_INLINE_API std::int32_t getKm() const { return _km; }
    KELVO_INLINE_API std::int32_t getPk() const { return _pk; }
    KELVO_INLINE_API void setKm(std::int32_t value) { _km = value; }
    KELVO_INLINE_API void setPk(std::int32_t value) { _pk = value; }

    /// Lexicographic on (km, pk).
    KELVO_INLINE_API bool operator==(const CKmPiketBase& b) const { return _km == b._km && _pk == b._pk; }
    KELVO_INLINE_API bool operator!=(const CKmPiketBase& b) const { return !(*this == b); }
    KELVO_INLINE_API bool operator<(const CKmPiketBase& b) const { return _km != b._km ? _km < b._km : _pk < b._pk; }
    KELVO_INLINE_API bool operator<=(const CKmPiketBase& b) const { return !(b < *this); }
    KELVO_INLINE_API bool operator>(const CKmPiketBase& b) const { return b < *this; }
    KELVO_INLINE_API bool operator>=(const CKmPiketBase& b) const { return !(*this < b); }

protected:
    std::int32_t _km = 0;
    std::int32_t _pk = 0;  ///< 1..10, above 10 in a long kilometre, 0 only as read before normalisation
};

class CUnstPiket;

/// A kilometre/picket position with its validity flag; the comparisons of the base ignore the flag. Its four slots, in
/// this order: print to a bit stream, print to a text stream, scan from a bit stream, scan from a text stream.
class KELVO_API CKmPiket : public CKmPiketBase {
public:
    CKmPiket();
    CKmPiket(std::int32_t km, std::int32_t pk, bool bad = false);
    CKmPiket(const CKmPiket&) = default;
    CKmPiket& operator=(const CKmPiket&) = default;
    CKmPiket& operator=(const CUnstPiket& unst);  ///< kilometre and picket only; the flag stays

    void setBad();
    void resetBad();
    bool isBad() const;

    /// |Δkm·10 + Δpk|·100 m: every picket counts as 100 m, flags ignored.
    double Distance(const CKmPiketBase& other) const;

    /// One picket forward (a picket above 10 steps to picket 1 of the next kilometre) or back (below kilometre 0 the
    /// position is marked invalid); both return the stepped object.
    CKmPiket& operator++(int);
    CKmPiket& operator--(int);

    /// Moves along the kilometrage by metres. A negative distance is rounded up by 99 m (kept as it is: callers step
    /// back with SubDist, and the ±99 m is what the stored kilometrage of part boundaries was made with).
    double AddDist(double metres);
    double AddDistOldMethod(double metres);
    /// Moves back, never below metre 0. @return the distance actually moved
    double SubDist(double metres);
    double SubDistOldMethod(double metres);

    virtual void print(util::bitstream& bs) const;
    virtual void print(std::ostream& os) const;
    virtual void scan(util::bitstream& bs);
    virtual void scan(std::istream& is);

    /// "km.pk", or "xxx.xx" when invalid.
    std::string Format() const;
    /// The same text in a newly allocated zero-terminated buffer that the caller frees with delete[].
    char* Format_libsafe() const;

private:
    bool _bad = false;
};

/// A picket whose length on the ground is not 100 m, with the route coordinates of its two ends; the slots of a
/// position, in the same order.
class KELVO_API CUnstPiket {
public:
    CUnstPiket();
    CUnstPiket(double begin, double end, std::int32_t km, std::int32_t pk);
    CUnstPiket(const CUnstPiket&) = default;
    CUnstPiket& operator=(const CUnstPiket&) = default;

    KELVO_INLINE_API double begin() const { return _begin; }
    KELVO_INLINE_API double end() const { return _end; }
    double length() const;
    KELVO_INLINE_API void shift(double d) {
        _begin += d;
        _end += d;
    }
    KELVO_INLINE_API bool operator<(const CUnstPiket& other) const { return _begin < other._begin; }

    virtual void print(util::bitstream& bs) const;
    /// A tab, begin, a tab, end, a tab, picket, a tab, kilometre: the picket comes first in this form.
    virtual void print(std::ostream& os) const;
    virtual void scan(util::bitstream& bs);
    virtual void scan(std::istream& is);

    KELVO_INLINE_API std::int32_t km() const { return _km; }
    KELVO_INLINE_API std::int32_t pk() const { return _pk; }
    KELVO_INLINE_API void setName(std::int32_t km, std::int32_t pk) {
        _km = km;
        _pk = pk;
    }

private:
    std::int32_t _km = 0;
    std::int32_t _pk = 0;
    double _begin = 0.0;
    double _end = 0.0;
};

KELVO_API std::ostream& operator<<(std::ostream& os, const CKmPiket& kp);
KELVO_API std::istream& operator>>(std::istream& is, CKmPiket& kp);
KELVO_API std::ostream& operator<<(std::ostream& os, const CUnstPiket& up);
KELVO_API std::istream& operator>>(std::istream& is, CUnstPiket& up);

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
}  // namespace storage
