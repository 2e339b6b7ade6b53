#pragma once
/// A continuous part of a route: a stretch whose kilometrage runs without a jump, with the route coordinates and the
/// kilometre/picket positions of its two ends, the direction of its kilometrage and its non-standard pickets. It turns
/// a route coordinate inside it into a kilometre/picket position and back. No lock: read and changed under the locks of
/// the route that owns it.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/printable.h"
#include "platform/thread_local.h"
#include "storage/records/km_piket.h"

namespace storage {

/// Which end of a picket a position names: 0 its beginning, any other value (1) its end.
enum PIKET_SIDE : int { PiketBegin = 0, PiketEnd = 1 };

/// The text layout that `SContPartDescr::scan` reads: on, the database's continuous-part list (id and length); off,
/// the route form. Per thread, so that one thread's database load cannot change how another reads a route file.
extern platform::ThreadLocal<bool> contPartFileLayout;

struct KELVO_API SContPartDescr : printable::CPrintable {
    SContPartDescr();
    SContPartDescr(std::int32_t id, double xbegin, std::int32_t beginKm, std::int32_t beginPk, double xend,
                   std::int32_t endKm, std::int32_t endPk);
    /// Copies make their own list; a moved-from descriptor keeps an empty one. Moves do not throw (a vector of parts
    /// moves them as it grows); the one small allocation a move makes ends the program when memory is out.
    SContPartDescr(const SContPartDescr& other);
    SContPartDescr(SContPartDescr&& other) noexcept;
    SContPartDescr& operator=(const SContPartDescr& other);
    SContPartDescr& operator=(SContPartDescr&& other) noexcept;
    /// The slot after `_print`.
    virtual ~SContPartDescr();

    KELVO_INLINE_API std::int32_t id() const { return _id; }
    KELVO_INLINE_API void setId(std::int32_t value) { _id = value; }
    KELVO_INLINE_API double xbegin() const { return _xbegin; }
    KELVO_INLINE_API double xend() const { return _xend; }
    KELVO_INLINE_API void setxbegin(double x) { _xbegin = x; }
    KELVO_INLINE_API void setxend(double x) { _xend = x; }
    KELVO_INLINE_API double length() const { return _xend - _xbegin; }
    KELVO_INLINE_API CKmPiket beginKmPiket() const { return _begin; }
    KELVO_INLINE_API CKmPiket endKmPiket() const { return _end; }
    KELVO_INLINE_API void setBeginKmPiket(const CKmPiket& kp) { _begin = kp; }
    KELVO_INLINE_API void setEndKmPiket(const CKmPiket& kp) { _end = kp; }
    KELVO_INLINE_API const std::vector<CUnstPiket>& unstandart() const { return *_unstandart; }

    KELVO_INLINE_API bool operator<(double x) const { return _xbegin < x; }
    KELVO_INLINE_API bool operator<(const SContPartDescr& other) const { return _xbegin < other._xbegin; }
    KELVO_INLINE_API bool operator==(std::int32_t n) const { return _id == n; }

    /// xbegin ≤ x < xend.
    bool Contains(double x) const;
    /// By kilometre and picket; pickets above 10 only in the part's highest-numbered kilometre.
    bool Contains(const CKmPiket& kp) const;
    bool isPiketsIncreasing() const;

    CKmPiket findKmPiketByCoord(double x) const;
    double findCoordByKmPiket(const CKmPiket& kp, PIKET_SIDE side) const;
    /// Sum of the excess lengths of the non-standard pickets that begin before x.
    double calcExCoordValue(double x) const;
    int CalcExKilometrage(double x) const;

    void addUnstandart(const CUnstPiket& up);
    void sortUnstandart();
    void shiftUnstandart(double d);
    void shiftCoordinates(double d);

    /// Bit form: pickets, xbegin, xend, begin, end; the id is not carried.
    void print(util::bitstream& bs) const;
    void scan(util::bitstream& bs);
    /// Text form of the route files; `scan` also reads the database layout while `contPartFileLayout` is on.
    void print(std::ostream& os) const;
    void scan(std::istream& is);

    void _print(std::ostream& os, int depth) const override;

private:
    /// Everything but the list of non-standard pickets.
    KELVO_LOCAL void _copyEnds(const SContPartDescr& other);
    const CUnstPiket* _findNearUnstandart(double x) const;
    const CUnstPiket* _findNearUnstandart(const CKmPiket& kp) const;

    std::int32_t _id = 0;
    double _xbegin = 0.0;
    double _xend = 0.0;
    CKmPiket _begin;
    CKmPiket _end;
    /// Held apart from the descriptor, never null: hosts lay the descriptor out with a pointer to the list here.
    std::unique_ptr<std::vector<CUnstPiket>> _unstandart;
};

KELVO_API std::ostream& operator<<(std::ostream& os, const SContPartDescr& part);
KELVO_API std::istream& operator>>(std::istream& is, SContPartDescr& part);

}  // namespace storage
