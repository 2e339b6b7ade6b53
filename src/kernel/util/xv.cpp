/*
 * Writes a motion point as text; the saturating conversion keeps an infinite coordinate printable.
 */
#include "kernel/util/xv.h"

#include <ostream>

#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"

namespace si {

std::ostream& operator<<(std::ostream& out, const xv& p) {
    return out << util::format("%d,%3.1f", util::toInt<int>(p.x), p.v * util::kMsToKmh);
}

}  // namespace si
