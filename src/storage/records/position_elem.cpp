/*
 * Fills a run point and prints it as one line of diagnostic text. The setters and the constructors
 * that take arguments go through `_place`, which stores the position and the activity tag, and
 * then add the value of their own action. `_print` later reads that tag to choose what follows the
 * time.
 */
#include "storage/records/position_elem.h"

#include <fmt/format.h>
#include <ostream>

#include "storage/forms/bit_codec.h"
#include "storage/records/units.h"

namespace storage {

CPositionElem::CPositionElem() = default;

CPositionElem::CPositionElem(double coord, double vel, double t, condevs::PneumoBrkState state) : _brakeState(state) {
    _place(coord, vel, t, condevs::TActivitySrc::PneumaticBrake);
}

CPositionElem::CPositionElem(double coord, double vel, double t, bool /*electricBrake*/) {
    _place(coord, vel, t, condevs::TActivitySrc::ElectricBrake);
}

// Touches none of the action values, so a `set` on a used element leaves the value of an earlier,
// different action in its field.
void CPositionElem::_place(double coord, double vel, double t, condevs::TActivitySrc activity) {
    _coord = coord;
    _vel = vel;
    _t = t;
    _activity = activity;
}

void CPositionElem::set(double coord, double vel, double t, int tractionPosition) {
    _place(coord, vel, t, condevs::TActivitySrc::TractionPosition);
    _tractionPos = tractionPosition;
}

void CPositionElem::set(double coord, double vel, double t, condevs::pbpos brakePosition) {
    _place(coord, vel, t, condevs::TActivitySrc::PneumaticBrake);
    _pneumoPos = brakePosition;
}

void CPositionElem::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    // The speed is converted before truncation: 16.9 m/s is 60.84 km/h and shows as 60.
    os << fmt::format("[CPositionElem]  x={:6d} [m] v={:4d} [kmh] t={:d} [s]", truncToInt32(_coord),
                      truncToInt32(_vel * units::kMsToKmh), truncToInt32(_t));
    switch (_activity) {
        case condevs::TActivitySrc::TractionPosition:
            os << _tractionPos << std::endl;
            break;
        case condevs::TActivitySrc::PneumaticBrake:
            os << static_cast<int>(_pneumoPos.value()) << std::endl;
            break;
        case condevs::TActivitySrc::ElectricBrake:
            os << "electro" << std::endl;
            break;
        // A default-constructed element has activity None and ends here, with nothing appended.
        default:
            break;
    }
}

std::ostream& operator<<(std::ostream& os, const CPositionElem& e) {
    e._print(os, 0);
    return os;
}

}  // namespace storage
