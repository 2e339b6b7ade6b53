/*
 * Finds the coarsest unit that divides a whole length or speed without remainder, and turns such a
 * code back into its unit.
 */
#include "storage/records/inc_codes.h"

#include "kernel/error.h"

namespace storage::inc {

int lengthCode(std::int32_t length) {
    // Largest unit first, because a multiple of 200 is also one of 50 and 10: 400 gives 3, 150
    // gives 2, 30 gives 1, 37 gives 0, and 0 itself gives 3.
    if (multipleOf(length, 200)) return 3;
    if (multipleOf(length, 50)) return 2;
    if (multipleOf(length, 10)) return 1;
    return 0;
}

double lengthUnit(int code, const char* error) {
    switch (code) {
        case 0:
            return 1.0;
        case 1:
            return 10.0;
        case 2:
            return 50.0;
        case 3:
            return 200.0;
        default:
            throw kernel::Error(error);
    }
}

int speedCode(std::int32_t kmh) {
    if (multipleOf(kmh, 20)) return 3;
    if (multipleOf(kmh, 10)) return 2;
    if (multipleOf(kmh, 5)) return 1;
    return 0;
}

double speedUnit(int code) {
    switch (code) {
        case 0:
            return units::kKmh1;
        case 1:
            return units::kKmh5;
        case 2:
            return units::kKmh10;
        case 3:
            return units::kKmh20;
        default:
            throw kernel::Error("Invalid vlim unit code");
    }
}

}  // namespace storage::inc
