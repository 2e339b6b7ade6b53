#pragma once
/// How the parameter dialogs show a double of its owner in their whole-number fields. No state: any thread.
#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/util/to_int.h"

namespace ui::fields {

/// The nearest whole number, halves up: floor(x + 0.5) through the checked conversion (a NaN gives 0).
inline int rounded(double x) {
    return util::toInt<int>(std::floor(x + 0.5));
}

/// A number not below 0 as a whole part and a fraction counted in `parts` (10 for tenths, 1000 for thousandths).
/// Rounded once, before it is split, so that the fraction never reaches `parts`: 0.96 in tenths is 1 and 0, not
/// 0 and 10.
inline std::pair<int, int> split(double x, int parts) {
    const int n = std::max(rounded(x * parts), 0);
    return {n / parts, n % parts};
}

}  // namespace ui::fields
