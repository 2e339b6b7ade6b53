#pragma once
/// A point of a recorded or planned run: where, at what speed and when, and the driving action taken there (a traction
/// controller position, a pneumatic brake action or the electric brake). A plain value.
#include <cstdint>
#include <iosfwd>

#include "facades/condevs.h"
#include "kelvo/api.h"
#include "kernel/util/printable.h"

namespace storage {
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

class KELVO_API CPositionElem : public printable::CPrintable {
public:
    CPositionElem();
    KELVO_INLINE_API CPositionElem(double coord, double vel, double t, int tractionPosition) {
        set(coord, vel, t, tractionPosition);
    }
    KELVO_INLINE_API CPositionElem(double coord, double vel, double t, condevs::pbpos brakePosition) {
        set(coord, vel, t, brakePosition);
    }
    KELVO_INLINE_API CPositionElem(double coord, double vel, double t,
                                   const condevs::IPneumoBrk::State& state) KELVO_INLINE_API
        : CPositionElem(coord, vel, t, state.state) {}
    CPositionElem(double coord, double vel, double t, condevs::PneumoBrkState state);
    /// The electric brake; the flag itself is not kept.
    CPositionElem(double coord, double vel, double t, bool electricBrake);

    void set(double coord, double vel, double t, int tractionPosition);
    void set(double coord, double vel, double t, condevs::pbpos brakePosition);

    KELVO_INLINE_API double coord() const { return _coord; }
    KELVO_INLINE_API double vel() const { return _vel; }
    KELVO_INLINE_API double t() const { return _t; }
    KELVO_INLINE_API condevs::TActivitySrc activitySrcType() const { return _activity; }
    KELVO_INLINE_API int tractionpos() const { return _tractionPos; }
    KELVO_INLINE_API condevs::pbpos pneumopos() const { return _pneumoPos; }
    KELVO_INLINE_API condevs::PneumoBrkState brakeState() const { return _brakeState; }

    KELVO_INLINE_API bool operator<(const CPositionElem& other) const { return _coord < other._coord; }
    KELVO_INLINE_API bool operator<(double x) const { return _coord < x; }
    KELVO_INLINE_API bool operator>(double x) const { return _coord > x; }
    KELVO_INLINE_API bool operator<=(double x) const { return _coord <= x; }
    KELVO_INLINE_API bool operator>=(double x) const { return _coord >= x; }
    KELVO_INLINE_API bool operator==(double x) const { return _coord == x; }

    /// "[CPositionElem]  x=… [m] v=… [kmh] t=… [s]", then the traction position, the brake position or "electro".
    void _print(std::ostream& os, int depth) const override;

private:
    void _place(double coord, double vel, double t, condevs::TActivitySrc activity);

    double _coord = 0.0;
    double _vel = 0.0;
    double _t = 0.0;
    condevs::TActivitySrc _activity = condevs::TActivitySrc::None;
    std::int32_t _tractionPos = 0;
    condevs::pbpos _pneumoPos;
    condevs::PneumoBrkState _brakeState = condevs::PneumoBrkState::Unknown;
};

KELVO_API std::ostream& operator<<(std::ostream& os, const CPositionElem& e);

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
}  // namespace storage
